// Registers the reports subsystem's functions for expressions: MONTHNAME, BCYEAR and the
// line programs' REPLINE, RPCOND, GETBOX and REPMAKE.
// Call after installExpressions() on each workstation.
#pragma once

#include "core/runtime.h"

namespace kelvo::reports {

void registerReportFunctions(Runtime& rt);

}  // namespace kelvo::reports
