/*
 * Compiles expression text into CompiledBlocks for one Runtime, caching each by its exact text so
 * later compiles of the same text return the same shared block.
 */
#include "storage/expr/compiler.h"

#include "storage/expr/limits.h"
#include "storage/expr/parser.h"

namespace kelvo::expr {

Compiler::Compiler(Runtime& rt) : rt_(rt), active_(rt.component<ActiveExpressions>()) {}

std::shared_ptr<const CodeBlock> Compiler::compile(std::string_view text) { return compileBlock(text); }

std::shared_ptr<const CompiledBlock> Compiler::compileBlock(std::string_view text) {
  // The transparent hash lets a string_view look up the cache without building a string.
  if (auto it = cache_.find(text); it != cache_.end()) return it->second;
  std::shared_ptr<const Program> program;
  try {
    program = std::make_shared<const Program>(parse(text));
  } catch (const SyntaxError& e) {
    // Long texts are cut in the message; the position says where.
    std::string_view shown = text.substr(0, 512);
    // Only the first 512 characters reach the message.
    syntaxError(rt_, shown, e.pos, e.what);
  }
  auto block = std::make_shared<const CompiledBlock>(program, program->root, nullptr, active_);
  // A full cache is emptied, not trimmed.
  if (cache_.size() >= kMaxCachedForms) cache_.clear();
  cache_.emplace(std::string(text), block);
  return block;
}

}  // namespace kelvo::expr
