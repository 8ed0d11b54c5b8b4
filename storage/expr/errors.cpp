/*
 * Builds the expression language's error descriptions and hands them to the Runtime. Each helper
 * fills a description through describe(), appends the text of the expression being evaluated, and
 * calls fail. divisionByZero alone calls raise and uses the handler's answer. EvaluationScope
 * records that text in the ActiveExpressions component and enforces the depth and call limits, so
 * later errors name the innermost expression.
 */
#include "storage/expr/errors.h"

#include <vector>

#include "storage/expr/limits.h"

namespace kelvo::expr {

EvaluationScope::EvaluationScope(Runtime& rt, ActiveExpressions& active, std::string_view text)
    : active_(active), saved_(active.current_) {
  // The limit checks come before depth_ and current_ change, so a raised error leaves both as they
  // were; the destructor does not run for a constructor that does not complete.
  if (active_.depth_ >= kMaxEvalDepth)
    boundError(rt, "EVAL", "code blocks nested more than " + std::to_string(kMaxEvalDepth) + " deep");
  // Only an outermost evaluation resets the counter, so every call made by nested blocks counts
  // against one shared budget.
  if (active_.depth_ == 0) active_.calls_ = 0;
  if (++active_.calls_ > kMaxEvalCalls)
    boundError(rt, "EVAL", "more than " + std::to_string(kMaxEvalCalls) + " code block evaluations");
  active_.current_ = text;
  ++active_.depth_;
}

namespace {

std::string inExpression(Runtime& rt) {
  std::string_view text = rt.component<ActiveExpressions>().current();
  // Outside any evaluation the suffix is empty, so the message ends with what is wrong.
  if (text.empty()) return {};
  return " in expression \"" + std::string(text) + "\"";
}

ErrorDescription describe(int genCode, std::string subsystem, std::string description, std::string_view operation) {
  ErrorDescription d;
  d.genCode = genCode;
  d.subsystem = std::move(subsystem);
  d.description = std::move(description);
  d.operation = std::string(operation);
  d.canRetry = false;
  d.canDefault = false;
  return d;
}

}  // namespace

void syntaxError(Runtime& rt, std::string_view text, std::size_t pos, std::string_view what) {
  // pos is 0-based and the message counts from 1, so an error at offset 4 reads "position 5".
  std::string desc = "Syntax error at position " + std::to_string(pos + 1) + " of expression \"" +
                     std::string(text) + "\": " + std::string(what);
  rt.fail(describe(gencode::kSyntax, "EXPR", std::move(desc), "COMPILE"));
}

void undefinedName(Runtime& rt, std::string_view what) {
  rt.fail(describe(gencode::kNoVar, "BASE", std::string(what) + inExpression(rt), "EVAL"));
}

void undefinedFunction(Runtime& rt, std::string_view name) {
  rt.fail(describe(gencode::kNoFunc, "BASE", "Undefined function " + std::string(name) + inExpression(rt), name));
}

void argumentError(Runtime& rt, std::string_view operation, std::span<const Value> args, std::string_view what) {
  ErrorDescription d = describe(gencode::kArgument, "BASE",
                                "Argument error: " + std::string(operation) + ": " + std::string(what) +
                                    inExpression(rt),
                                operation);
  d.args = std::vector<Value>(args.begin(), args.end());
  rt.fail(d);
}

void boundError(Runtime& rt, std::string_view operation, std::string_view what) {
  rt.fail(describe(gencode::kBound, "BASE",
                   "Bound error: " + std::string(operation) + ": " + std::string(what) + inExpression(rt),
                   operation));
}

double divisionByZero(Runtime& rt, std::string_view operation, std::span<const Value> args) {
  ErrorDescription d = describe(gencode::kZeroDiv, "BASE", "Zero divisor" + inExpression(rt), operation);
  d.args = std::vector<Value>(args.begin(), args.end());
  ErrorAnswer a = rt.raise(d);
  // Any answer other than a number value yields 0.
  if (a.kind == ErrorAnswer::Kind::Value && a.value.isNumber()) return a.value.num();
  return 0;
}

void checkTextLength(Runtime& rt, std::string_view operation, std::size_t length) {
  if (length > kMaxTextLength)
    boundError(rt, operation, "text longer than " + std::to_string(kMaxTextLength) + " characters");
}

}  // namespace kelvo::expr
