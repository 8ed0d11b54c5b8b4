// Walks a compiled form with the Runtime: names through the open tables and the public
// variables, functions through the registry, operators as operators.h says. Results are
// written into a caller's Value so that text storage is reused along the way.
#pragma once

#include <span>

#include "core/runtime.h"
#include "storage/expr/compiled_block.h"
#include "storage/expr/program.h"

namespace kelvo::expr {

// The parameters in scope: this block's, then the captured ones of the enclosing blocks.
struct Env {
  std::span<const Value> args;
  const Captured* outer = nullptr;
};

class Evaluator {
 public:
  Evaluator(Runtime& rt, const std::shared_ptr<const Program>& program, Value* frame, const Env& env,
            ActiveExpressions& active)
      : rt_(rt), programPtr_(program), p_(*program), frame_(frame), env_(env), active_(active) {}

  void eval(std::uint32_t node, Value& out);
  // The array and the 0-based element a Subscript node stands for; raises the argument
  // error for a value that is no array or an index that is no number, and the bound
  // error for an index outside 1..length.
  Value& element(const Node& n, Value& array);

 private:
  void name(const Node& n, Value& out);
  void param(const Node& n, Value& out);
  void call(const Node& n, Value& out);
  void additive(const Node& n, Value& out);
  void multiplicative(const Node& n, Value& out);
  void block(const Node& n, Value& out);
  void subscript(const Node& n, Value& out);
  bool logical(std::uint32_t node, Value& out, const char* operation);

  Runtime& rt_;
  const std::shared_ptr<const Program>& programPtr_;
  const Program& p_;
  Value* frame_;
  const Env& env_;
  ActiveExpressions& active_;
};

}  // namespace kelvo::expr
