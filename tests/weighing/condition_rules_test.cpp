// The window's amounts and the site's condition rules on the published form variables:
// the price basis, the levels of the rules with the "Valid" shield, the check at save, the
// compile check when the window opens, and VAR_EQ.
#include "weighing/condition_rules.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "core/cp874.h"
#include "core/text.h"
#include "core/variables.h"
#include "weighing/form_variables.h"
#include "tests/weighing/weighing_fixture.h"

namespace kelvo::weighing {
namespace {

using test::TempDir;
using test::WeighingStation;

// Fixture shared by every test below: a weighing station in a temporary directory, the window's
// variables published into a scope over the station's variables, and the weighing functions
// registered. Every rule variable starts empty except CCOND11 "0", CCOND12 "24", CCONDV
// "123456789" and CUNIT "sqm", so each test sets only the rules it exercises.
struct Form {
  TempDir dir;
  WeighingStation s{dir};
  // Declared after the station because it is built over the station's variables, and held by
  // pointer so the destructor can drop it first.
  std::unique_ptr<VariableScope> scope;
  Form() {
    scope = std::make_unique<VariableScope>(s.rt().vars());
    publishWindowVariables(s.rt(), *scope);
    registerWeighingFunctions(s.rt());
    Variables& v = s.rt().vars();
    for (const char* k : {"CPVAR1", "CPVAR2", "CPVAR3", "CPVAR4", "CPVAR5", "CCOND1", "CCOND2", "CCOND3", "CCOND4",
                          "CCOND5", "CCOND6", "CCOND7", "CCOND8", "CCOND9", "CCOND10", "CPRICE"})
      v.setPublic(k, Value::text(""));
    v.setPublic("CCOND11", Value::text("0"));
    v.setPublic("CCOND12", Value::text("24"));
    v.setPublic("CCONDV", Value::text("123456789"));
    v.setPublic("CUNIT", Value::text("sqm"));
    set("CSAY17", 1);
  }
  ~Form() { scope.reset(); }
  Variables& vars() { return s.rt().vars(); }
  // A form field goes through formNumber with its description, so the stored value carries that
  // field's shape, such as the decimals checked at the end of the first test; any other name gets
  // a plain number.
  void set(const char* name, double n) {
    const FormField* ff = formField(name);
    vars().set(name, ff ? formNumber(*ff, n) : Value::number(n));
  }
  void setText(const char* name, const std::string& t) { vars().set(name, Value::text(t)); }
  double n(const char* name) { return vars().number(name); }
  std::string t(const char* name) { return vars().text(name); }
};

// Weights of 14520 in and 5230 out give a net of 9290 at the computing steps. With CSAY17 at 1000
// that is 9.29 units, rounded to 9; 9 × 120 = 1080, and 7 percent of it (CSAY18) is 75.60, so
// GTOTAL is 1155.60. NET and CSAY27 must agree, and so must GTOTAL and CSAY36.
TEST(ConditionRules, AmountsFillTheDisplayVariablesByStep) {
  Form f;
  f.set("CSAY22", 14520);
  f.set("CSAY26", 5230);
  f.setText("CSAY03", "2");
  f.setText("CSAY05", "Y");
  f.set("CSAY16", 120);
  f.set("CSAY17", 1000);
  f.set("CSAY18", 7);
  struct {
    int step;
    double net, gtotal;
  } cases[] = {{2, 9290, 1155.60}, {4, 9290, 1155.60}, {1, 0, 0}, {3, 0, 0}, {0, 0, 0}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.step);
    f.set("NSTEP", c.step);
    computeAmounts(f.s.rt());
    EXPECT_EQ(f.n("NET"), c.net);
    EXPECT_EQ(f.n("CSAY27"), c.net);
    EXPECT_NEAR(f.n("GTOTAL"), c.gtotal, 1e-9);
    EXPECT_NEAR(f.n("CSAY36"), c.gtotal, 1e-9);
  }
  // The last case was step 0, so the VAT is 0, yet it still shows with two decimals.
  EXPECT_EQ(shownText(f.vars().get("CSAY35")), "0.00");  // the VAT decimals travel with the value
}

// The price rule in CPRICE is evaluated only when NSTEP is not 0. Its result replaces CSAY16,
// rounded to four decimals, so 10/3 gives 3.3333.
TEST(ConditionRules, PriceRuleRunsOnlyDuringAnEntryAndIsRoundedToTheStoredDecimals) {
  Form f;
  f.setText("CPRICE", "10/3");
  f.setText("CSAY03", " ");
  f.set("CSAY16", 5);
  f.set("NSTEP", 0);
  computeAmounts(f.s.rt());
  EXPECT_EQ(f.n("CSAY16"), 5);  // browsing shows the stored price
  f.set("NSTEP", 1);
  computeAmounts(f.s.rt());
  EXPECT_EQ(f.n("CSAY16"), 3.3333);
  // A price rule that yields text raises a RuntimeError instead of being stored.
  f.setText("CPRICE", "'ten'");
  EXPECT_THROW(computeAmounts(f.s.rt()), RuntimeError);
}

// CPVAR1 to CPVAR5 fill CVAR1 to CVAR5 in number order, so CPVAR2 sees the 4 already in CVAR1 and
// gives 40. An empty rule resets its variable to 0 even when it held 99, and a text result is kept
// as text.
TEST(ConditionRules, ValuesAreEvaluatedInOrder) {
  Form f;
  f.setText("CPVAR1", "4");
  f.setText("CPVAR2", "CVAR1*10");
  f.setText("CPVAR4", "'x'");
  f.set("CVAR3", 99);
  loadConditionValues(f.s.rt());
  EXPECT_EQ(f.n("CVAR1"), 4);
  EXPECT_EQ(f.n("CVAR2"), 40);
  EXPECT_EQ(f.n("CVAR3"), 0);  // no rule: back to 0
  EXPECT_EQ(f.t("CVAR4"), "x");
}

// CCOND1 writes CSAY08. Each case uses a fresh Form with the given CCONDV. Without the 1, the rule
// overwrites the hand-typed remark at every level tried; with the 1, only at level 0. The result
// is padded to 20 characters: 13 of text and 7 blanks.
TEST(ConditionRules, RemarkRulesAndTheValidShield) {
  struct Case {
    const char* valid;
    int level;
    bool overwritten;
  } cases[] = {
      {"23456789", 0, true}, {"23456789", 1, true}, {"23456789", 3, true}, {"23456789", 6, true},
      {"123456789", 0, true}, {"123456789", 1, false}, {"123456789", 2, false}, {"123456789", 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.valid) + " level " + std::to_string(c.level));
    Form f;
    f.vars().setPublic("CCONDV", Value::text(c.valid));
    // The rule is read only when it is applied, so a CSAY01 set after it still feeds it.
    f.setText("CCOND1", "'ROUTE '+CSAY01");
    f.setText("CSAY01", "70-1234");
    f.setText("CSAY08", "typed by hand");
    applyConditionRules(f.s.rt(), c.level);
    EXPECT_EQ(f.t("CSAY08"), c.overwritten ? "ROUTE 70-1234       " : "typed by hand");
  }
  // CCOND2 writes CSAY09, whose 20-character width cuts the 30 characters down.
  Form f;
  f.setText("CCOND2", "REPLICATE('x', 30)");
  applyConditionRules(f.s.rt(), 0);
  EXPECT_EQ(f.t("CSAY09"), std::string(20, 'x'));  // cut to the REMARK2 width
  f.setText("CCOND2", "12");
  EXPECT_THROW(applyConditionRules(f.s.rt(), 0), RuntimeError);  // a remark rule must give text
}

// CCOND4, CCOND5 and CCOND6 write CSAY28, CSAY30 and CSAY33, and they apply at levels up to 3, 4
// and 5. Above its level, a rule leaves the 1, 2 or 3 set beforehand. Results are rounded to four
// decimals when stored.
TEST(ConditionRules, AdjustmentRulesBelowTheirLevelAreRoundedWhenAssigned) {
  struct Case {
    int level;
    bool w1, w2, m;
  } cases[] = {{0, true, true, true}, {3, true, true, true}, {4, false, true, true}, {5, false, false, true},
               {6, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Form f;
    f.set("NSTEP", 2);
    f.set("CSAY22", 10000);
    f.set("CSAY26", 3000);
    f.setText("CSAY03", "1");
    f.set("CSAY16", 1);
    f.setText("CCOND4", "-NET/300");      // -23.33333...
    f.setText("CCOND5", "1/8");           // 0.125
    f.setText("CCOND6", "AMOUNT*0.00001");  // computed after the other two
    f.set("CSAY28", 1);
    f.set("CSAY30", 2);
    f.set("CSAY33", 3);
    applyConditionRules(f.s.rt(), c.level);
    EXPECT_EQ(f.n("CSAY28"), c.w1 ? -23.3333 : 1);
    EXPECT_EQ(f.n("CSAY30"), c.w2 ? 0.125 : 2);
    if (c.m) {
      // A net of 7000 less 23.3333 is 6976.6667 kg, or 6977 units at rate 1; adding CSAY30's 0.125
      // gives 6977.125. The amount rounded to cents is 6977.13, and 0.00001 of it rounds to
      // 0.0698.
      double qty = (c.w1 ? 7000 - 23 : 7001) + (c.w2 ? 0.125 : 2);  // units rounded to 0 decimals
      EXPECT_EQ(f.n("CSAY33"), roundHalfAway(roundHalfAway(qty, 2) * 0.00001, 4));
    } else {
      EXPECT_EQ(f.n("CSAY33"), 3);
    }
    // After the rules the amounts are worked again, so the total includes whatever money
    // adjustment the case left.
    EXPECT_NEAR(f.n("GTOTAL"), f.n("AMOUNT") + f.n("CSAY33") + f.n("AMVAT"), 1e-9);  // amounts follow
  }
}

// A rounded figure plus a typed adjustment keeps the adjustment's decimals where the window
// shows it and where a ticket script prints it: 13 units and 0.25 are 13.25 units, and the
// amount is worked out from 13.25.
TEST(ConditionRules, ASumShowsTheDecimalsOfItsAdjustment) {
  // A net of 18000 − 5000 = 13000 kg over a rate of 1000 is 13 units; at 560 that is 7280.00, and
  // 13.25 units give 7420.00. CSAY30 is added to the units and CSAY33 only to the total, so 0.125
  // makes the total 7280.125 while the amount stays 7280.00.
  struct Case {
    const char* what;
    int unitDec;
    double adjQty, adjMoney;
    const char *qty, *amount, *total;
  } cases[] = {
      {"units rounded, quarter added", 0, 0.25, 0, "13.25", "7420.00", "7420.00"},
      {"units rounded, quarter taken off", 0, -0.25, 0, "12.75", "7140.00", "7140.00"},
      {"a half taken off shows one decimal", 0, -1.5, 0, "11.5", "6440.00", "6440.00"},
      {"a whole adjustment adds no decimals", 0, 2, 0, "15", "8400.00", "8400.00"},
      {"the units' own decimals stay", 2, 0.5, 0, "13.50", "7560.00", "7560.00"},
      {"money adjustment with three decimals", 0, 0, 0.125, "13", "7280.00", "7280.125"},
      {"money adjustment taken off", 0, 0, -0.125, "13", "7280.00", "7279.875"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Form f;
    // CUNITDEC sets the decimals the units are rounded to and shown with: at 2, 13 + 0.5 shows as
    // 13.50.
    f.vars().setPublic("CUNITDEC", Value::number(c.unitDec));
    f.set("NSTEP", 2);
    f.set("CSAY22", 18000);
    f.set("CSAY26", 5000);
    f.setText("CSAY03", "3");
    f.setText("CSAY05", "Y");
    f.set("CSAY16", 560);
    f.set("CSAY17", 1000);
    f.set("CSAY30", c.adjQty);
    f.set("CSAY33", c.adjMoney);
    computeAmounts(f.s.rt());
    // CSAY31 shows the units, CSAY32 the amount, and both CSAY34 and CSAY36 the total.
    EXPECT_EQ(shownText(*f.vars().find("CSAY31")), c.qty);
    EXPECT_EQ(shownText(*f.vars().find("CSAY32")), c.amount);
    EXPECT_EQ(shownText(*f.vars().find("CSAY34")), c.total);
    EXPECT_EQ(shownText(*f.vars().find("CSAY36")), c.total);
    // What a ticket line "STR(QTY)" and "STR(TOTAL)" print.
    EXPECT_EQ(trimBlanks(f.s.rt().eval("STR(QTY)").asText()), c.qty);
    EXPECT_EQ(trimBlanks(f.s.rt().eval("STR(TOTAL)").asText()), c.total);
  }
}

// One SAND product carries a price for each basis and a RATE of 2.5. The basis in CSAY03 picks the
// price column and the rate: 1 takes PRICE_K at rate 1, 2 takes PRICE_T at 1000, 3 takes PRICE_Q
// at the product's RATE, and 4 takes PRICE_C at 1; 0 and blank give price 0 at rate 1. The
// captions in CSSAY1 and CSSAY2 follow the basis, and for basis 3 they name the unit from CUNIT.
TEST(ConditionRules, BasisTakesPriceAndRateFromTheProduct) {
  Form f;
  createTable(f.s.rt(), *findTable("Product"), f.dir.prefix());
  ASSERT_TRUE(OPEN(f.s.rt(), f.dir.prefix(), "Product", "CODE", false, "Product", "Product", "PRODUCT"));
  WorkArea& p = f.s.areas().current();
  ASSERT_TRUE(ADD_REC(f.s.rt(), 0));
  p.setField("CODE", Value::text("SAND"));
  const double prices[] = {1.5, 120, 45, 800};
  const char* columns[] = {"PRICE_K", "PRICE_T", "PRICE_Q", "PRICE_C"};
  for (int i = 0; i < 4; ++i) p.setField(columns[i], Value::number(prices[i]));
  p.setField("RATE", Value::number(2.5));
  p.commit();
  p.unlockAll();
  // The product code is padded to ten characters.
  f.setText("CSAY06", "SAND      ");
  struct {
    const char* basis;
    double price, rate;
    const char* priceCaption;
    const char* rateCaption;
  } cases[] = {{"1", 1.5, 1, "ราคา/กก.", "กก./กก."},   {"2", 120, 1000, "ราคา/ตัน", "กก./ตัน"},
               {"3", 45, 2.5, "ราคา/sqm", "กก./sqm"},   {"4", 800, 1, "ราคา/เที่ยว", "กก./กก."},
               {"0", 0, 1, "ราคา", "กก./กก."},          {" ", 0, 1, "ราคา", "กก./กก."}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.basis);
    f.setText("CSAY03", c.basis);
    // Cleared before each case, so any nonzero price must come from the product.
    f.set("CSAY16", 0);
    applyPriceBasis(f.s.rt());
    EXPECT_EQ(f.n("CSAY16"), c.price);
    EXPECT_EQ(f.n("CSAY17"), c.rate);
    EXPECT_EQ(f.t("CSSAY1"), tis(c.priceCaption));
    EXPECT_EQ(f.t("CSSAY2"), tis(c.rateCaption));
  }
  // A new entry (WData at its end, product differs) always takes the product's price; a
  // stored transaction of the same product keeps a price that is not 0.
  createTable(f.s.rt(), *findTable("WData"), f.dir.prefix());
  // One stored WData record with PRODUCT SAND; with it open, a nonzero price already on the window
  // for the same product is left alone.
  ASSERT_TRUE(OPEN(f.s.rt(), f.dir.prefix(), "WData", "STAT+TRUCK", false, "WData", "WData", "WDATA"));
  WorkArea& w = f.s.areas().current();
  ASSERT_TRUE(ADD_REC(f.s.rt(), 0));
  w.setField("PRODUCT", Value::text("SAND"));
  w.commit();
  w.unlockAll();
  f.setText("CSAY03", "2");
  f.set("CSAY16", 99);
  applyPriceBasis(f.s.rt());
  EXPECT_EQ(f.n("CSAY16"), 99);
  f.setText("CSAY06", "ROCK      ");
  applyPriceBasis(f.s.rt());
  // 120 is the PRICE_T figure stored for SAND above.
  EXPECT_EQ(f.n("CSAY16"), 120);  // another product than the stored one: its price
}

// CCOND7 is the value tested, CCOND8 and CCOND9 are the inclusive bounds, and CCOND10 is the
// message. CCOND12 lists the steps that are checked. CCOND11 sets the outcome: "2" refuses an
// out-of-range save with an information message, "1" asks and follows the answer, and "0" or "X"
// only informs and lets the save go on. A net of exactly 1000 passes.
TEST(ConditionRules, CheckAtSaveByLockAndStep) {
  struct Case {
    const char* lock;
    const char* steps;
    int step;
    double net;
    std::optional<bool> answer;
    bool result;
    const char* shown;  // "", "info", "yesno"
  } cases[] = {
      {"2", "24", 2, 500, {}, false, "info"},     {"2", "24", 1, 500, {}, true, ""},
      {"2", "24", 2, 1000, {}, true, ""},         {"2", "24", 4, 60001, {}, false, "info"},
      {"0", "24", 2, 500, {}, true, "info"},      {"1", "24", 2, 500, true, true, "yesno"},
      {"1", "24", 2, 500, false, false, "yesno"}, {"2", "234", 3, 500, {}, false, "info"},
      {"X", "24", 2, 500, {}, true, "info"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lock) + "/" + c.steps + "/" + std::to_string(c.step));
    Form f;
    f.setText("CCOND7", "NET");
    f.setText("CCOND8", "1000");
    f.setText("CCOND9", "60000");
    f.setText("CCOND10", "'net weight out of range'");
    f.vars().setPublic("CCOND11", Value::text(c.lock));
    f.vars().setPublic("CCOND12", Value::text(c.steps));
    f.set("NET", c.net);
    // Queued for the scripted yes/no message; its answer becomes the result.
    if (c.answer) f.s.ws.messages.answers.push_back(*c.answer);
    EXPECT_EQ(checkBeforeSave(f.s.rt(), c.step), c.result);
    if (*c.shown) {
      ASSERT_EQ(f.s.ws.messages.shown.size(), 1u);
      EXPECT_EQ(f.s.ws.messages.shown[0].kind, c.shown);
      EXPECT_EQ(f.s.ws.messages.shown[0].text, "net weight out of range");
      EXPECT_EQ(f.s.ws.messages.shown[0].title, tis("  ส่วนกำหนดเงื่อนไขการบันทึก"));
    } else {
      EXPECT_TRUE(f.s.ws.messages.shown.empty());
    }
  }
  // With no message in CCOND10 the rule is not checked, so a save at step 2 passes.
  Form f;  // one of the four empty: no check
  f.setText("CCOND7", "NET");
  f.setText("CCOND8", "1000");
  f.setText("CCOND9", "60000");
  EXPECT_TRUE(checkBeforeSave(f.s.rt(), 2));
}

// CCOND1 compiles, so the first call passes. The dangling operator in CCOND5 then makes the check
// fail with a syntax error that names the rule by its caption "Adj.Q.".
TEST(ConditionRules, ABadRuleIsReportedByItsKeyBeforeAnyEntry) {
  Form f;
  f.setText("CCOND1", "'fine'");
  checkConditionRules(f.s.rt());
  f.setText("CCOND5", "NET *");
  try {
    checkConditionRules(f.s.rt());
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_NE(e.description().description.find("\"Adj.Q.\""), std::string::npos) << e.description().description;
    EXPECT_EQ(e.description().genCode, gencode::kSyntax);
  }
}

// VAR_EQ(2) copies the current Company record's CODE into CSAY04, padded to ten characters, and
// its NAME into CSAY12.
TEST(ConditionRules, VarEqCopiesTheCodeTablesEntry) {
  Form f;
  createTable(f.s.rt(), *findTable("Company"), f.dir.prefix());
  ASSERT_TRUE(OPEN(f.s.rt(), f.dir.prefix(), "Company", "CODE", false, "Company", "Company", "COMPANY"));
  WorkArea& c = f.s.areas().current();
  ASSERT_TRUE(ADD_REC(f.s.rt(), 0));
  c.setField("CODE", Value::text("C01"));
  c.setField("NAME", Value::text("Sand and Stone"));
  c.commit();
  c.unlockAll();
  f.s.rt().eval("VAR_EQ(2)");
  EXPECT_EQ(f.t("CSAY04"), "C01       ");
  EXPECT_EQ(std::string(rtrimBlanks(f.t("CSAY12"))), "Sand and Stone");
  f.s.rt().eval("VAR_EQ(1)");  // Cartype is not open: nothing changes
  // CSAY02 still holds ten blanks.
  EXPECT_EQ(f.t("CSAY02"), std::string(10, ' '));
}

}  // namespace
}  // namespace kelvo::weighing
