// Registers the table access operations (NET_USE, FIL_LOCK, REC_LOCK, ADD_REC, OPEN,
// E_SEEK, XROUND, ZERO) and the table functions expressions use (DBSEEK, DBSKIP, DBGOTOP,
// DBGOBOTTOM, DBGOTO, DBCOMMIT, DBUNLOCK, DBSELECTAREA, DBCLOSEAREA, DBCLOSEALL, SELECT,
// LASTREC, ORDKEYNO, ORDKEYCOUNT, DBDELETE, DBRECALL, FIELDPUT) in rt.functions().
#pragma once

#include "core/runtime.h"

namespace kelvo {

void registerStorageFunctions(Runtime& rt);

}  // namespace kelvo
