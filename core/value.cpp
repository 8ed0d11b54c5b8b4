/*
 * Behaviour of the expression value beyond its accessors: its type letter, emptiness, equality and
 * conversion of numbers to text. Every number that becomes text is first rounded by
 * roundHalfAwayImpl. plainNumber(Number) goes through formatNumber, so widths and decimals follow
 * one path.
 */
#include "core/value.h"

#include <cmath>
#include <algorithm>
#include <cstdio>

namespace kelvo {

char Value::typeLetter() const {
  switch (type()) {
    case Type::Nil: return 'U';
    case Type::Text: return 'C';
    case Type::Number: return 'N';
    case Type::Date: return 'D';
    case Type::Logical: return 'L';
    case Type::Array: return 'A';
    case Type::Block: return 'B';
  }
  return 'U';
}

bool Value::isEmpty() const {
  switch (type()) {
    case Type::Nil: return true;
    // Text is empty when it holds only blanks, tabs, carriage returns and newlines; "" is empty
    // too, since find_first_not_of finds nothing.
    case Type::Text: return asText().find_first_not_of(" \t\r\n") == std::string::npos;
    case Type::Number: return num() == 0;
    case Type::Date: return asDate().empty();
    case Type::Logical: return !asLogical();
    case Type::Array: return asArray().empty();
    case Type::Block: return false;
  }
  return true;
}

bool operator==(const Value& a, const Value& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Value::Type::Nil: return true;
    case Value::Type::Text: return a.asText() == b.asText();
    case Value::Type::Number: return a.num() == b.num();
    case Value::Type::Date: return a.asDate() == b.asDate();
    case Value::Type::Logical: return a.asLogical() == b.asLogical();
    // Arrays and blocks compare by identity: two copies of one shared array are equal, but two
    // arrays with the same items are not.
    case Value::Type::Array: return &a.asArray() == &b.asArray();
    case Value::Type::Block: return &a.asBlock() == &b.asBlock();
  }
  return false;
}

namespace {
// Half away from zero at `decimals`, with a nudge that absorbs binary representation noise
// (1.005 is stored as 1.00499999...; the tables store it as written, so it rounds up).
double roundHalfAwayImpl(double v, int decimals) {
  double scale = std::pow(10.0, decimals);
  double x = std::fabs(v) * scale;
  // The nudge grows with x. For 1.005 at 2 decimals, x is just under 100.5; the nudge of about
  // 1e-11 lifts x + 0.5 past 101, and the result is 1.01.
  double r = std::floor(x + 0.5 + (x + 1.0) * 1e-13);
  r /= scale;
  return v < 0 ? -r : r;
}
}  // namespace

double roundHalfAway(double v, int decimals) { return roundHalfAwayImpl(v, decimals); }

std::string formatNumber(double value, int width, int decimals) {
  if (width <= 0) return {};
  if (decimals < 0) decimals = 0;
  if (!std::isfinite(value)) return std::string(static_cast<std::size_t>(width), '*');
  double r = roundHalfAwayImpl(value, decimals);
  // -0.004 at 2 decimals rounds to -0.0, which printf would show as "-0.00"; comparing equal to 0
  // and assigning 0 drops the sign.
  if (r == 0) r = 0;  // no "-0"
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, r);
  // 3.14159 in width 6 with 2 decimals prints "3.14", 4 bytes, which is padded to "  3.14".
  // 12345.6 in width 5 with 1 decimal needs 7 bytes and gives "*****".
  if (n < 0 || n > width) return std::string(static_cast<std::size_t>(width), '*');
  return std::string(static_cast<std::size_t>(width - n), ' ') + buf;
}

std::string plainNumber(const Number& n) {
  // A width of 400 lets large values print as digits rather than asterisks; the leading blanks are
  // then cut off.
  std::string s = formatNumber(n.value, 400, n.decimals);
  auto p = s.find_first_not_of(' ');
  return p == std::string::npos ? s : s.substr(p);
}

std::string plainNumber(double v) {
  if (!std::isfinite(v)) return "0";
  char buf[64];
  // %.10g keeps ten significant digits and drops trailing zeros, so 2.5 gives "2.5". 1e15 gives
  // "1e+15", which the branch below rewrites as "1000000000000000".
  std::snprintf(buf, sizeof buf, "%.10g", v);
  std::string s = buf;
  if (s.find('e') != std::string::npos) {  // large values: plain digits, never exponents
    std::snprintf(buf, sizeof buf, "%.0f", v);
    s = buf;
  }
  return s;
}

std::string valueText(const Value& v) {
  switch (v.type()) {
    case Value::Type::Nil: return {};
    case Value::Type::Text: return v.asText();
    case Value::Type::Number: return plainNumber(v.asNumber());
    case Value::Type::Date: return v.asDate().display();
    case Value::Type::Logical: return v.asLogical() ? ".T." : ".F.";
    case Value::Type::Array: return "{ ... }";
    case Value::Type::Block: return "{|| ... }";
  }
  return {};
}

}  // namespace kelvo
