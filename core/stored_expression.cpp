/*
 * Makes a scope the Runtime's running stored expression, linked to any outer one. Only the
 * outermost scope remembers the current work area and reselects it on exit if it changed.
 */
#include "core/stored_expression.h"

#include "core/runtime.h"

namespace kelvo {

StoredExpressionScope::StoredExpressionScope(Runtime& rt, std::string file, int line, StoredUse use)
    : rt_(rt), outer_(rt.storedExpression_), file_(std::move(file)), line_(line), use_(use) {
  if (!outer_) area_ = rt_.data().currentArea();
  rt_.storedExpression_ = this;
}

StoredExpressionScope::~StoredExpressionScope() {
  rt_.storedExpression_ = outer_;
  if (!outer_ && rt_.data().currentArea() != area_) rt_.data().selectArea(area_);
}

std::string StoredExpressionScope::where() const {
  // A line of 0 or less omits the line part.
  if (line_ <= 0) return file_;
  return file_ + " line " + std::to_string(line_);
}

}  // namespace kelvo
