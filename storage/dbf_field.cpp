/*
 * Converts between a DBF record's bytes and Values one field at a time, and checks a field list
 * before a table is made from it. Each field is read at its offset inside the whole record, so
 * callers pass the record starting at its deletion flag. Numbers take a fast path for plain
 * decimal text and otherwise fall back to strtod.
 */
#include "storage/dbf_field.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/text.h"

namespace kelvo {

namespace {

// Blanks anywhere in the field are skipped, so " 12 .5" reads as 12.5. At most 63 other characters
// are kept.
double parseNumber(const char* p, int width) {
  char buf[64];
  int n = 0;
  for (int i = 0; i < width && n < 63; ++i) {
    char c = p[i];
    if (c == ' ') continue;
    // A single asterisk anywhere makes the whole field read 0.
    if (c == '*') return 0;  // a value that did not fit when it was written
    buf[n++] = c;
  }
  if (n == 0) return 0;
  // What the fields hold nearly always: a sign, up to 15 digits and a point. Those digits
  // make an integer a double holds exactly, and one division by an exact power of ten
  // rounds once, to the same double strtod gives, at a fraction of its cost.
  {
    static constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // " -12.50" gives digits 1250, count 4 and decimals 2, so 1250 / 100 = 12.5, negated to -12.5.
    // Without a point, decimals stays -1 and the divisor is 1.
    int i = buf[0] == '-' ? 1 : 0;
    std::int64_t digits = 0;
    int count = 0, decimals = -1;
    for (; i < n; ++i) {
      char c = buf[i];
      if (c >= '0' && c <= '9') {
        digits = digits * 10 + (c - '0');
        ++count;
        if (decimals >= 0) ++decimals;
      } else if (c == '.' && decimals < 0) {
        decimals = 0;
      } else {
        // Any other character, such as a second point or an exponent, leaves i short of n and
        // sends the text to strtod.
        break;
      }
    }
    if (i == n && count > 0 && count <= 15) {
      double v = static_cast<double>(digits) / kTens[decimals > 0 ? decimals : 0];
      return buf[0] == '-' ? -v : v;
    }
  }
  buf[n] = 0;
  char* end = nullptr;
  double v = std::strtod(buf, &end);
  // Text that strtod cannot start on, such as a lone "-", reads as 0.
  return end == buf ? 0 : v;
}

}  // namespace

void readFieldInto(const DbfField& f, const char* rec, Value& out) {
  const char* p = rec + f.offset;
  switch (f.type) {
    case 'C':
      // Reusing the existing string saves an allocation when a loop reads the same field record
      // after record.
      if (out.isText()) {
        out.asText().assign(p, static_cast<std::size_t>(f.width));
      } else {
        out = Value::text(std::string(p, static_cast<std::size_t>(f.width)));
      }
      return;
    case 'N':
    case 'F':
      out = Value::number(parseNumber(p, f.width), f.width, f.decimals);
      return;
    case 'D':
      out = Value::date(Date::parseDtos(std::string_view(p, 8)));
      return;
    case 'L':
      // Any byte other than T, t, Y or y reads false, including '?' and a blank.
      out = Value::logical(*p == 'T' || *p == 't' || *p == 'Y' || *p == 'y');
      return;
    default:  // memo pointers and unknown types read as their raw text
      out = Value::text(std::string(p, static_cast<std::size_t>(f.width)));
  }
}

Value readField(const DbfField& f, const char* rec) {
  Value v;
  readFieldInto(f, rec, v);
  return v;
}

Value blankFieldValue(const DbfField& f) {
  switch (f.type) {
    case 'N':
    case 'F': return Value::number(0, f.width, f.decimals);
    case 'D': return Value::date(Date{});
    case 'L': return Value::logical(false);
    default: return Value::text(std::string(static_cast<std::size_t>(f.width), ' '));
  }
}

bool writeField(const DbfField& f, char* rec, const Value& v) {
  char* p = rec + f.offset;
  auto put = [&](std::string_view s) {
    std::size_t n = std::min(s.size(), static_cast<std::size_t>(f.width));
    std::memcpy(p, s.data(), n);
    // Short values are blank-padded to the width, and long ones are cut at it.
    std::memset(p + n, ' ', static_cast<std::size_t>(f.width) - n);
  };
  switch (f.type) {
    case 'C':
      if (!v.isText()) return false;
      put(v.asText());
      return true;
    case 'N':
    case 'F':
      if (!v.isNumber()) return false;
      put(formatNumber(v.num(), f.width, f.decimals));
      return true;
    case 'D':
      if (!v.isDate()) return false;
      put(v.asDate().dtos());
      return true;
    case 'L':
      if (!v.isLogical()) return false;
      *p = v.asLogical() ? 'T' : 'F';
      return true;
    default:
      return false;
  }
}

std::string checkFieldList(const FieldList& fields) {
  if (fields.empty()) return "no fields";
  if (fields.size() > 255) return "more than 255 fields";
  // The count starts at 1 for the deletion flag that opens every record.
  long total = 1;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const DbfField& f = fields[i];
    if (f.name.empty() || f.name.size() > 10) return "field name '" + f.name + "' is not 1 to 10 characters";
    for (char c : f.name)
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
        return "field name '" + f.name + "' has a character other than letters, digits and _";
    for (std::size_t j = 0; j < i; ++j)
      if (iequals(fields[j].name, f.name)) return "field name '" + f.name + "' appears twice";
    switch (f.type) {
      case 'C':
        if (f.width < 1 || f.width > 254) return "field " + f.name + ": text width must be 1 to 254";
        break;
      case 'N':
        if (f.width < 1 || f.width > 19) return "field " + f.name + ": number width must be 1 to 19";
        // A point and at least one digit before it need two places, so width 5 allows up to 3
        // decimals ("9.999").
        if (f.decimals < 0 || (f.decimals > 0 && f.decimals > f.width - 2))
          return "field " + f.name + ": decimals do not fit the width";
        break;
      case 'D':
        if (f.width != 8) return "field " + f.name + ": a date is 8 wide";
        break;
      case 'L':
        if (f.width != 1) return "field " + f.name + ": a logical is 1 wide";
        break;
      default: return "field " + f.name + ": type must be C, N, D or L";
    }
    total += f.width;
  }
  if (total > 65535) return "record longer than 65535 bytes";
  return {};
}

}  // namespace kelvo
