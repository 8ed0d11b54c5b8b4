// Reading the arguments of a function the expression language calls. Every registered
// function (the built-in ones, the table, ticket, report and weighing functions) takes its
// arguments through these, so a value of the wrong type is the same argument error
// everywhere, naming the function and the expression being evaluated.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "core/date.h"
#include "core/value.h"

namespace kelvo {
class Runtime;
}

namespace kelvo::expr {

using Args = std::span<const Value>;

// Argument i, or nil when the call gave fewer.
const Value& arg(Args a, std::size_t i);

// Argument i of the type named; any other value, nil included, is an argument error of `fn`.
const std::string& textArg(Runtime& rt, const char* fn, Args a, std::size_t i);
double numArg(Runtime& rt, const char* fn, Args a, std::size_t i);
Date dateArg(Runtime& rt, const char* fn, Args a, std::size_t i);
bool logicalArg(Runtime& rt, const char* fn, Args a, std::size_t i);

// A count or width argument, as a whole number; NaN, infinities and numbers beyond 1e15
// are argument errors.
long long countArg(Runtime& rt, const char* fn, Args a, std::size_t i);
// A resulting length: negative gives 0, beyond the text limit is a bound error.
std::size_t lengthArg(Runtime& rt, const char* fn, Args a, std::size_t i);

// An argument that may be left out: missing or nil gives `dflt`, another type is an
// argument error.
std::string optTextArg(Runtime& rt, const char* fn, Args a, std::size_t i, std::string dflt = {});
double optNumArg(Runtime& rt, const char* fn, Args a, std::size_t i, double dflt = 0);
bool optLogicalArg(Runtime& rt, const char* fn, Args a, std::size_t i, bool dflt = false);

}  // namespace kelvo::expr
