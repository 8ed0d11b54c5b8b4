// The expression language's entry points for the rest of the system. installExpressions()
// gives a workstation its compiler (kept as a Runtime component, so compiled forms are
// cached per workstation) and registers the function library; subsystems register their
// own functions afterwards. Call it once per Runtime, before anything evaluates.
#pragma once

#include <string_view>

#include "core/runtime.h"
#include "core/value.h"

namespace kelvo {

void installExpressions(Runtime& rt);

// Assign by name: the variable whose name is `name` (blanks around it ignored) receives
// `v`; when none exists it is created in the innermost open scope, so it lives until the
// command that opened that scope returns. The name may also be an element of an array
// variable, with subscripts that are expressions ("CSUM[3]", "CDNAME[NI]"); the element
// must exist. A text that is neither is an argument error.
void assignByName(Runtime& rt, std::string_view name, Value v);

}  // namespace kelvo
