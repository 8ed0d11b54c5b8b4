// The demo site's report definitions: a daily column report grouped by customer with
// totals, a summary by product, a line-program report, the pending-vehicle layout and the
// customer list, with their entries in the report code table.
#pragma once

#include <string>

#include "core/runtime.h"

namespace kelvo::admin {

// Writes the definition files into the table directory `prefix` (configuration form) and
// adds the report codes DAILY's siblings to Replist (DAILY itself is listed already).
void writeDemoReports(Runtime& rt, const std::string& prefix);

}  // namespace kelvo::admin
