/*
 * Registers the built-in expression functions into a FunctionRegistry in five groups (text,
 * numbers, general, dates and table state), which registerBuiltins installs in that order. Each
 * entry is a lambda over the Runtime and the argument span. Arguments are checked and converted by
 * textArg, countArg, lengthArg, numArg and dateArg, each given the function's name for its error.
 * Numeric results are built by computedNumber with a decimals count, fixed at zero by whole().
 * Table-state functions read the current work area through rt.data().
 */
#include "storage/expr/builtins.h"

#include <algorithm>
#include <cmath>

#include "core/runtime.h"
#include "core/text.h"
#include "storage/expr/errors.h"
#include "storage/expr/function_args.h"
#include "storage/expr/operators.h"
#include "storage/expr/picture.h"

namespace kelvo::expr {

namespace {

// A number with no decimals: the result of counts, positions and date parts.
Value whole(double v) { return computedNumber(v, 0); }

// Only the space character is dropped; an empty or all-blank text gives an empty view.
std::string_view ltrim(std::string_view s) {
  std::size_t p = s.find_first_not_of(' ');
  return p == std::string_view::npos ? std::string_view{} : s.substr(p);
}
std::string_view rtrim(std::string_view s) {
  std::size_t p = s.find_last_not_of(' ');
  return p == std::string_view::npos ? std::string_view{} : s.substr(0, p + 1);
}

// A value as the padding functions see it: numbers without their leading blanks.
std::string padText(const Value& v) {
  // Dates pad in display form and logicals as T or F; any other type pads an empty text.
  switch (v.type()) {
    case Value::Type::Text: return v.asText();
    case Value::Type::Number: return std::string(ltrim(numberText(v.asNumber())));
    case Value::Type::Date: return v.asDate().display();
    case Value::Type::Logical: return v.asLogical() ? "T" : "F";
    default: return {};
  }
}

enum class Pad { Left, Right, Centre };

// Argument 0 is the value, argument 1 the target length, and the optional argument 2 gives the
// fill in its first character; a nil or empty fill keeps the blank.
Value pad(Runtime& rt, const char* fn, Args a, Pad how) {
  std::string s = padText(arg(a, 0));
  std::size_t n = lengthArg(rt, fn, a, 1);
  char fill = ' ';
  if (a.size() > 2 && !arg(a, 2).isNil()) {
    const std::string& f = textArg(rt, fn, a, 2);
    if (!f.empty()) fill = f[0];
  }
  // A text already of length n passes through unchanged by the cut.
  if (s.size() >= n) {
    // Cut: PADL keeps the right end, the others the left.
    return Value::text(how == Pad::Left ? s.substr(s.size() - n) : s.substr(0, n));
  }
  std::size_t extra = n - s.size();
  // PADC("ab", 7) gives extra 5, left 2 and right 3, so the odd fill character goes to the right.
  std::size_t left = how == Pad::Left ? extra : how == Pad::Centre ? extra / 2 : 0;
  return Value::text(std::string(left, fill) + s + std::string(extra - left, fill));
}

// VAL(): the number the leading characters spell, its decimals as written.
Value val(std::string_view s) {
  // The scan only counts the decimals written after the point; the value itself comes from
  // leadingNumber. For "  -12.50x" the decimals are 2.
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  int decimals = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++decimals;
  }
  double v = leadingNumber(s);
  // An infinite or NaN reading becomes 0.
  if (!std::isfinite(v)) v = 0;
  return computedNumber(v, std::min(decimals, 18));
}

void registerText(FunctionRegistry& f) {
  // TRIM and RTRIM are the same function; ALLTRIM trims both ends.
  f.add("ALLTRIM", [](Runtime& rt, Args a) { return Value::text(std::string(rtrim(ltrim(textArg(rt, "ALLTRIM", a, 0))))); });
  f.add("LTRIM", [](Runtime& rt, Args a) { return Value::text(std::string(ltrim(textArg(rt, "LTRIM", a, 0)))); });
  f.add("RTRIM", [](Runtime& rt, Args a) { return Value::text(std::string(rtrim(textArg(rt, "RTRIM", a, 0)))); });
  f.add("TRIM", [](Runtime& rt, Args a) { return Value::text(std::string(rtrim(textArg(rt, "TRIM", a, 0)))); });
  f.add("SUBSTR", [](Runtime& rt, Args a) {
    const std::string& s = textArg(rt, "SUBSTR", a, 0);
    long long start = countArg(rt, "SUBSTR", a, 1);
    long long size = static_cast<long long>(s.size());
    // 0 counts as 1; a negative start counts from the end.
    if (start < 0) start = std::max(1LL, size + start + 1);
    if (start == 0) start = 1;
    // SUBSTR("hello", -2) maps start to 5 - 2 + 1 = 4 and returns "lo"; a start further back than
    // the text is long is raised to 1.
    if (start > size) return Value::text({});
    // The length defaults to the rest of the text and the optional third argument can only shorten
    // it: SUBSTR("hello", 2, 3) gives min(4, 3) = 3 characters, "ell".
    long long len = size - start + 1;
    if (a.size() > 2 && !arg(a, 2).isNil()) len = std::min(len, countArg(rt, "SUBSTR", a, 2));
    if (len <= 0) return Value::text({});
    return Value::text(s.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(len)));
  });
  f.add("LEFT", [](Runtime& rt, Args a) {
    const std::string& s = textArg(rt, "LEFT", a, 0);
    long long n = countArg(rt, "LEFT", a, 1);
    // A count of zero or less gives an empty text, and a count past the end gives the whole text.
    if (n <= 0) return Value::text({});
    return Value::text(s.substr(0, static_cast<std::size_t>(std::min<long long>(n, s.size()))));
  });
  f.add("RIGHT", [](Runtime& rt, Args a) {
    const std::string& s = textArg(rt, "RIGHT", a, 0);
    long long n = countArg(rt, "RIGHT", a, 1);
    if (n <= 0) return Value::text({});
    // RIGHT("hello", 2) takes k = 2 and returns "lo".
    std::size_t k = static_cast<std::size_t>(std::min<long long>(n, s.size()));
    return Value::text(s.substr(s.size() - k));
  });
  f.add("PADR", [](Runtime& rt, Args a) { return pad(rt, "PADR", a, Pad::Right); });
  f.add("PADL", [](Runtime& rt, Args a) { return pad(rt, "PADL", a, Pad::Left); });
  f.add("PADC", [](Runtime& rt, Args a) { return pad(rt, "PADC", a, Pad::Centre); });
  f.add("SPACE", [](Runtime& rt, Args a) { return Value::text(std::string(lengthArg(rt, "SPACE", a, 0), ' ')); });
  f.add("REPLICATE", [](Runtime& rt, Args a) {
    const std::string& s = textArg(rt, "REPLICATE", a, 0);
    long long n = countArg(rt, "REPLICATE", a, 1);
    // A count of zero or less, or an empty text, gives an empty text.
    if (n <= 0 || s.empty()) return Value::text({});
    // The product is estimated in double first, so a huge count reaches checkTextLength as
    // SIZE_MAX before the size_t product is formed.
    if (static_cast<double>(n) * static_cast<double>(s.size()) > 1e12) checkTextLength(rt, "REPLICATE", SIZE_MAX);
    checkTextLength(rt, "REPLICATE", static_cast<std::size_t>(n) * s.size());
    std::string out;
    out.reserve(static_cast<std::size_t>(n) * s.size());
    for (long long i = 0; i < n; ++i) out += s;
    return Value::text(std::move(out));
  });
  f.add("UPPER", [](Runtime& rt, Args a) { return Value::text(upperAscii(textArg(rt, "UPPER", a, 0))); });
  f.add("LOWER", [](Runtime& rt, Args a) { return Value::text(lowerAscii(textArg(rt, "LOWER", a, 0))); });
  f.add("LEN", [](Runtime& rt, Args a) {
    const Value& v = arg(a, 0);
    // Text length is in bytes; for an array it is the element count; any other type is an argument
    // error.
    if (v.isText()) return whole(static_cast<double>(v.asText().size()));
    if (v.isArray()) return whole(static_cast<double>(v.asArray().size()));
    argumentError(rt, "LEN", a);
  });
  f.add("AT", [](Runtime& rt, Args a) {
    const std::string& sub = textArg(rt, "AT", a, 0);
    const std::string& s = textArg(rt, "AT", a, 1);
    // AT returns the 1-based position of the first match, 0 when there is none or the searched-for
    // text is empty: AT("lo", "hello") is 4.
    if (sub.empty()) return whole(0);
    std::size_t p = s.find(sub);
    return whole(p == std::string::npos ? 0 : static_cast<double>(p + 1));
  });
  f.add("STRTRAN", [](Runtime& rt, Args a) {
    const std::string& s = textArg(rt, "STRTRAN", a, 0);
    const std::string& from = textArg(rt, "STRTRAN", a, 1);
    // A missing or nil replacement deletes each match.
    std::string to = a.size() > 2 && !arg(a, 2).isNil() ? textArg(rt, "STRTRAN", a, 2) : std::string();
    if (from.empty()) return Value::text(s);
    std::string out;
    std::size_t p = 0;
    for (;;) {
      std::size_t q = s.find(from, p);
      // Copies the text between the previous match and this one, or the rest when no match is
      // left.
      out.append(s, p, q == std::string::npos ? std::string::npos : q - p);
      if (q == std::string::npos) break;
      out += to;
      // The length is checked after each replacement, so growth is caught as it accumulates.
      checkTextLength(rt, "STRTRAN", out.size());
      // The search resumes after the match, so matches never overlap: "aaa" with "aa" replaced
      // changes one pair and keeps the last "a".
      p = q + from.size();
    }
    return Value::text(std::move(out));
  });
  f.add("CHR", [](Runtime& rt, Args a) {
    long long n = countArg(rt, "CHR", a, 0);
    // The code is reduced into 0..255, negatives included: CHR(-1) is byte 255 and CHR(321) is
    // byte 65.
    return Value::text(std::string(1, static_cast<char>(static_cast<unsigned char>(((n % 256) + 256) % 256))));
  });
  f.add("ASC", [](Runtime& rt, Args a) {
    const std::string& s = textArg(rt, "ASC", a, 0);
    // The first byte read as unsigned; an empty text gives 0.
    return whole(s.empty() ? 0 : static_cast<unsigned char>(s[0]));
  });
}

void registerNumbers(FunctionRegistry& f) {
  f.add("STR", [](Runtime& rt, Args a) {
    const Value& v = arg(a, 0);
    if (!v.isNumber()) argumentError(rt, "STR", a);
    // Without a width the number takes numberText's form; with one, decimals are clamped to 0..18
    // and formatNumber fits it to the width.
    if (a.size() < 2 || arg(a, 1).isNil()) return Value::text(numberText(v.asNumber()));
    std::size_t width = lengthArg(rt, "STR", a, 1);
    int decimals = 0;
    if (a.size() > 2 && !arg(a, 2).isNil()) decimals = static_cast<int>(std::clamp<long long>(countArg(rt, "STR", a, 2), 0, 18));
    return Value::text(formatNumber(v.num(), static_cast<int>(width), decimals));
  });
  f.add("VAL", [](Runtime& rt, Args a) { return val(textArg(rt, "VAL", a, 0)); });
  f.add("TRANSFORM", [](Runtime& rt, Args a) {
    const Value& pic = arg(a, 1);
    // The picture must be text or nil; nil transforms with an empty picture.
    if (!pic.isText() && !pic.isNil()) argumentError(rt, "TRANSFORM", a);
    return Value::text(transform(arg(a, 0), pic.isText() ? std::string_view(pic.asText()) : std::string_view{}));
  });
  f.add("INT", [](Runtime& rt, Args a) {
    double v = numArg(rt, "INT", a, 0);
    // Truncates toward zero: INT(-2.7) is -2.
    return whole(std::trunc(v));
  });
  f.add("ROUND", [](Runtime& rt, Args a) {
    double v = numArg(rt, "ROUND", a, 0);
    int d = static_cast<int>(std::clamp<long long>(countArg(rt, "ROUND", a, 1), -15, 18));
    // A negative d rounds to tens, hundreds and so on: ROUND(1250, -2) rounds 12.5 to 13 and gives
    // 1300. The result's decimals are max(d, 0).
    double r = d >= 0 ? roundHalfAway(v, d) : roundHalfAway(v / std::pow(10.0, -d), 0) * std::pow(10.0, -d);
    return computedNumber(r, std::max(d, 0));
  });
  f.add("ABS", [](Runtime& rt, Args a) {
    // numArg only validates the argument; the Number is then copied from a[0] so its decimals are
    // kept and only the value changes sign.
    numArg(rt, "ABS", a, 0);
    Number n = a[0].asNumber();
    n.value = std::fabs(n.value);
    return Value::number(n);
  });
  // MAX and MIN accept two numbers or two dates; a tie returns the first argument, and mixed or
  // other types are an argument error.
  auto extreme = [](const char* fn, bool wantMax) {
    return [fn, wantMax](Runtime& rt, Args a) -> Value {
      const Value& x = arg(a, 0);
      const Value& y = arg(a, 1);
      if (x.isNumber() && y.isNumber()) return (wantMax ? x.num() >= y.num() : x.num() <= y.num()) ? x : y;
      if (x.isDate() && y.isDate()) return (wantMax ? x.asDate() >= y.asDate() : x.asDate() <= y.asDate()) ? x : y;
      argumentError(rt, fn, a);
    };
  };
  f.add("MAX", extreme("MAX", true));
  f.add("MIN", extreme("MIN", false));
}

void registerGeneral(FunctionRegistry& f) {
  f.add("EMPTY", [](Runtime&, Args a) { return Value::logical(arg(a, 0).isEmpty()); });
  f.add("VALTYPE", [](Runtime&, Args a) { return Value::text(std::string(1, arg(a, 0).typeLetter())); });
  f.add("EVAL", [](Runtime& rt, Args a) {
    const Value& b = arg(a, 0);
    if (!b.isBlock()) argumentError(rt, "EVAL", a, "code block expected");
    // Arguments after the block become its parameters; with none it gets an empty span.
    return b.asBlock().eval(rt, a.size() > 1 ? a.subspan(1) : Args{});
  });
}

void registerDates(FunctionRegistry& f) {
  f.add("DATE", [](Runtime& rt, Args) { return Value::date(rt.clock().today()); });
  f.add("TIME", [](Runtime& rt, Args) { return Value::text(rt.clock().time()); });
  // Seconds since midnight from the runtime's clock, with two decimals.
  f.add("SECONDS", [](Runtime& rt, Args) { return computedNumber(rt.clock().secondsSinceMidnight(), 2); });
  f.add("DTOC", [](Runtime& rt, Args a) { return Value::text(dateArg(rt, "DTOC", a, 0).display()); });
  f.add("DTOS", [](Runtime& rt, Args a) { return Value::text(dateArg(rt, "DTOS", a, 0).dtos()); });
  // The text is parsed in the same display form that DTOC writes.
  f.add("CTOD", [](Runtime& rt, Args a) { return Value::date(Date::parseDisplay(textArg(rt, "CTOD", a, 0))); });
  f.add("DAY", [](Runtime& rt, Args a) { return whole(dateArg(rt, "DAY", a, 0).day()); });
  f.add("MONTH", [](Runtime& rt, Args a) { return whole(dateArg(rt, "MONTH", a, 0).month()); });
  f.add("YEAR", [](Runtime& rt, Args a) { return whole(dateArg(rt, "YEAR", a, 0).year()); });
  f.add("DOW", [](Runtime& rt, Args a) { return whole(dateArg(rt, "DOW", a, 0).dayOfWeek()); });
}

void registerTableState(FunctionRegistry& f) {
  f.add("DELETED", [](Runtime& rt, Args) { return Value::logical(rt.data().deleted()); });
  f.add("EOF", [](Runtime& rt, Args) { return Value::logical(rt.data().eof()); });
  f.add("BOF", [](Runtime& rt, Args) { return Value::logical(rt.data().bof()); });
  f.add("FOUND", [](Runtime& rt, Args) { return Value::logical(rt.data().found()); });
  f.add("RECNO", [](Runtime& rt, Args) { return whole(static_cast<double>(rt.data().recno())); });
  f.add("RECCOUNT", [](Runtime& rt, Args) { return whole(static_cast<double>(rt.data().reccount())); });
  // LASTREC is the same count as RECCOUNT.
  f.add("LASTREC", [](Runtime& rt, Args) { return whole(static_cast<double>(rt.data().reccount())); });
  f.add("ALIAS", [](Runtime& rt, Args) { return Value::text(rt.data().currentAlias()); });
  f.add("SELECT", [](Runtime& rt, Args a) {
    // With no argument or nil, SELECT gives the current area's number; otherwise the alias,
    // trimmed at both ends, is looked up by areaOf.
    if (a.empty() || arg(a, 0).isNil()) return whole(rt.data().currentArea());
    return whole(rt.data().areaOf(std::string(rtrim(ltrim(textArg(rt, "SELECT", a, 0))))));
  });
}

}  // namespace

void registerBuiltins(FunctionRegistry& functions) {
  registerText(functions);
  registerNumbers(functions);
  registerGeneral(functions);
  registerDates(functions);
  registerTableState(functions);
}

}  // namespace kelvo::expr
