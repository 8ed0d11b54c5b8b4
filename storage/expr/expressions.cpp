#include "storage/expr/expressions.h"

#include <array>

#include "core/text.h"
#include "storage/expr/builtins.h"
#include "storage/expr/compiler.h"
#include "storage/expr/errors.h"

namespace kelvo {

void installExpressions(Runtime& rt) {
  rt.attachCompiler(&rt.component<expr::Compiler>());
  expr::registerBuiltins(rt.functions());
}

void assignByName(Runtime& rt, std::string_view name, Value v) {
  std::string_view n = trimBlanks(name);
  bool ok = !n.empty() && !(n[0] >= '0' && n[0] <= '9');
  for (char c : n) ok = ok && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
  if (!ok) {
    std::array<Value, 1> args{Value::text(std::string(name))};
    expr::argumentError(rt, "assignment", args, "no variable name");
  }
  rt.vars().set(n, std::move(v));
}

}  // namespace kelvo
