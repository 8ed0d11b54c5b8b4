// The variables the weighing window publishes while it is open: the form CSAY01..CSAY36
// with the WData field each shows, the amounts NET..GTOTAL, the condition values
// CVAR1..CVAR5, the captions CSSAY1..CSSAY3, NSTEP and NPOS. Condition rules and ticket
// scripts read them by name; they are released when the window's scope ends.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/value.h"

namespace kelvo {
class Runtime;
class VariableScope;
class WorkArea;
}  // namespace kelvo

namespace kelvo::weighing {

struct FormField {
  const char* variable;  // "CSAY01"
  char type;             // 'C', 'N', 'D'
  int width;
  int decimals;
  const char* field;     // the WData field it shows and stores, "" for a computed or name field
};

// CSAY01..CSAY36 in order.
std::span<const FormField> formFields();
const FormField* formField(std::string_view variable);

// Declares every published variable in `scope` with its empty value.
void publishWindowVariables(Runtime& rt, VariableScope& scope);

// The empty value of a form variable: blanks of its width, 0 with its decimals, the empty date.
Value emptyValue(const FormField& f);
// A number with a form field's width and decimals.
Value formNumber(const FormField& f, double v);

// Names of every published variable, in the order `show` lists them.
std::span<const char* const> publishedVariables();

// A value as `kelvo-admin weigh`'s show prints it: text trimmed, numbers plain with their
// decimals, dates dd/mm/yyyy (blank for the empty date).
std::string shownText(const Value& v);

}  // namespace kelvo::weighing
