// Turns an expression text into a code block once, so that callers (index keys, report
// columns, condition rules) evaluate the same text per record without compiling again.
// The expression language implements it; the table engine and every other caller only
// see this interface, so the layers can be built and tested apart.
#pragma once

#include <memory>
#include <string_view>

#include "core/value.h"

namespace kelvo {

class ExpressionCompiler {
 public:
  virtual ~ExpressionCompiler() = default;
  // A code block that evaluates `text` with no parameters. A syntax error is raised as a
  // RuntimeError naming the text and where it went wrong. Compiled forms may be cached.
  virtual std::shared_ptr<const CodeBlock> compile(std::string_view text) = 0;
};

}  // namespace kelvo
