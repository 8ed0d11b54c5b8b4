#include "tickets/ticket_functions.h"

#include <algorithm>
#include <cmath>

#include "storage/expr/errors.h"
#include "storage/expr/operators.h"
#include "tickets/amount_words.h"
#include "tickets/text_helpers.h"

namespace kelvo::tickets {

namespace {
using Args = std::span<const Value>;
const Value kNil;
const Value& arg(Args a, std::size_t i) { return i < a.size() ? a[i] : kNil; }

double number(Runtime& rt, const char* fn, Args a, std::size_t i) {
  if (!arg(a, i).isNumber()) expr::argumentError(rt, fn, a);
  return arg(a, i).num();
}
}  // namespace

void registerTicketFunctions(Runtime& rt) {
  FunctionRegistry& f = rt.functions();
  f.add("BAHT", [](Runtime& rt, Args a) { return Value::text(bahtText(number(rt, "BAHT", a, 0))); });
  f.add("TON", [](Runtime& rt, Args a) { return Value::text(tonText(number(rt, "TON", a, 0))); });
  f.add("SPLIT", [](Runtime& rt, Args a) {
    const Value& text = arg(a, 0);
    const Value& sep = arg(a, 2);
    const Value& type = arg(a, 3);
    if (!text.isText() || !(sep.isNil() || sep.isText()) || !(type.isNil() || type.isText()))
      expr::argumentError(rt, "SPLIT", a);
    double n = number(rt, "SPLIT", a, 1);
    long long field = std::isfinite(n) ? static_cast<long long>(std::clamp(std::trunc(n), -1.0, 1e9)) : 0;
    std::string value = splitField(text.asText(), field, sep.isText() ? std::string_view(sep.asText()) : ",");
    bool numeric = type.isNil() || type.asText() == "N" || type.asText() == "n";
    if (!numeric) return Value::text(std::move(value));
    int decimals = 0;
    double v = splitNumber(value, &decimals);
    return expr::computedNumber(std::isfinite(v) ? v : 0, std::min(decimals, 18));
  });
  f.add("TIME2TIME", [](Runtime& rt, Args a) {
    if (!arg(a, 0).isDate() || !arg(a, 1).isText() || !arg(a, 2).isDate() || !arg(a, 3).isText())
      expr::argumentError(rt, "TIME2TIME", a);
    return expr::computedNumber(
        minutesBetween(a[0].asDate(), a[1].asText(), a[2].asDate(), a[3].asText()), 0);
  });
}

}  // namespace kelvo::tickets
