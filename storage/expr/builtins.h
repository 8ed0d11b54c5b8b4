// The function library every expression may call: text, number, date and conversion
// functions, the state of the current table, and EVAL for code blocks. Registered into a
// workstation's function registry by installExpressions().
#pragma once

#include "core/functions.h"

namespace kelvo::expr {

void registerBuiltins(FunctionRegistry& functions);

}  // namespace kelvo::expr
