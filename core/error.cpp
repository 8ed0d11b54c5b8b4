#include "core/error.h"

namespace kelvo {

namespace {
std::string summary(const ErrorDescription& d) {
  std::string s = d.subsystem.empty() ? "???" : d.subsystem;
  s += "/" + (d.subCode ? std::to_string(d.subCode) : std::string("???"));
  if (!d.description.empty()) s += "  " + d.description;
  if (!d.fileName.empty())
    s += ": " + d.fileName;
  else if (!d.operation.empty())
    s += ": " + d.operation;
  return s;
}
}  // namespace

RuntimeError::RuntimeError(ErrorDescription d) : std::runtime_error(summary(d)), d_(std::move(d)) {}

}  // namespace kelvo
