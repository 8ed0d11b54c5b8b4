/*
 * Fetches and type-checks the arguments of registered functions. Each failed check goes through
 * argumentError with the whole argument list and the function's name.
 */
#include "storage/expr/function_args.h"

#include <cmath>

#include "storage/expr/errors.h"

namespace kelvo::expr {

namespace {
// A static nil lets arg return a reference even for an argument the call left out.
const Value kNil;
}  // namespace

const Value& arg(Args a, std::size_t i) { return i < a.size() ? a[i] : kNil; }

const std::string& textArg(Runtime& rt, const char* fn, Args a, std::size_t i) {
  const Value& v = arg(a, i);
  if (!v.isText()) argumentError(rt, fn, a);
  return v.asText();
}

double numArg(Runtime& rt, const char* fn, Args a, std::size_t i) {
  const Value& v = arg(a, i);
  if (!v.isNumber()) argumentError(rt, fn, a);
  return v.num();
}

Date dateArg(Runtime& rt, const char* fn, Args a, std::size_t i) {
  const Value& v = arg(a, i);
  if (!v.isDate()) argumentError(rt, fn, a);
  return v.asDate();
}

bool logicalArg(Runtime& rt, const char* fn, Args a, std::size_t i) {
  const Value& v = arg(a, i);
  if (!v.isLogical()) argumentError(rt, fn, a);
  return v.asLogical();
}

long long countArg(Runtime& rt, const char* fn, Args a, std::size_t i) {
  double d = numArg(rt, fn, a, i);
  if (!std::isfinite(d) || std::fabs(d) > 1e15) argumentError(rt, fn, a, "number out of range");
  // Truncation is toward zero, so 2.9 gives 2 and -2.9 gives -2; the 1e15 bound keeps the
  // conversion within long long.
  return static_cast<long long>(std::trunc(d));
}

std::size_t lengthArg(Runtime& rt, const char* fn, Args a, std::size_t i) {
  long long n = countArg(rt, fn, a, i);
  // A zero or negative count means an empty result, not an error.
  if (n <= 0) return 0;
  checkTextLength(rt, fn, static_cast<std::size_t>(n));
  return static_cast<std::size_t>(n);
}

std::string optTextArg(Runtime& rt, const char* fn, Args a, std::size_t i, std::string dflt) {
  // An argument given explicitly as nil takes the default, just as one left out does.
  return arg(a, i).isNil() ? dflt : textArg(rt, fn, a, i);
}

double optNumArg(Runtime& rt, const char* fn, Args a, std::size_t i, double dflt) {
  return arg(a, i).isNil() ? dflt : numArg(rt, fn, a, i);
}

bool optLogicalArg(Runtime& rt, const char* fn, Args a, std::size_t i, bool dflt) {
  return arg(a, i).isNil() ? dflt : logicalArg(rt, fn, a, i);
}

}  // namespace kelvo::expr
