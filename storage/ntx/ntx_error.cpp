/*
 * Builds the NTX subsystem's run-time errors: every thrower goes through describe, which fills in
 * the general code, the subsystem "NTX", the text and the file name, and then throws the result as
 * RuntimeError.
 */
#include "storage/ntx/ntx_error.h"

#include <cerrno>
#include <cstring>

namespace kelvo::ntx {

namespace {
ErrorDescription describe(int genCode, const std::filesystem::path& file, std::string text) {
  ErrorDescription d;
  d.genCode = genCode;
  d.subsystem = "NTX";
  d.description = std::move(text);
  d.fileName = file.string();
  return d;
}
}  // namespace

void throwCorruption(const std::filesystem::path& file, const std::string& fault) {
  throw RuntimeError(describe(gencode::kCorruption, file, "damaged index: " + fault));
}

void throwIo(int genCode, const std::filesystem::path& file, const std::string& what, int err) {
  // The text reads as "what: system message", with the message taken from errno.
  ErrorDescription d = describe(genCode, file, what + ": " + std::strerror(err));
  // Only these three errno values set an OS code; describe sets none, so any other cause leaves it
  // unset.
  if (err == EACCES || err == EPERM || err == EROFS) d.osCode = oscode::kAccessDenied;
  throw RuntimeError(std::move(d));
}

void throwArgument(const std::filesystem::path& file, const std::string& what) {
  throw RuntimeError(describe(gencode::kArgument, file, what));
}

}  // namespace kelvo::ntx
