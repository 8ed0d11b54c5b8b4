/*
 * Runs the condition rules, expression texts held in variables, against the weighing form's
 * variables. applyConditionRules loads the five condition values and recomputes the amounts, then
 * evaluates up to three remark rules and three adjustment rules, recomputing after each one so
 * that a later rule sees the earlier result. computeAmounts applies the price basis and the
 * optional price rule, then writes the seven amounts both to their own variables and to the form's
 * display variables. checkBeforeSave tests the checker against its bounds for the listed steps,
 * checkConditionRules reports the first syntax error among the rules through the runtime's failure
 * handler, and registerWeighingFunctions adds VAR_EQ to the expression language.
 */
#include "weighing/condition_rules.h"

#include <cmath>

#include "core/cp874.h"
#include "core/runtime.h"
#include "core/text.h"
#include "storage/expr/errors.h"
#include "storage/expr/function_args.h"
#include "storage/expr/parser.h"
#include "storage/work_areas.h"
#include "weighing/amounts.h"

namespace kelvo::weighing {

namespace {

// Decimals of the stored inputs a rule may assign (WData PRICE, ADJ_W1, ADJ_W2, ADJ_M).
constexpr int kStoredDecimals = 4;
constexpr std::size_t kRemarkWidth = 20;

struct RuleKey {
  const char* variable;
  const char* key;
};
// Pairs each rule variable with the key that error messages name; checkConditionRules parses the
// rules in this order.
constexpr RuleKey kRuleKeys[] = {
    {"CPVAR1", "Value1"},   {"CPVAR2", "Value2"},   {"CPVAR3", "Value3"},   {"CPVAR4", "Value4"},
    {"CPVAR5", "Value5"},   {"CCOND1", "Remark1"},  {"CCOND2", "Remark2"},  {"CCOND3", "Remark3"},
    {"CCOND4", "Adj.W."},   {"CCOND5", "Adj.Q."},   {"CCOND6", "Adj.M."},   {"CCOND7", "Checker"},
    {"CCOND8", "Minimum"},  {"CCOND9", "Maximum"},  {"CCOND10", "Message"}, {"CPRICE", "Price"},
};

// Compares without regard to case; an unknown variable gives an empty key in the message.
const char* keyOf(std::string_view variable) {
  for (const RuleKey& k : kRuleKeys)
    if (iequals(k.variable, variable)) return k.key;
  return "";
}

// Trimmed of blanks, so a rule made only of blanks counts as empty and is skipped by every caller.
std::string rule(Runtime& rt, std::string_view variable) {
  return std::string(trimBlanks(rt.vars().text(variable)));
}

double num(Runtime& rt, std::string_view name) { return rt.vars().number(name); }

char flagVar(Runtime& rt, std::string_view name) {
  std::string t = rt.vars().text(name);
  return flagOf(t);
}

// A field of the table open under `alias`, nil when it is not open.
Value aliasField(Runtime& rt, std::string_view alias, std::string_view field) {
  Value v;
  // A table not open under the alias gives nil, which the readers below turn into 0 and an empty
  // text.
  if (!rt.data().aliasField(alias, field, v)) return Value();
  return v;
}

double aliasNumber(Runtime& rt, std::string_view alias, std::string_view field) {
  Value v = aliasField(rt, alias, field);
  return v.isNumber() ? v.num() : 0.0;
}

std::string aliasText(Runtime& rt, std::string_view alias, std::string_view field) {
  Value v = aliasField(rt, alias, field);
  return v.isText() ? v.asText() : std::string();
}

// rt.fail is expected not to return; the message names the condition's key, the letter of the type
// it gave, and the type that was wanted.
[[noreturn]] void wrongType(Runtime& rt, std::string_view variable, const char* wanted, const Value& got) {
  ErrorDescription d;
  d.genCode = gencode::kArgument;
  d.subsystem = "BASE";
  d.description = std::string("Argument error: the condition \"") + keyOf(variable) + "\" gives " +
                  std::string(1, got.typeLetter()) + " where " + wanted + " is needed";
  d.operation = "PCOND";
  d.args = std::vector<Value>{got};
  rt.fail(d);
}

// Evaluates the rule in `variable`; a result of the wrong type goes to the handler.
Value evalRule(Runtime& rt, std::string_view variable, Value::Type want) {
  Value v = rt.eval(rule(rt, variable));
  if (v.type() != want) wrongType(rt, variable, want == Value::Type::Text ? "text" : "a number", v);
  return v;
}

void setNumber(Runtime& rt, std::string_view name, double v, int decimals) {
  // Whole numbers get width 10, others 11 plus the decimals: four decimals give width 15.
  rt.vars().set(name, Value::number(v, decimals > 0 ? 11 + decimals : 10, decimals));
}

}  // namespace

std::string priceCaption(char basis, std::string_view unit) {
  switch (basis) {
    case '1': return tis("ราคา/กก.");
    case '2': return tis("ราคา/ตัน");
    case '3': return tis("ราคา/") + std::string(rtrimBlanks(unit));
    case '4': return tis("ราคา/เที่ยว");
    default: return tis("ราคา");
  }
}

std::string rateCaption(char basis, std::string_view unit) {
  switch (basis) {
    case '2': return tis("กก./ตัน");
    case '3': return tis("กก./") + std::string(rtrimBlanks(unit));
    default: return tis("กก./กก.");
  }
}

bool computeAmounts(Runtime& rt) {
  CallFrame frame(rt, "PSETVAR");
  // With NSTEP 0 the price rule is skipped and the form's price is kept; any other step applies
  // the price basis first and then lets the rule replace the price.
  int step = static_cast<int>(num(rt, "NSTEP"));
  if (step != 0 && !rule(rt, "CPRICE").empty()) {
    applyPriceBasis(rt);
    Value price = evalRule(rt, "CPRICE", Value::Type::Number);
    setNumber(rt, "CSAY16", roundHalfAway(price.num(), kStoredDecimals), kStoredDecimals);
  }
  AmountInputs in;
  in.w1 = num(rt, "CSAY22");
  in.w2 = num(rt, "CSAY26");
  // The net counts for a record already weighed out and in steps 2 and 4; any other step gets a
  // net of 0.
  in.weighedOut = flagOf(aliasText(rt, "WDATA", "STAT")) == '2' || step == 2 || step == 4;
  in.basis = flagVar(rt, "CSAY03");
  in.vatCase = flagVar(rt, "CSAY05");
  in.price = num(rt, "CSAY16");
  in.rate = num(rt, "CSAY17");
  in.vatRate = num(rt, "CSAY18");
  in.adjW1 = num(rt, "CSAY28");
  in.adjW2 = num(rt, "CSAY30");
  in.adjM = num(rt, "CSAY33");
  AmountDecimals dec = amountDecimals(rt);
  Amounts a = computeAmounts(in, dec);
  const struct {
    const char* amount;
    const char* display;
    double value;
    int decimals;
  } out[] = {{"NET", "CSAY27", a.net, a.places.net},          {"UNIT", "CSAY29", a.unit, a.places.unit},
             {"QTY", "CSAY31", a.qty, a.places.qty},          {"AMOUNT", "CSAY32", a.amount, a.places.amount},
             {"TOTAL", "CSAY34", a.total, a.places.total},    {"AMVAT", "CSAY35", a.amvat, a.places.amvat},
             {"GTOTAL", "CSAY36", a.gtotal, a.places.gtotal}};
  // Each amount goes to its named variable and to the form's display variable with the same
  // decimals, so both always agree.
  for (const auto& o : out) {
    setNumber(rt, o.amount, o.value, o.decimals);
    setNumber(rt, o.display, o.value, o.decimals);
  }
  return true;
}

bool applyPriceBasis(Runtime& rt) {
  CallFrame frame(rt, "SETFAC");
  char basis = flagVar(rt, "CSAY03");
  std::string unit = rt.vars().text("CUNIT");
  rt.vars().set("CSSAY1", Value::text(priceCaption(basis, unit)));
  rt.vars().set("CSSAY2", Value::text(rateCaption(basis, unit)));
  // For bases 1 to 4 the price is read from the product's column for that basis ('3' reads
  // PRICE_Q), but only when the form's price is 0 or the form's product differs from the record's.
  // A price already on the form for the same product is kept. The rate is 1,000 for basis 2, the
  // product's RATE for basis 3, and 1 otherwise.
  if (basis >= '1' && basis <= '4') {
    static constexpr const char* kPriceColumn[] = {"PRICE_K", "PRICE_T", "PRICE_Q", "PRICE_C"};
    std::string formProduct(rtrimBlanks(rt.vars().text("CSAY06")));
    std::string shownProduct(rtrimBlanks(aliasText(rt, "WDATA", "PRODUCT")));
    if (num(rt, "CSAY16") == 0 || formProduct != shownProduct)
      setNumber(rt, "CSAY16", roundHalfAway(aliasNumber(rt, "PRODUCT", kPriceColumn[basis - '1']), kStoredDecimals),
                kStoredDecimals);
    double rate = basis == '2' ? 1000.0 : basis == '3' ? aliasNumber(rt, "PRODUCT", "RATE") : 1.0;
    setNumber(rt, "CSAY17", rate, 3);
  } else {
    setNumber(rt, "CSAY16", 0, kStoredDecimals);
    setNumber(rt, "CSAY17", 1, 3);
  }
  return true;
}

bool basisFromWeighingType(Runtime& rt) {
  std::string factor = aliasText(rt, "CARTYPE", "FACTOR");
  // CSAY03 is set even when CARTYPE is not open, in that case from an empty text.
  rt.vars().set("CSAY03", Value::text(padRight(factor, 1)));
  return true;
}

void loadConditionValues(Runtime& rt) {
  CallFrame frame(rt, "VARDEFINE");
  // All five values are reset to 0 first, so a value without a rule never keeps what an earlier
  // weighing left.
  for (int n = 1; n <= 5; ++n) rt.vars().set("CVAR" + std::to_string(n), Value::number(0));
  for (int n = 1; n <= 5; ++n) {
    std::string var = "CPVAR" + std::to_string(n);
    // The result is stored whatever its type; unlike the remark and adjustment rules, no type is
    // checked.
    if (!rule(rt, var).empty()) rt.vars().set("CVAR" + std::to_string(n), rt.eval(rule(rt, var)));
  }
}

bool applyConditionRules(Runtime& rt, int level) {
  CallFrame frame(rt, "PCOND");
  loadConditionValues(rt);
  computeAmounts(rt);
  std::string valid = rt.vars().text("CCONDV");
  static constexpr const char* kRemarks[] = {"CSAY08", "CSAY09", "CSAY10"};
  for (int k = 1; k <= 3; ++k) {
    std::string var = "CCOND" + std::to_string(k);
    // CCONDV lists shielded remark digits: remark k is skipped only when it is listed and level is
    // at least k. Example: with CCONDV "13" and level 2, remark 1 is skipped while remarks 2 and 3
    // are evaluated.
    bool shielded = valid.find(static_cast<char>('0' + k)) != std::string::npos;
    if (rule(rt, var).empty() || (level >= k && shielded)) continue;
    Value v = evalRule(rt, var, Value::Type::Text);
    // The remark is padded to 20 characters.
    rt.vars().set(kRemarks[k - 1], Value::text(padRight(v.asText(), kRemarkWidth)));
    computeAmounts(rt);
  }
  static constexpr const char* kAdjustments[] = {"CSAY28", "CSAY30", "CSAY33"};
  for (int k = 4; k <= 6; ++k) {
    std::string var = "CCOND" + std::to_string(k);
    // Adjustment k is skipped whenever level is at least k, with no shielding list: level 5
    // evaluates only Adj.M., and level 0 evaluates all three.
    if (level >= k || rule(rt, var).empty()) continue;
    Value v = evalRule(rt, var, Value::Type::Number);
    // Rounded to the stored field's decimals now, so the window, the ticket and the report
    // compute from the same value.
    setNumber(rt, kAdjustments[k - 4], roundHalfAway(v.num(), kStoredDecimals), kStoredDecimals);
    computeAmounts(rt);
  }
  computeAmounts(rt);
  return true;
}

bool checkBeforeSave(Runtime& rt, int step) {
  CallFrame frame(rt, "COMPCHK");
  std::string steps = rt.vars().text("CCOND12");
  // Saving goes ahead unchecked when the step is outside 0 to 9, its digit is missing from
  // CCOND12, or any of the four rules is empty.
  if (step < 0 || step > 9 || steps.find(static_cast<char>('0' + step)) == std::string::npos) return true;
  for (const char* var : {"CCOND7", "CCOND8", "CCOND9", "CCOND10"})
    if (rule(rt, var).empty()) return true;
  Value value = rt.eval(rule(rt, "CCOND7"));
  Value low = rt.eval(rule(rt, "CCOND8"));
  Value high = rt.eval(rule(rt, "CCOND9"));
  Value message = rt.eval(rule(rt, "CCOND10"));
  // The three are compared as numbers, texts or dates alike; mixed types are a rule error.
  auto less = [&](const Value& a, const Value& b, const char* var) {
    if (a.type() != b.type()) wrongType(rt, var, "a value of the checker's type", b);
    switch (a.type()) {
      case Value::Type::Number: return a.num() < b.num();
      case Value::Type::Text: return a.asText() < b.asText();
      case Value::Type::Date: return a.asDate() < b.asDate();
      default: wrongType(rt, "CCOND7", "a number, text or date", a);
    }
  };
  bool within = !less(value, low, "CCOND8") && !less(high, value, "CCOND9");
  if (within) return true;
  if (!message.isText()) wrongType(rt, "CCOND10", "text", message);
  std::string title = tis("  ส่วนกำหนดเงื่อนไขการบันทึก");
  // CCOND11's leading number decides the outcome: 0 informs and allows the save, 1 asks and saves
  // only on yes, and any other value informs and refuses.
  double lock = leadingNumber(rt.vars().text("CCOND11"));
  if (lock == 0) {
    rt.messages().info(message.asText(), title);
    return true;
  }
  if (lock == 1) return rt.messages().yesNo(message.asText(), title);
  rt.messages().info(message.asText(), title);
  return false;
}

void checkConditionRules(Runtime& rt) {
  CallFrame frame(rt, "PROCESS");
  for (const RuleKey& k : kRuleKeys) {
    std::string text = rule(rt, k.variable);
    if (text.empty()) continue;
    // The parse only checks syntax; the result is discarded, and type errors appear only when the
    // rule is evaluated. The reported position is 1-based.
    try {
      expr::parse(text);
    } catch (const expr::SyntaxError& e) {
      ErrorDescription d;
      d.genCode = gencode::kSyntax;
      d.subsystem = "EXPR";
      d.description = std::string("Syntax error in the condition \"") + k.key + "\" at position " +
                      std::to_string(e.pos + 1) + " of expression \"" + text + "\": " + e.what;
      d.operation = "COMPILE";
      rt.fail(d);
    }
  }
}

void registerWeighingFunctions(Runtime& rt) {
  // VAR_EQ(n) for n from 1 to 4 copies CODE and NAME of the record under CARTYPE, COMPANY, PRODUCT
  // or SUBCON into the form's code and name variables, and always returns nil. Fractions truncate,
  // so 2.7 selects COMPANY; other n, or fields that are not text, change nothing.
  rt.functions().add("VAR_EQ", [](Runtime& rt, std::span<const Value> a) {
    double n = expr::numArg(rt, "VAR_EQ", a, 0);
    static constexpr struct {
      const char* alias;
      const char* code;
      const char* name;
    } kTargets[] = {{"CARTYPE", "CSAY02", "CSAY11"},
                    {"COMPANY", "CSAY04", "CSAY12"},
                    {"PRODUCT", "CSAY06", "CSAY13"},
                    {"SUBCON", "CSAY07", "CSAY14"}};
    if (n >= 1 && n <= 4) {
      const auto& t = kTargets[static_cast<int>(n) - 1];
      Value code = aliasField(rt, t.alias, "CODE");
      Value name = aliasField(rt, t.alias, "NAME");
      if (code.isText()) rt.vars().set(t.code, code);
      if (name.isText()) rt.vars().set(t.name, name);
    }
    return Value();
  });
}

}  // namespace kelvo::weighing
