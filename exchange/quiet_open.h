// Opening a table for a transfer without a word to the operator: a call runs unattended at
// the server and inside a progress window at the client, where a message box would stop
// the line. The caller decides what a failure means for the call.
#pragma once

#include "core/runtime.h"
#include "storage/table_defs.h"

namespace kelvo::exchange {

// Opens `def` (in the directory its variable names) shared under its alias in the lowest
// free area, attaches every index (building one that is missing), makes `order` the
// controlling one and selects the area. The area's number, or 0 when the table is missing
// or another workstation holds it longer than `wait` seconds.
int openQuietly(Runtime& rt, const TableDef& def, int order, int wait = 10);

}  // namespace kelvo::exchange
