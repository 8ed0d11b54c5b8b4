// Registers the tickets subsystem's functions for expressions: BAHT, TON, SPLIT and
// TIME2TIME. Call after installExpressions() on each workstation.
#pragma once

#include "core/runtime.h"

namespace kelvo::tickets {

void registerTicketFunctions(Runtime& rt);

}  // namespace kelvo::tickets
