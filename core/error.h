// Run-time errors. Whatever fails builds an ErrorDescription; code that can take an answer
// (retry, default, a value) hands it to the workstation's ErrorHandler at the point of
// failure; code that cannot throws it as a RuntimeError, and the nearest operation that
// holds the Runtime passes it on to the handler (raise()).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/value.h"

namespace kelvo {

// General codes the handler tests, and the others the system raises.
namespace gencode {
inline constexpr int kArgument = 1;    // operator or function on values of the wrong type
inline constexpr int kBound = 2;       // index or width out of range
inline constexpr int kZeroDiv = 5;     // division by zero: answered with 0
inline constexpr int kSyntax = 6;      // expression syntax
inline constexpr int kNoVar = 14;      // undefined variable or field
inline constexpr int kNoFunc = 15;     // undefined function
inline constexpr int kCreate = 20;     // file cannot be created
inline constexpr int kOpen = 21;       // file cannot be opened: quiet when held elsewhere
inline constexpr int kClose = 22;
inline constexpr int kRead = 23;
inline constexpr int kWrite = 24;
inline constexpr int kCorruption = 32;  // damaged table or index
inline constexpr int kAppendLock = 40;  // append refused for want of the lock: quiet
inline constexpr int kNoTable = 35;     // operation needs an open table
inline constexpr int kDataType = 33;    // field written with a value of another type
inline constexpr int kReadOnly = 39;    // a table-changing function in an expression read from a file
}  // namespace gencode

// OS codes the handler tests (the classic DOS numbers, which the table engine reports).
namespace oscode {
inline constexpr int kAccessDenied = 5;
inline constexpr int kSharingViolation = 32;
}  // namespace oscode

struct ErrorDescription {
  int genCode = 0;
  int osCode = 0;
  int severity = 2;        // above 1 error, 1 or less warning
  std::string subsystem;   // "TABLE", "EXPR", "BASE"...
  int subCode = 0;         // 0 = none ("/???")
  std::string description;
  std::string fileName;
  std::string operation;
  std::optional<std::vector<Value>> args;
  bool canRetry = false;
  bool canDefault = false;
};

// The one-line message of an error: "Error TABLE/1003  Open error: WDATA.DBF", "(DOS Error
// 32) ..." when the system gave a code, "Warning ..." for a severity of 1 or less.
std::string errorMessage(const ErrorDescription& d);

// A run-time error on its way up to an operation that holds the Runtime.
class RuntimeError : public std::runtime_error {
 public:
  explicit RuntimeError(ErrorDescription d);
  const ErrorDescription& description() const { return d_; }

 private:
  ErrorDescription d_;
};

// Thrown when the user chose to end the program (Quit in the error dialog, Retry during
// start-up) or the handler had to end it. main() catches it and returns the code, so every
// destructor (locks, open files) runs on the way out.
class ProgramExit : public std::exception {
 public:
  explicit ProgramExit(int code, std::string reason = {}) : code_(code), reason_(std::move(reason)) {}
  int code() const { return code_; }
  const std::string& reason() const { return reason_; }
  const char* what() const noexcept override { return reason_.c_str(); }

 private:
  int code_;
  std::string reason_;
};

// The handler's answer: try the operation again, continue with the default result, or use
// this value (division by zero).
struct ErrorAnswer {
  enum class Kind { Retry, Default, Value } kind = Kind::Default;
  Value value;
  static ErrorAnswer retry() { return {Kind::Retry, {}}; }
  static ErrorAnswer byDefault() { return {Kind::Default, {}}; }
  static ErrorAnswer use(Value v) { return {Kind::Value, std::move(v)}; }
};

class ErrorHandler {
 public:
  virtual ~ErrorHandler() = default;
  // Decides what happens to an error. May throw ProgramExit. Never returns Retry for an
  // error that cannot retry, nor Default for one that cannot default, except the quiet
  // answers, which return Default.
  virtual ErrorAnswer handle(const ErrorDescription& d) = 0;
};

}  // namespace kelvo
