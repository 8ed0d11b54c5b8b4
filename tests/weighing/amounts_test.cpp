// The amounts of a weighing from its inputs: a table of cases with the figures a person
// works out by hand, and the same from a stored WData record.
#include "weighing/amounts.h"

#include <gtest/gtest.h>

#include "storage/table_defs.h"
#include "tests/weighing/weighing_fixture.h"

namespace kelvo::weighing {
namespace {

// One row of the table holds the inputs, the decimals for amount, unit and VAT, and the expected
// net, unit, qty, amount, total, amvat and gtotal, in that order.
struct Case {
  const char* name;
  AmountInputs in;
  AmountDecimals dec;
  Amounts want;
};

// The last three arguments are adjustments to weight, quantity and money, and they are zero when
// left out. The row named for them shows their effect: a weight of 8000 less 100 gives 7900 units,
// plus 5 gives 7905, times 0.5 gives 3952.50, and plus 20 gives a total of 3972.50.
AmountInputs inputs(double w1, double w2, bool out, char basis, char vat, double price, double rate, double vatRate,
                    double adjW1 = 0, double adjW2 = 0, double adjM = 0) {
  return {w1, w2, out, basis, vat, price, rate, vatRate, adjW1, adjW2, adjM};
}

// First row traced: net is 14520 − 5230 = 9290. At rate 1000 that is 9.29 units, rounded to 9 with
// no unit decimals, and 9 × 120 = 1080.00. VAT on top at 7% is 75.60, so the grand total is
// 1155.60. With VAT contained (N), the 1080 already includes it: 1080 / 1.07 = 1009.35, leaving
// VAT of 70.65.
const Case kCases[] = {
    {"per ton, VAT on top, units without decimals", inputs(14520, 5230, true, '2', 'Y', 120, 1000, 7), {2, 0, 2},
     {9290, 9, 9, 1080.00, 1080.00, 75.60, 1155.60}},
    {"per ton, VAT on top, three unit decimals", inputs(14520, 5230, true, '2', 'Y', 120, 1000, 7), {2, 3, 2},
     {9290, 9.29, 9.29, 1114.80, 1114.80, 78.04, 1192.84}},
    {"per ton, VAT contained", inputs(14520, 5230, true, '2', 'N', 120, 1000, 7), {2, 0, 2},
     {9290, 9, 9, 1080.00, 1009.35, 70.65, 1080.00}},
    {"weights in either order", inputs(5230, 14520, true, '2', 'Y', 120, 1000, 7), {2, 0, 2},
     {9290, 9, 9, 1080.00, 1080.00, 75.60, 1155.60}},
    {"per trip takes the price itself", inputs(14520, 5230, true, '4', 'Y', 500, 1, 0), {2, 0, 2},
     {9290, 9290, 9290, 500, 500, 0, 500}},
    {"per trip at weigh-in, net 0", inputs(14520, 0, false, '4', 'Y', 500, 1, 7), {2, 0, 2},
     {0, 0, 0, 500, 500, 35, 535}},
    {"basis 0: no amount, quantities still shown", inputs(14520, 5230, true, '0', 'Y', 120, 1, 7), {2, 0, 2},
     {9290, 9290, 9290, 0, 0, 0, 0}},
    {"blank basis: quantity times price", inputs(1000, 400, true, ' ', 'Y', 2.5, 1, 0), {2, 0, 2},
     {600, 600, 600, 1500, 1500, 0, 1500}},
    {"rate 0: units are net plus adjustment, not rounded", inputs(1000, 400, true, '3', 'Y', 2, 0, 0, 0.4), {2, 0, 2},
     {600, 600.4, 600.4, 1200.80, 1200.80, 0, 1200.80}},
    {"per unit with the product's rate", inputs(2000, 500, true, '3', 'Y', 10, 1.5, 0), {2, 2, 2},
     {1500, 1000, 1000, 10000, 10000, 0, 10000}},
    {"adjustments: weight, quantity, money", inputs(10000, 2000, true, '1', 'Y', 0.5, 1, 10, -100, 5, 20), {2, 0, 2},
     {8000, 7900, 7905, 3952.50, 3972.50, 397.25, 4369.75}},
    {"weigh-in shows amounts of a zero quantity", inputs(14520, 0, false, '1', 'Y', 2, 1, 7, 0, 0, 10), {2, 0, 2},
     {0, 0, 0, 0, 10, 0.70, 10.70}},
    {"VAT case N with rate 0 adds nothing on top", inputs(1000, 0, true, '1', 'N', 1, 1, 0), {2, 0, 2},
     {1000, 1000, 1000, 1000, 1000, 0, 1000}},
    {"half a unit rounds away from zero", inputs(2500, 0, true, '2', 'Y', 1, 1000, 0), {2, 0, 2},
     {2500, 3, 3, 3, 3, 0, 3}},
    {"half a cent on the amount rounds up", inputs(1005, 0, true, '1', 'Y', 0.001, 1, 0), {2, 0, 2},
     {1005, 1005, 1005, 1.01, 1.01, 0, 1.01}},
    {"negative money adjustment rounds half away from zero", inputs(0, 0, true, '4', 'Y', 0, 1, 10, 0, 0, -0.05),
     {2, 0, 2}, {0, 0, 0, 0, -0.05, -0.01, -0.06}},
    {"units rounded, then a typed quarter unit: amount from 13.25", inputs(18000, 5000, true, '3', 'Y', 560, 1000, 0, 0, 0.25),
     {2, 0, 2}, {13000, 13, 13.25, 7420, 7420, 0, 7420}},
    {"units rounded, a quarter unit taken off", inputs(18000, 5000, true, '3', 'Y', 560, 1000, 0, 0, -0.25), {2, 0, 2},
     {13000, 13, 12.75, 7140, 7140, 0, 7140}},
    {"VAT decimals 0", inputs(14520, 5230, true, '2', 'N', 120, 1000, 7), {2, 0, 0},
     {9290, 9, 9, 1080, 1009, 71, 1080}},
};

// Net is compared exactly, while the other figures are decimal fractions that doubles hold only
// approximately, hence the 1e-9 margin.
TEST(Amounts, TableOfCases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Amounts a = computeAmounts(c.in, c.dec);
    EXPECT_DOUBLE_EQ(a.net, c.want.net);
    EXPECT_NEAR(a.unit, c.want.unit, 1e-9);
    EXPECT_NEAR(a.qty, c.want.qty, 1e-9);
    EXPECT_NEAR(a.amount, c.want.amount, 1e-9);
    EXPECT_NEAR(a.total, c.want.total, 1e-9);
    EXPECT_NEAR(a.amvat, c.want.amvat, 1e-9);
    EXPECT_NEAR(a.gtotal, c.want.gtotal, 1e-9);
  }
}

TEST(Amounts, DecimalsComeFromTheConfiguration) {
  test::TestWorkstation ws;
  EXPECT_EQ(amountDecimals(ws.rt).amount, 2);  // nothing configured: the defaults
  ws.rt.vars().setPublic("CAMTDEC", Value::number(3));
  ws.rt.vars().setPublic("CUNITDEC", Value::number(-1));
  ws.rt.vars().setPublic("CAMVATDEC", Value::text("1"));
  // A negative unit decimals setting comes back as 0, and the text value "1" is read as the number
  // 1.
  AmountDecimals d = amountDecimals(ws.rt);
  EXPECT_EQ(d.amount, 3);
  EXPECT_EQ(d.unit, 0);
  EXPECT_EQ(d.vat, 1);
}

TEST(Amounts, FromAStoredRecordAsTheReportsComputeThem) {
  test::TempDir dir;
  test::WeighingStation s(dir);
  createTable(s.rt(), *findTable("WData"), dir.prefix());
  ASSERT_TRUE(OPEN(s.rt(), dir.prefix(), "WData", "STAT+TRUCK", false, "WData", "WData", "WDATA"));
  WorkArea& a = s.areas().current();
  // Record 1 is stored with STAT 2 and record 2 with STAT 1, both with the same weights, factor
  // and prices.
  for (const char* stat : {"2", "1"}) {
    ASSERT_TRUE(ADD_REC(s.rt(), 0));
    a.setField("STAT", Value::text(stat));
    a.setField("W1", Value::number(14520));
    a.setField("W2", Value::number(5230));
    a.setField("FACTOR", Value::text("2"));
    a.setField("VATCASE", Value::text("Y"));
    a.setField("PRICE", Value::number(120));
    a.setField("RATE", Value::number(1000));
    a.setField("VAT_R", Value::number(7));
    a.commit();
    a.unlockAll();
  }
  // Three unit decimals make record 1 match the table's three-unit-decimals row, with a gtotal of
  // 1192.84.
  s.rt().vars().setPublic("CUNITDEC", Value::number(3));
  a.setOrder(0);
  a.goTo(1);
  Amounts done = recordAmounts(s.rt(), a);
  EXPECT_NEAR(done.gtotal, 1192.84, 1e-9);
  a.goTo(2);
  // Record 2 reports net 0 and gtotal 0 although its W2 is stored, so its STAT alone keeps the
  // second weight out of the amounts.
  Amounts pending = recordAmounts(s.rt(), a);
  EXPECT_EQ(pending.net, 0);
  EXPECT_EQ(pending.gtotal, 0);
}

}  // namespace
}  // namespace kelvo::weighing
