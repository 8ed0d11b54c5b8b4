/*
 * Registers expression functions that wrap the tickets helpers. Each lambda reads its arguments
 * with the expr argument helpers, makes numeric ones finite and clamps them to a range, calls the
 * helper, and returns a text or a computed number.
 */
#include "tickets/ticket_functions.h"

#include <algorithm>
#include <cmath>

#include "camera/site_photos.h"
#include "core/text.h"
#include "storage/expr/errors.h"
#include "storage/expr/function_args.h"
#include "storage/expr/operators.h"
#include "tickets/amount_words.h"
#include "tickets/text_helpers.h"

namespace kelvo::tickets {

using expr::arg;
using expr::Args;
using expr::dateArg;
using expr::numArg;
using expr::textArg;

void registerTicketFunctions(Runtime& rt) {
  FunctionRegistry& f = rt.functions();
  f.add("BAHT", [](Runtime& rt, Args a) { return Value::text(bahtText(numArg(rt, "BAHT", a, 0))); });
  f.add("TON", [](Runtime& rt, Args a) { return Value::text(tonText(numArg(rt, "TON", a, 0))); });
  // The n-th picture of the weighing WData stands on, for IMAGE; blank when there is none,
  // so a ticket of a weighing without pictures prints without them.
  f.add("PHOTO", [](Runtime& rt, Args a) {
    double n = numArg(rt, "PHOTO", a, 0);
    // A non-finite n becomes 0. Other values are truncated and clamped to 0..99 before the int
    // conversion, so 2.7 gives 2 and huge values cannot overflow.
    int i = std::isfinite(n) ? static_cast<int>(std::clamp(std::trunc(n), 0.0, 99.0)) : 0;
    return Value::text(camera::nthPhotoOfCurrentWeighing(rt, i));
  });
  f.add("SPLIT", [](Runtime& rt, Args a) {
    const Value& text = arg(a, 0);
    const Value& sep = arg(a, 2);
    const Value& type = arg(a, 3);
    // The text must be text. The separator and the type may be omitted (nil) or text; anything
    // else is an argument error.
    if (!text.isText() || !(sep.isNil() || sep.isText()) || !(type.isNil() || type.isText()))
      expr::argumentError(rt, "SPLIT", a);
    double n = numArg(rt, "SPLIT", a, 1);
    // The clamp to -1..1e9 keeps the cast in range. Anything below 1 makes splitField return an
    // empty text.
    long long field = std::isfinite(n) ? static_cast<long long>(std::clamp(std::trunc(n), -1.0, 1e9)) : 0;
    std::string value = splitField(text.asText(), field, sep.isText() ? std::string_view(sep.asText()) : ",");
    // The field is read as a number unless a type other than "N" or "n" is given.
    bool numeric = type.isNil() || type.asText() == "N" || type.asText() == "n";
    if (!numeric) return Value::text(std::move(value));
    int decimals = 0;
    double v = splitNumber(value, &decimals);
    // A non-finite reading becomes 0, and the decimals shown are capped at 18.
    return expr::computedNumber(std::isfinite(v) ? v : 0, std::min(decimals, 18));
  });
  f.add("DEC2BIN", [](Runtime& rt, Args a) {
    double code = numArg(rt, "DEC2BIN", a, 0);
    // The code is truncated and clamped to -1..256, or set to 0 when non-finite, before the call.
    return Value::text(DEC2BIN(std::isfinite(code) ? static_cast<int>(std::clamp(std::trunc(code), -1.0, 256.0)) : 0));
  });
  f.add("TIME2TIME", [](Runtime& rt, Args a) {
    const char* fn = "TIME2TIME";
    return expr::computedNumber(
        minutesBetween(dateArg(rt, fn, a, 0), textArg(rt, fn, a, 1), dateArg(rt, fn, a, 2), textArg(rt, fn, a, 3)), 0);
  });
}

}  // namespace kelvo::tickets
