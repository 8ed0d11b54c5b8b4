/*
 * Gives the expression operators their meaning on values. Texts compare as prefixes of the right
 * operand and order byte by byte. Numbers combine with decimals carried over from their operands.
 * Texts join with + and with a blank-moving -, and dates shift by a number of days or subtract to
 * a day count. arithmetic updates the caller's accumulator `acc` in place, while compare returns a
 * truth value. Type mismatches go to the argument error through mismatch, which never returns;
 * range and division problems go to the runtime's bound and division-by-zero handlers.
 */
#include "storage/expr/operators.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "storage/expr/errors.h"

namespace kelvo::expr {

// Examples: ('abc', 'ab') is true; ('ab', 'abc') is false because the left is too short; ('x', '')
// is true because the empty right matches before any length check.
bool textEquals(std::string_view left, std::string_view right) {
  if (right.empty()) return true;
  if (left.size() < right.size()) return false;
  return std::memcmp(left.data(), right.data(), right.size()) == 0;
}

int textOrder(std::string_view left, std::string_view right) {
  std::size_t common = std::min(left.size(), right.size());
  // With either text empty nothing is compared and the length test alone decides: ('', 'a') gives
  // -1, while ('a', '') gives 0.
  if (common > 0) {
    int c = std::memcmp(left.data(), right.data(), common);  // unsigned bytes: code-page-874 order
    if (c != 0) return c < 0 ? -1 : 1;
  }
  // One begins with the other: equal when the left is at least as long as the right.
  return left.size() >= right.size() ? 0 : -1;
}

namespace {

// Packs both operands for the argument error report under the operator's text; declared noreturn,
// so control never comes back to the caller.
[[noreturn]] void mismatch(Runtime& rt, BinOp op, const Value& l, const Value& r) {
  std::array<Value, 2> args{l, r};
  argumentError(rt, binOpText(op), args);
}

// Rejects an infinite or NaN result, such as 1e308 * 10, before the result is stored with
// computedNumber's width.
void setNumber(Runtime& rt, BinOp op, Value& acc, double v, int decimals) {
  if (!std::isfinite(v)) boundError(rt, binOpText(op), "numeric overflow");
  acc = computedNumber(v, decimals);
}

}  // namespace

Date addDays(Runtime& rt, std::string_view operation, Date d, double days) {
  // An empty date stays empty whatever the day count.
  if (d.empty()) return d;
  // Years 1 to 9999 as day numbers counted from 1 January 1970.
  constexpr double kFirst = -719162, kLast = 2932896;
  // Fractions of a day are dropped toward zero: 2.9 adds 2 days and -2.9 subtracts 2.
  double t = std::trunc(days);
  double r = static_cast<double>(d.days()) + t;
  // The negated test also catches a NaN day count, which fails both comparisons.
  if (!(r >= kFirst && r <= kLast)) boundError(rt, operation, "date out of range");
  return Date::fromDays(static_cast<std::int32_t>(r));
}

void arithmetic(Runtime& rt, BinOp op, Value& acc, const Value& right) {
  if (acc.isNumber() && right.isNumber()) {
    const Number a = acc.asNumber(), b = right.asNumber();
    switch (op) {
      // Sums and differences keep the larger decimals: 1.5 + 2.25 carries 2 decimals and width 13.
      case BinOp::Add: return setNumber(rt, op, acc, a.value + b.value, std::max(a.decimals, b.decimals));
      case BinOp::Sub: return setNumber(rt, op, acc, a.value - b.value, std::max(a.decimals, b.decimals));
      // Products add the decimals, capped at 18: 1.5 * 2.25 carries 3 decimals.
      case BinOp::Mul: return setNumber(rt, op, acc, a.value * b.value, std::min(a.decimals + b.decimals, 18));
      case BinOp::Div: {
        // On a zero divisor the runtime's division-by-zero handler supplies the value stored,
        // which gets 2 decimals like any quotient.
        if (b.value == 0) {
          std::array<Value, 2> args{acc, right};
          double answer = divisionByZero(rt, "/", args);
          acc = computedNumber(answer, 2);
          return;
        }
        // Quotients always carry 2 decimals, whatever the operands carry: 7 / 2 is 3.5 with 2
        // decimals and width 13.
        return setNumber(rt, op, acc, a.value / b.value, 2);
      }
      case BinOp::Mod: {
        if (b.value == 0) {
          std::array<Value, 2> args{acc, right};
          double answer = divisionByZero(rt, "%", args);
          acc = computedNumber(answer, std::max(a.decimals, b.decimals));
          return;
        }
        // fmod keeps the dividend's sign: -7 % 3 gives -1.
        return setNumber(rt, op, acc, std::fmod(a.value, b.value), std::max(a.decimals, b.decimals));
      }
      case BinOp::Pow: {
        // The result is integral only when both operands are integers and the exponent is not
        // negative: 2 ** 3 has 0 decimals, 2 ** -1 has 2.
        bool whole = a.decimals == 0 && b.decimals == 0 && b.value >= 0;
        return setNumber(rt, op, acc, std::pow(a.value, b.value), whole ? 0 : 2);
      }
      default: break;
    }
    mismatch(rt, op, acc, right);
  }
  if (acc.isText() && right.isText()) {
    if (op == BinOp::Add) {
      // The combined length goes to the text-length check before the append.
      checkTextLength(rt, "+", acc.asText().size() + right.asText().size());
      acc.asText().append(right.asText());
      return;
    }
    if (op == BinOp::Sub) {
      // The left text's trailing blanks move to the end: 'ab  ' - 'cd' is 'abcd  '.
      std::string& s = acc.asText();
      checkTextLength(rt, "-", s.size() + right.asText().size());
      // An all-blank left text keeps nothing: '   ' - 'x' gives 'x   '.
      std::size_t keep = s.find_last_not_of(' ');
      keep = keep == std::string::npos ? 0 : keep + 1;
      std::size_t blanks = s.size() - keep;
      s.resize(keep);
      s.append(right.asText());
      s.append(blanks, ' ');
      return;
    }
    mismatch(rt, op, acc, right);
  }
  if (acc.isDate() && right.isNumber() && (op == BinOp::Add || op == BinOp::Sub)) {
    // Date minus n is computed as date plus -n; only Add and Sub reach this branch.
    double n = op == BinOp::Add ? right.num() : -right.num();
    acc = Value::date(addDays(rt, binOpText(op), acc.asDate(), n));
    return;
  }
  // Number + date works like date + number, but number - date falls through to the mismatch.
  if (acc.isNumber() && right.isDate() && op == BinOp::Add) {
    acc = Value::date(addDays(rt, "+", right.asDate(), acc.num()));
    return;
  }
  if (acc.isDate() && right.isDate() && op == BinOp::Sub) {
    Date a = acc.asDate(), b = right.asDate();
    // An empty date has no day number; the difference with it is no number of days.
    double days = (a.empty() || b.empty()) ? 0 : static_cast<double>(a.days()) - b.days();
    acc = computedNumber(days, 0);
    return;
  }
  mismatch(rt, op, acc, right);
}

bool compare(Runtime& rt, BinOp op, const Value& l, const Value& r) {
  // Tests whether the left text occurs in the right: 'b' $ 'abc' is true, and an empty left is
  // found in any right text.
  if (op == BinOp::Contains) {
    if (!l.isText() || !r.isText()) mismatch(rt, op, l, r);
    return r.asText().find(l.asText()) != std::string::npos;
  }
  // NIL may be tested for equality with anything: equal only to NIL.
  if ((l.isNil() || r.isNil()) && (op == BinOp::Eq || op == BinOp::ExactEq || op == BinOp::NotEq)) {
    bool eq = l.isNil() && r.isNil();
    return op == BinOp::NotEq ? !eq : eq;
  }
  // Past the NIL case both sides must have the same type; two NILs under an ordering operator pass
  // this test but reach the default below.
  if (l.type() != r.type()) mismatch(rt, op, l, r);
  int order = 0;
  switch (l.type()) {
    case Value::Type::Text:
      // Only == compares texts exactly; = and the orderings use textOrder, so 'abc' = 'ab' is true
      // but 'ab' = 'abc' is false.
      if (op == BinOp::ExactEq) return l.asText() == r.asText();
      order = textOrder(l.asText(), r.asText());
      break;
    case Value::Type::Number: {
      double a = l.num(), b = r.num();
      order = a < b ? -1 : (a > b ? 1 : 0);
      break;
    }
    case Value::Type::Date: {
      auto c = l.asDate() <=> r.asDate();
      order = c < 0 ? -1 : (c > 0 ? 1 : 0);
      break;
    }
    // .F. sorts before .T.; the difference is -1, 0 or 1.
    case Value::Type::Logical: order = static_cast<int>(l.asLogical()) - static_cast<int>(r.asLogical()); break;
    default: mismatch(rt, op, l, r);
  }
  switch (op) {
    case BinOp::Eq:
    case BinOp::ExactEq: return order == 0;
    case BinOp::NotEq: return order != 0;
    case BinOp::Less: return order < 0;
    case BinOp::LessEq: return order <= 0;
    case BinOp::Greater: return order > 0;
    case BinOp::GreaterEq: return order >= 0;
    // Contains and the arithmetic operators have no meaning as an ordering here.
    default: mismatch(rt, op, l, r);
  }
}

}  // namespace kelvo::expr
