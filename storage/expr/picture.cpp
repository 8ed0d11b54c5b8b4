/*
 * Turns values into display text under a picture and checks typed characters for input fields. The
 * constructor splits the '@' function letters off into four flags and keeps the rest as the
 * template. format dispatches on the value's type: numbers have their digits placed against the
 * template's digit positions, and texts fill the template positionally or, under @R, in sequence.
 * editable and accept read the same template for one field position at a time.
 */
#include "storage/expr/picture.h"

#include <cmath>
#include <cstdio>

#include "core/text.h"

namespace kelvo {

std::string numberText(const Number& n) { return kelvo::formatNumber(n.value, n.width, n.decimals); }

namespace {

bool isMaskChar(char c) {
  switch (c) {
    case '9': case '#': case 'X': case 'x': case 'A': case 'a': case 'N': case 'n': case '!': case 'L': case 'l':
    case 'Y': case 'y':
      return true;
    default:
      return false;
  }
}
bool isDigitPos(char c) { return c == '9' || c == '#'; }
bool isLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xA1; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char upperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

Picture::Picture(std::string_view picture) {
  // The function part ends at the first blank, and its letters are read case-insensitively. '@Z
  // 999.99' sets blank-when-zero with template '999.99', while '@!' alone leaves an empty
  // template.
  if (!picture.empty() && picture[0] == '@') {
    std::size_t end = picture.find(' ');
    std::string_view fn = picture.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
    for (char c : fn) {
      switch (upperChar(c)) {
        case '!': upper_ = true; break;
        case 'Z': blankZero_ = true; break;
        case 'B': left_ = true; break;
        case 'R': insert_ = true; break;
        default: break;  // functions this system does not use are ignored
      }
    }
    picture = end == std::string_view::npos ? std::string_view{} : picture.substr(end + 1);
  }
  mask_ = std::string(picture);
}

std::string Picture::format(const Value& v) const {
  switch (v.type()) {
    case Value::Type::Number: return formatNumber(v.asNumber());
    case Value::Type::Text: return formatText(v.asText());
    case Value::Type::Date:
      return v.asDate().display();
    case Value::Type::Logical: {
      // Any Y or y in the template switches logicals from T/F to Y/N.
      bool yn = mask_.find_first_of("Yy") != std::string::npos;
      return std::string(1, v.asLogical() ? (yn ? 'Y' : 'T') : (yn ? 'N' : 'F'));
    }
    default: return {};
  }
}

std::string Picture::formatNumber(const Number& n) const {
  double value = n.value;
  // Without digit positions the number keeps its own width; @Z then gives that many blanks, and @B
  // moves the leading blanks to the end.
  if (mask_.empty() || mask_.find_first_of("9#") == std::string::npos) {
    if (blankZero_ && value == 0) return std::string(static_cast<std::size_t>(std::max(n.width, 0)), ' ');
    std::string s = numberText(n);
    if (left_) {
      std::size_t p = s.find_first_not_of(' ');
      if (p != std::string::npos && p > 0) s = s.substr(p) + std::string(p, ' ');
    }
    return s;
  }
  const std::string& m = mask_;
  std::size_t point = m.find('.');
  std::size_t intEnd = point == std::string::npos ? m.size() : point;
  int decPositions = 0;
  if (point != std::string::npos)
    for (std::size_t i = point + 1; i < m.size(); ++i) decPositions += isDigitPos(m[i]);

  std::string out(m.size(), ' ');
  // @Z tests the value as it will be shown: 0.004 under '9.99' rounds to 0 and gives blanks.
  if (blankZero_ && roundHalfAway(value, decPositions) == 0) return out;

  // Overflow shows asterisks in every digit position and keeps the literals, so the length still
  // matches the template.
  auto overflow = [&] {
    for (std::size_t i = 0; i < m.size(); ++i) out[i] = isDigitPos(m[i]) ? '*' : m[i];
    return out;
  };
  if (!std::isfinite(value)) return overflow();

  double r = roundHalfAway(std::fabs(value), decPositions);
  // A value that rounds to zero, such as -0.001 under '9.99', gets no minus sign.
  bool negative = value < 0 && r != 0;
  char buf[400];
  // The rounded magnitude is printed with exactly the template's decimals; output that does not
  // fit the buffer counts as overflow.
  int len = std::snprintf(buf, sizeof buf, "%.*f", decPositions, r);
  if (len < 0 || len >= static_cast<int>(sizeof buf)) return overflow();
  std::string_view digits(buf, static_cast<std::size_t>(len));
  std::size_t dot = digits.find('.');
  std::string_view intDigits = digits.substr(0, dot);
  std::string_view fracDigits = dot == std::string_view::npos ? std::string_view{} : digits.substr(dot + 1);

  // Integer digits from the decimal point leftwards.
  std::size_t k = intDigits.size();
  std::size_t leftmost = std::string::npos;
  bool hasIntPositions = false;
  // Trace 1234.5 under '9,999.99': '1234' lands in positions 4, 3, 2 and 0, leftmost is 0, and the
  // comma shows, giving '1,234.50'. 12 gives '   12.00', with the comma blank because no digit
  // stands left of it.
  for (std::size_t i = intEnd; i-- > 0;) {
    if (!isDigitPos(m[i])) continue;
    hasIntPositions = true;
    if (k > 0) {
      out[i] = intDigits[--k];
      leftmost = i;
    }
  }
  if (!hasIntPositions && intDigits == "0") k = 0;  // ".99" shows no units digit
  // Digits left over mean the integer part is wider than the template.
  if (k > 0) return overflow();
  for (std::size_t i = 0; i < intEnd; ++i) {
    if (isDigitPos(m[i])) continue;
    if (m[i] == ',') out[i] = (leftmost != std::string::npos && leftmost < i) ? ',' : ' ';
    else out[i] = m[i];
  }
  if (negative) {
    // The sign stands immediately left of the first digit, in a position left blank.
    std::size_t at = leftmost == std::string::npos ? intEnd : leftmost;
    // -5 under '999' gives ' -5', but -123 fills every position, leaving no room for the sign, and
    // becomes '***'.
    if (at == 0 || !(isDigitPos(m[at - 1]) || m[at - 1] == ',')) return overflow();
    out[at - 1] = '-';
  }
  if (point != std::string::npos) {
    out[point] = '.';
    std::size_t f = 0;
    for (std::size_t i = point + 1; i < m.size(); ++i) {
      // Fraction positions take the printed decimals in order, and literals after the point are
      // copied.
      if (isDigitPos(m[i])) out[i] = f < fracDigits.size() ? fracDigits[f++] : '0';
      else out[i] = m[i];
    }
  }
  if (left_) {
    std::size_t p = out.find_first_not_of(' ');
    if (p != std::string::npos && p > 0) out = out.substr(p) + std::string(p, ' ');
  }
  return out;
}

std::string Picture::formatText(std::string_view s) const {
  if (mask_.empty()) return upper_ ? upperAscii(s) : std::string(s);
  std::string out(mask_.size(), ' ');
  std::size_t next = 0;  // @R: the next character of s to place
  for (std::size_t i = 0; i < mask_.size(); ++i) {
    char m = mask_[i];
    if (!isMaskChar(m)) {
      out[i] = m;
      continue;
    }
    // Without @R, template literals use their own text positions, so '08:15:00' under '99:99:99'
    // keeps its digits in place. With @R the text's characters are taken in order, so '081500'
    // gives '08:15:00'. A short text is padded with blanks.
    std::size_t from = insert_ ? next++ : i;
    char c = from < s.size() ? s[from] : ' ';
    if (upper_ || m == '!') c = upperChar(c);
    out[i] = c;
  }
  return out;
}

bool Picture::editable(std::size_t i) const {
  // An empty template makes every position editable; positions past the template's end are not
  // editable.
  if (mask_.empty()) return true;
  return i < mask_.size() && isMaskChar(mask_[i]);
}

std::optional<char> Picture::accept(std::size_t i, char c, bool numeric) const {
  if (!editable(i)) return std::nullopt;
  // An empty template acts as 'X' at every position, so any character is accepted.
  char m = mask_.empty() ? 'X' : mask_[i];
  unsigned char u = static_cast<unsigned char>(c);
  if (upper_) c = upperChar(c);
  switch (m) {
    case '9':
      // A '9' position takes a sign or blank only in numeric fields, whereas '#' takes them in any
      // field.
      if (isDigit(c) || (numeric && (c == '-' || c == '+' || c == ' '))) return c;
      return std::nullopt;
    case '#':
      if (isDigit(c) || c == '-' || c == '+' || c == ' ') return c;
      return std::nullopt;
    case 'A': case 'a':
      // Bytes from 0xA1 upward count as letters alongside ASCII letters.
      return isLetter(u) ? std::optional<char>(c) : std::nullopt;
    case 'N': case 'n':
      return (isLetter(u) || isDigit(c)) ? std::optional<char>(c) : std::nullopt;
    case '!': return upperChar(c);
    // L and Y positions answer with the upper-case letter, so a typed 't' becomes 'T'.
    case 'L': case 'l': {
      char x = upperChar(c);
      return (x == 'T' || x == 'F' || x == 'Y' || x == 'N') ? std::optional<char>(x) : std::nullopt;
    }
    case 'Y': case 'y': {
      char x = upperChar(c);
      return (x == 'Y' || x == 'N') ? std::optional<char>(x) : std::nullopt;
    }
    default: return c;
  }
}

// A Picture is built and discarded on every call.
std::string transform(const Value& v, std::string_view picture) { return Picture(picture).format(v); }

}  // namespace kelvo
