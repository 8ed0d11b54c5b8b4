/*
 * Builds the one-line text of an ErrorDescription, which RuntimeError carries as what() alongside
 * the full description.
 */
#include "core/error.h"

namespace kelvo {

std::string errorMessage(const ErrorDescription& d) {
  std::string s;
  // Severity picks the word only without an OS code: osCode 32 gives "(DOS Error 32) " whatever
  // the severity.
  if (d.osCode == 0) {
    s.append(d.severity > 1 ? "Error " : "Warning ");
  } else {
    s.append("(DOS Error ").append(std::to_string(d.osCode)).append(") ");
  }
  s.append(d.subsystem.empty() ? "???" : d.subsystem);
  s.append("/").append(d.subCode != 0 ? std::to_string(d.subCode) : std::string("???"));
  if (!d.description.empty()) s.append("  ").append(d.description);
  if (!d.fileName.empty())
    s.append(": ").append(d.fileName);
  else if (!d.operation.empty())
    s.append(": ").append(d.operation);
  return s;
}

RuntimeError::RuntimeError(ErrorDescription d) : std::runtime_error(errorMessage(d)), d_(std::move(d)) {}

}  // namespace kelvo
