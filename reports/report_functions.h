// Registers the reports subsystem's functions for expressions: MONTHNAME and BCYEAR.
// Call after installExpressions() on each workstation.
#pragma once

#include "core/runtime.h"

namespace kelvo::reports {

void registerReportFunctions(Runtime& rt);

}  // namespace kelvo::reports
