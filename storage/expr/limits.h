// The bounds that keep a wrong or hostile expression from exhausting memory or the stack.
// Each is far beyond anything a site writes in a setting, a layout line or a report column,
// so hitting one always means a fault in the text, reported as a run-time error.
#pragma once

#include <cstddef>

namespace kelvo::expr {

// Longest expression text the compiler accepts (layout lines are 200 characters).
inline constexpr std::size_t kMaxSourceLength = 16 * 1024;
// Deepest nesting of parentheses, unary operators, calls and operator chains.
inline constexpr int kMaxNesting = 96;
// Longest text a value may grow to (SPACE, REPLICATE, concatenation, STR widths).
inline constexpr std::size_t kMaxTextLength = 65535;
// Deepest nesting of code block evaluations (a block that evaluates itself through EVAL).
inline constexpr int kMaxEvalDepth = 128;
// Code block evaluations within one outermost evaluation: a block that evaluates itself
// twice at every level would otherwise run for ever within the depth limit.
inline constexpr long kMaxEvalCalls = 100'000;
// Texts up to this size stay in a compiled form's scratch values between evaluations.
inline constexpr std::size_t kKeptScratchText = 1024;
// Compiled forms kept per workstation before the cache starts over.
inline constexpr std::size_t kMaxCachedForms = 4096;

}  // namespace kelvo::expr
