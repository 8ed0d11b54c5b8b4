#include "reports/report_functions.h"

#include <cmath>

#include "reports/line_program.h"
#include "reports/thai_dates.h"
#include "storage/expr/errors.h"

namespace kelvo::reports {

void registerReportFunctions(Runtime& rt) {
  FunctionRegistry& f = rt.functions();
  f.add("MONTHNAME", [](Runtime& rt, std::span<const Value> a) {
    if (a.empty() || !a[0].isNumber()) expr::argumentError(rt, "MONTHNAME", a);
    double n = a[0].num();
    return Value::text(std::isfinite(n) && std::fabs(n) < 100 ? monthName(static_cast<long long>(std::trunc(n))) : "");
  });
  f.add("BCYEAR", [](Runtime& rt, std::span<const Value> a) {
    if (a.empty() || !a[0].isDate()) expr::argumentError(rt, "BCYEAR", a);
    return Value::text(bcYear(a[0].asDate()));
  });
  registerLineProgramFunctions(rt);
}

}  // namespace kelvo::reports
