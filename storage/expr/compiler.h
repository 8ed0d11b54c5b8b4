// The expression compiler of one workstation: compiles a text once and keeps the compiled
// form by its exact text, so an index key or a report column compiled for the first record
// is reused for every other. A Runtime component (rt.component<Compiler>()); nothing is
// shared between workstations. The cache holds at most kMaxCachedForms texts and starts
// over when full; blocks already handed out stay valid.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/expression_compiler.h"
#include "core/runtime.h"
#include "storage/expr/compiled_block.h"
#include "storage/expr/errors.h"

namespace kelvo::expr {

class Compiler final : public ExpressionCompiler {
 public:
  explicit Compiler(Runtime& rt);

  std::shared_ptr<const CodeBlock> compile(std::string_view text) override;
  // The same, typed, for callers that use evalInto().
  std::shared_ptr<const CompiledBlock> compileBlock(std::string_view text);

  std::size_t cachedForms() const { return cache_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  Runtime& rt_;
  ActiveExpressions& active_;
  std::unordered_map<std::string, std::shared_ptr<const CompiledBlock>, Hash, std::equal_to<>> cache_;
};

}  // namespace kelvo::expr
