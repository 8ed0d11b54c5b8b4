/*
 * Registers the reports' expression functions in the runtime's function registry: MONTHNAME and
 * BCYEAR here, followed by the line-program functions.
 */
#include "reports/report_functions.h"

#include <cmath>

#include "reports/line_program.h"
#include "reports/thai_dates.h"
#include "storage/expr/function_args.h"

namespace kelvo::reports {

void registerReportFunctions(Runtime& rt) {
  FunctionRegistry& f = rt.functions();
  f.add("MONTHNAME", [](Runtime& rt, std::span<const Value> a) {
    double n = expr::numArg(rt, "MONTHNAME", a, 0);
    // A NaN, an infinity or a magnitude of 100 or more gives an empty text before the cast.
    // Otherwise the fraction is truncated, so 3.9 asks for month 3 and -0.5 for month 0, which is
    // empty.
    return Value::text(std::isfinite(n) && std::fabs(n) < 100 ? monthName(static_cast<long long>(std::trunc(n))) : "");
  });
  f.add("BCYEAR", [](Runtime& rt, std::span<const Value> a) {
    return Value::text(bcYear(expr::dateArg(rt, "BCYEAR", a, 0)));
  });
  registerLineProgramFunctions(rt);
}

}  // namespace kelvo::reports
