// The demo site's report definitions: DAILY a line-program report by customer, WDAILY a
// daily column report grouped by customer with totals, MONTHLY a column report by product,
// SUMMARY the summary form, inproc.txt the pending-vehicle layout, COD02 the customer
// list; the codes Replist lacks are added.
#pragma once

#include <string>

#include "core/runtime.h"

namespace kelvo::admin {

// Writes the definition files into the table directory `prefix` (configuration form) and
// adds the report codes DAILY's siblings to Replist (DAILY itself is listed already).
void writeDemoReports(Runtime& rt, const std::string& prefix);

}  // namespace kelvo::admin
