#include "core/stored_expression.h"

#include "core/runtime.h"

namespace kelvo {

StoredExpressionScope::StoredExpressionScope(Runtime& rt, std::string file, int line)
    : rt_(rt), outer_(rt.storedExpression_), file_(std::move(file)), line_(line) {
  rt_.storedExpression_ = this;
}

StoredExpressionScope::~StoredExpressionScope() { rt_.storedExpression_ = outer_; }

std::string StoredExpressionScope::where() const {
  if (line_ <= 0) return file_;
  return file_ + " line " + std::to_string(line_);
}

}  // namespace kelvo
