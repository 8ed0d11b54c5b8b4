// The run-time errors of the expression language, each naming the expression text being
// evaluated and what is wrong. None can be retried or defaulted; division by zero alone
// is handed to the handler for its quiet answer. Functions registered from other
// subsystems use the same helpers, so their messages name the expression too.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "core/runtime.h"
#include "core/value.h"

namespace kelvo::expr {

// Which expression texts are being evaluated on this workstation, innermost last, and how
// deeply code blocks are nested. A Runtime component; costs two pointer stores per eval.
class ActiveExpressions {
 public:
  explicit ActiveExpressions(Runtime&) {}
  std::string_view current() const { return current_; }
  int depth() const { return depth_; }

 private:
  friend class EvaluationScope;
  std::string_view current_;
  int depth_ = 0;
  long calls_ = 0;  // evaluations since the outermost one began
};

// Marks `text` as being evaluated for the length of a scope; raises an error when blocks
// nest deeper than the limit (a block that evaluates itself).
class EvaluationScope {
 public:
  EvaluationScope(Runtime& rt, ActiveExpressions& active, std::string_view text);
  ~EvaluationScope() {
    active_.current_ = saved_;
    --active_.depth_;
  }
  EvaluationScope(const EvaluationScope&) = delete;
  EvaluationScope& operator=(const EvaluationScope&) = delete;

 private:
  ActiveExpressions& active_;
  std::string_view saved_;
};

// "Syntax error at position 5 of expression "1 + * 2": unexpected *"
[[noreturn]] void syntaxError(Runtime& rt, std::string_view text, std::size_t pos, std::string_view what);
// An undefined variable or field, an alias that is not open, a field the table lacks.
[[noreturn]] void undefinedName(Runtime& rt, std::string_view what);
[[noreturn]] void undefinedFunction(Runtime& rt, std::string_view name);
// An operator or function given values of the wrong type or an argument out of range.
[[noreturn]] void argumentError(Runtime& rt, std::string_view operation, std::span<const Value> args,
                                std::string_view what = "wrong type of argument");
// A result beyond what a value can hold (a text longer than the limit, a number beyond
// double range, a date outside years 1 to 9999).
[[noreturn]] void boundError(Runtime& rt, std::string_view operation, std::string_view what);
// Hands the division by zero to the handler and returns its answer (0 with every handler
// of this system).
double divisionByZero(Runtime& rt, std::string_view operation, std::span<const Value> args);

// Throws the bound error when a text would grow beyond the limit.
void checkTextLength(Runtime& rt, std::string_view operation, std::size_t length);

}  // namespace kelvo::expr
