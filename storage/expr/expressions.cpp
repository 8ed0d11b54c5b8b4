/*
 * Wires the expression compiler and the function library into a Runtime, and assigns a value to a
 * variable or array element named by a text.
 */
#include "storage/expr/expressions.h"

#include <array>

#include "core/text.h"
#include "storage/expr/builtins.h"
#include "storage/expr/compiler.h"
#include "storage/expr/errors.h"
#include "storage/expr/evaluator.h"

namespace kelvo {

void installExpressions(Runtime& rt) {
  rt.attachCompiler(&rt.component<expr::Compiler>());
  expr::registerBuiltins(rt.functions());
}

namespace {

// The element named by a subscripted name receives `v`.
void assignElement(Runtime& rt, std::string_view name, Value v) {
  // The name is compiled as an expression, so subscripts such as "CDNAME[NI]" are evaluated like
  // any other expression.
  auto block = rt.component<expr::Compiler>().compileBlock(name);
  const expr::Program& p = block->program();
  const expr::Node& target = p.nodes[p.root];
  if (target.kind != expr::NodeKind::Subscript) {
    std::array<Value, 1> args{Value::text(std::string(name))};
    expr::argumentError(rt, "assignment", args, "no variable name");
  }
  auto& active = rt.component<expr::ActiveExpressions>();
  // The scope makes errors raised by the subscripts name this text and counts toward the nesting
  // limits; the empty Env means no parameters are in scope.
  expr::EvaluationScope scope(rt, active, p.text);
  std::vector<Value> frame(p.slots);
  expr::Env env{};
  Value array;  // holds the array while its element is written
  // element returns a reference into the array that `array` holds, and the value is moved in
  // through that reference while `array` keeps the array alive.
  expr::Evaluator(rt, block->programPtr(), frame.data(), env, active).element(target, array) = std::move(v);
}

}  // namespace

void assignByName(Runtime& rt, std::string_view name, Value v) {
  std::string_view n = trimBlanks(name);
  if (n.find('[') != std::string_view::npos) return assignElement(rt, n, std::move(v));
  // A plain name must be non-empty, start with a letter or underscore, and hold only ASCII
  // letters, digits and underscores. " X1 " passes as "X1", while "2X" and "A.B" fail, and the
  // error quotes the untrimmed text.
  bool ok = !n.empty() && !(n[0] >= '0' && n[0] <= '9');
  for (char c : n) ok = ok && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
  if (!ok) {
    std::array<Value, 1> args{Value::text(std::string(name))};
    expr::argumentError(rt, "assignment", args, "no variable name");
  }
  rt.vars().set(n, std::move(v));
}

}  // namespace kelvo
