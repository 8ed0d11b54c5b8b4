/*
 * Implements the Runtime's service lookups, its error routing and the default handler. raise and
 * fail stamp an error with the running stored expression's place and pass it to the installed
 * handler. That handler's quiet answers come from quietAnswer.
 */
#include "core/runtime.h"

#include <algorithm>
#include <stdexcept>

namespace kelvo {

Runtime::Runtime(Platform platform) : platform_(platform) {
  // Set here so that errors() never dereferences null; installErrorHandler with null restores this
  // default.
  handler_ = std::make_unique<BasicErrorHandler>(*this);
  start_ = clock().now();
}

namespace {
template <class T>
T& required(T* p, const char* what) {
  // A missing platform service is a programming error, so it bypasses the error handler.
  if (!p) throw std::logic_error(std::string("this workstation has no ") + what);
  return *p;
}
}  // namespace

MessageService& Runtime::messages() { return required(platform_.messages, "message service"); }
ErrorDialog& Runtime::errorDialog() { return required(platform_.errorDialog, "error dialog"); }
ExpressionCompiler& Runtime::compiler() { return required(compiler_, "expression language"); }
ProgramLauncher& Runtime::launcher() { return required(platform_.launcher, "program launcher"); }

Runtime::~Runtime() {
  // Components may hold files and locks; release them newest first.
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) components_.erase(*it);
}

void Runtime::installErrorHandler(std::unique_ptr<ErrorHandler> h) {
  handler_ = h ? std::move(h) : std::make_unique<BasicErrorHandler>(*this);
}

ErrorDescription Runtime::placed(const ErrorDescription& d) const {
  ErrorDescription out = d;
  // Only an empty fileName is filled; an error that already names a file keeps it.
  if (out.fileName.empty() && storedExpression_) out.fileName = storedExpression_->where();
  return out;
}

ErrorAnswer Runtime::raise(const ErrorDescription& d) {
  if (!storedExpression_) return handler_->handle(d);
  return handler_->handle(placed(d));
}

void Runtime::fail(const ErrorDescription& d) {
  ErrorDescription p = placed(d);
  // The handler's answer is ignored: if it returns instead of throwing, the error is thrown
  // anyway.
  handler_->handle(p);
  throw RuntimeError(std::move(p));
}

std::optional<ErrorAnswer> quietAnswer(Runtime& rt, const ErrorDescription& d) {
  // Division by zero always answers 0. An open refused with OS code 32 or 5, or a refused append
  // lock, gets Default only when the error allows one, and it also sets the net-error flag.
  if (d.genCode == gencode::kZeroDiv) return ErrorAnswer::use(Value::number(0));
  if (d.genCode == gencode::kOpen && d.canDefault &&
      (d.osCode == oscode::kSharingViolation || d.osCode == oscode::kAccessDenied)) {
    rt.setNetError(true);
    return ErrorAnswer::byDefault();
  }
  if (d.genCode == gencode::kAppendLock && d.canDefault) {
    rt.setNetError(true);
    return ErrorAnswer::byDefault();
  }
  return std::nullopt;
}

ErrorAnswer BasicErrorHandler::handle(const ErrorDescription& d) {
  if (auto q = quietAnswer(rt_, d)) return *q;
  throw RuntimeError(d);
}

}  // namespace kelvo
