/*
 * Describes the weighing form and the names the window publishes, and turns values into the text
 * that the show action prints. kFields drives three things: declaring the form variables, their
 * empty values and the width and decimals of their numbers. kPublished only fixes the order in
 * which show lists the names. publishWindowVariables declares everything with an empty value, so
 * rules and scripts can read any published name before an entry fills it.
 */
#include "weighing/form_variables.h"

#include "core/runtime.h"
#include "core/text.h"
#include "core/variables.h"

namespace kelvo::weighing {

namespace {

// One entry per form variable, CSAY01 to CSAY36 in order; the width and decimals here are what
// emptyValue and formNumber give each value. CSAY15 has width 0, so its empty value is an empty
// text.
constexpr FormField kFields[] = {
    {"CSAY01", 'C', 20, 0, "TRUCK"},   {"CSAY02", 'C', 10, 0, "CARTYPE"}, {"CSAY03", 'C', 1, 0, "FACTOR"},
    {"CSAY04", 'C', 10, 0, "COMPANY"}, {"CSAY05", 'C', 1, 0, "VATCASE"},  {"CSAY06", 'C', 10, 0, "PRODUCT"},
    {"CSAY07", 'C', 10, 0, "SUBCON"},  {"CSAY08", 'C', 20, 0, "REMARK1"}, {"CSAY09", 'C', 20, 0, "REMARK2"},
    {"CSAY10", 'C', 20, 0, "REMARK3"}, {"CSAY11", 'C', 60, 0, ""},        {"CSAY12", 'C', 60, 0, ""},
    {"CSAY13", 'C', 60, 0, ""},        {"CSAY14", 'C', 60, 0, ""},        {"CSAY15", 'C', 0, 0, ""},
    {"CSAY16", 'N', 12, 4, "PRICE"},   {"CSAY17", 'N', 10, 3, "RATE"},    {"CSAY18", 'N', 10, 2, "VAT_R"},
    {"CSAY19", 'C', 10, 0, "TICKET1"}, {"CSAY20", 'D', 8, 0, "DAYIN"},    {"CSAY21", 'C', 8, 0, "TMIN"},
    {"CSAY22", 'N', 6, 0, "W1"},       {"CSAY23", 'C', 10, 0, "TICKET2"}, {"CSAY24", 'D', 8, 0, "DAYOUT"},
    {"CSAY25", 'C', 8, 0, "TMOUT"},    {"CSAY26", 'N', 6, 0, "W2"},       {"CSAY27", 'N', 15, 0, ""},
    {"CSAY28", 'N', 12, 4, "ADJ_W1"},  {"CSAY29", 'N', 15, 0, ""},        {"CSAY30", 'N', 12, 4, "ADJ_W2"},
    {"CSAY31", 'N', 15, 0, ""},        {"CSAY32", 'N', 15, 2, ""},        {"CSAY33", 'N', 12, 4, "ADJ_M"},
    {"CSAY34", 'N', 15, 2, ""},        {"CSAY35", 'N', 15, 2, ""},        {"CSAY36", 'N', 15, 2, ""},
};

// The order in which show prints: the form first, then the amounts, condition values, captions,
// NSTEP, NPOS and the two scale numbers.
constexpr const char* kPublished[] = {
    "CSAY01", "CSAY02", "CSAY03", "CSAY04", "CSAY05", "CSAY06", "CSAY07", "CSAY08", "CSAY09", "CSAY10",
    "CSAY11", "CSAY12", "CSAY13", "CSAY14", "CSAY15", "CSAY16", "CSAY17", "CSAY18", "CSAY19", "CSAY20",
    "CSAY21", "CSAY22", "CSAY23", "CSAY24", "CSAY25", "CSAY26", "CSAY27", "CSAY28", "CSAY29", "CSAY30",
    "CSAY31", "CSAY32", "CSAY33", "CSAY34", "CSAY35", "CSAY36", "NET",    "UNIT",   "QTY",    "AMOUNT",
    "TOTAL",  "AMVAT",  "GTOTAL", "CVAR1",  "CVAR2",  "CVAR3",  "CVAR4",  "CVAR5",  "CSSAY1", "CSSAY2",
    "CSSAY3", "NSTEP",  "NPOS",   "CSCALEIN", "CSCALEOUT",
};

}  // namespace

std::span<const FormField> formFields() { return kFields; }

const FormField* formField(std::string_view variable) {
  // A case-insensitive linear search over the form entries only, so names outside CSAY01..CSAY36,
  // such as NET, give nullptr.
  for (const FormField& f : kFields)
    if (iequals(f.variable, variable)) return &f;
  return nullptr;
}

Value emptyValue(const FormField& f) {
  // Any type other than 'N' or 'D' falls to the default and gets blanks of the field's width; for
  // example, CSAY01 gets 20 blanks.
  switch (f.type) {
    case 'N': return formNumber(f, 0);
    case 'D': return Value::date(Date());
    default: return Value::text(std::string(static_cast<std::size_t>(f.width), ' '));
  }
}

Value formNumber(const FormField& f, double v) { return Value::number(v, f.width, f.decimals); }

void publishWindowVariables(Runtime& rt, VariableScope& scope) {
  for (const FormField& f : kFields) scope.declare(f.variable, emptyValue(f));
  // The amounts, condition values, NSTEP and NPOS start as a plain 0, without a form width or
  // decimals.
  for (const char* n : {"NET", "UNIT", "QTY", "AMOUNT", "TOTAL", "AMVAT", "GTOTAL", "CVAR1", "CVAR2", "CVAR3",
                        "CVAR4", "CVAR5", "NSTEP", "NPOS"})
    scope.declare(n, Value::number(0));
  for (const char* n : {"CSSAY1", "CSSAY2", "CSSAY3"}) scope.declare(n, Value::text(""));
  // The scale numbers of the shown transaction are the configuration's; declared only when
  // the configuration has not made them.
  for (const char* n : {"CSCALEIN", "CSCALEOUT"})
    if (!rt.vars().exists(n)) rt.vars().setPublic(n, Value::number(0));
}

std::span<const char* const> publishedVariables() { return kPublished; }

std::string shownText(const Value& v) {
  switch (v.type()) {
    case Value::Type::Text: return std::string(trimBlanks(v.asText()));
    case Value::Type::Number: return plainNumber(v.asNumber());
    // The empty date prints as nothing, not as a formatted empty date.
    case Value::Type::Date: return v.asDate().empty() ? std::string() : v.asDate().display();
    case Value::Type::Logical: return v.asLogical() ? ".T." : ".F.";
    default: return valueText(v);
  }
}

}  // namespace kelvo::weighing
