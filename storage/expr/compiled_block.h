// A compiled expression ready to run: the compiled form, and an evaluation frame of scratch
// values that is reused from one evaluation to the next, so that evaluating an index key
// or a report column per record allocates nothing but its result. Evaluating the same form
// again while it runs (a block that calls itself) uses a fresh frame instead.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/value.h"
#include "storage/expr/program.h"

namespace kelvo::expr {

class ActiveExpressions;

// The parameters of the blocks a code block literal was created in, innermost first.
struct Captured {
  std::vector<Value> args;
  std::shared_ptr<const Captured> outer;
};

class CompiledBlock final : public CodeBlock {
 public:
  // `body` is the node evaluated (the top-level list, or a block literal's body);
  // `outer` the parameters captured where the literal was evaluated.
  CompiledBlock(std::shared_ptr<const Program> program, std::uint32_t body, std::shared_ptr<const Captured> outer,
                ActiveExpressions& active);

  Value eval(Runtime& rt, std::span<const Value> args) const override;
  // As eval(), writing into `out` and reusing its text storage: the hot path of index
  // keys and report columns.
  void evalInto(Runtime& rt, std::span<const Value> args, Value& out) const;
  std::string text() const override;

  const Program& program() const { return *program_; }
  const std::shared_ptr<const Program>& programPtr() const { return program_; }

 private:
  std::shared_ptr<const Program> program_;
  std::uint32_t body_;
  std::shared_ptr<const Captured> outer_;
  ActiveExpressions& active_;
  mutable std::vector<Value> frame_;
  mutable bool busy_ = false;
};

}  // namespace kelvo::expr
