// What the operators mean: text comparison by the right operand's length, ordering on
// code-page-874 bytes, string minus, date arithmetic, and the width and decimals a
// computed number carries. Shared by the evaluator and by functions that compare or
// combine values the same way (MAX, MIN, report group breaks).
#pragma once

#include <string_view>

#include "core/runtime.h"
#include "core/value.h"
#include "storage/expr/program.h"

namespace kelvo::expr {

// The number a computation yields with `decimals`: width 10 for an integer, and for
// decimals 10 places before the point plus the point and the decimals.
inline Value computedNumber(double v, int decimals) {
  return Value::number(v, decimals > 0 ? 11 + decimals : 10, decimals);
}

// The "=" rule on texts: an empty right text is equal to anything; otherwise the left must
// be at least as long as the right and begin with it. The system never compares exactly.
bool textEquals(std::string_view left, std::string_view right);
// Ordering of texts: byte by byte over the common length; when one begins with the other,
// the "=" rule decides equality and otherwise the shorter sorts first. <0, 0 or >0.
int textOrder(std::string_view left, std::string_view right);

// Combines `acc` with `right` by +, -, *, /, % or ** and leaves the result in `acc`,
// reusing its text storage. Raises the argument error on mismatched types.
void arithmetic(Runtime& rt, BinOp op, Value& acc, const Value& right);
// A comparison or $. Raises the argument error on mismatched types.
bool compare(Runtime& rt, BinOp op, const Value& left, const Value& right);

// The day `days` after `d`, raising the bound error outside years 1 to 9999.
Date addDays(Runtime& rt, std::string_view operation, Date d, double days);

}  // namespace kelvo::expr
