// Turns an expression text into its compiled form (program.h), or throws SyntaxError
// saying what is wrong and where. The grammar, from the loosest binding to the tightest:
// .OR.; .AND.; .NOT. and !; the comparisons and $; + and -; *, / and %; ** and ^; unary
// - and +; then literals, names, alias->name, calls, parenthesised lists and code block
// literals. Every binary operator is left-associative. Costs one pass over the text; the
// nesting is bounded (limits.h) so no text can exhaust the stack.
#pragma once

#include <string_view>

#include "storage/expr/lexer.h"
#include "storage/expr/program.h"

namespace kelvo::expr {

// The whole text is an expression list (value of the last); throws SyntaxError.
Program parse(std::string_view text);

}  // namespace kelvo::expr
