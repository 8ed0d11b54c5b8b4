/*
 * Turns a weighing's weights, price basis, rate, VAT settings and three adjustments into its seven
 * amounts and the decimals each is shown with. computeAmounts only calculates; amountDecimals
 * reads the workstation's decimal settings, recordAmountInputs reads a WData record, and
 * recordAmounts joins the two.
 */
#include "weighing/amounts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/runtime.h"
#include "core/value.h"
#include "storage/work_area.h"

namespace kelvo::weighing {

// Finds the fewest decimals that reproduce the value rounded to four: 0.25 rounds to 0 at no
// decimals and 0.3 at one, both different, then matches at two, giving 2. The tolerance grows with
// the value's size.
int significantDecimals(double v) {
  constexpr int kMost = 4;  // the decimals of the stored adjustments and prices
  double whole = roundHalfAway(v, kMost);
  for (int d = 0; d < kMost; ++d)
    if (std::fabs(roundHalfAway(v, d) - whole) < 1e-9 * std::max(1.0, std::fabs(whole))) return d;
  return kMost;
}

Amounts computeAmounts(const AmountInputs& in, const AmountDecimals& dec) {
  Amounts a;
  AmountPlaces& p = a.places;
  // A weigh-in has net 0, so the units and quantity come from the adjustments alone.
  a.net = in.weighedOut ? std::fabs(in.w1 - in.w2) : 0.0;
  // A rate of 0 (a product without one under basis "3") would divide by zero: the units are
  // then the adjusted net weight as it stands.
  if (in.rate != 0) {
    // Example: net 25,000 with a weight adjustment of -200 at rate 1,000 and no unit decimals
    // gives 24.8, rounded to 25 units.
    a.unit = roundHalfAway((a.net + in.adjW1) / in.rate, dec.unit);
    p.unit = dec.unit;
  } else {
    a.unit = a.net + in.adjW1;
    // Not rounded here, so the units carry the weight adjustment's own decimals.
    p.unit = significantDecimals(in.adjW1);
  }
  a.qty = a.unit + in.adjW2;  // not rounded again: the adjustment counts as typed
  p.qty = std::max(p.unit, significantDecimals(in.adjW2));
  p.amount = dec.amount;
  p.amvat = dec.vat;
  // Basis '4' takes the price as the whole amount, '0' charges nothing, and every other basis
  // prices the quantity.
  if (in.basis == '4')
    a.amount = in.price;
  else if (in.basis == '0')
    a.amount = 0;
  else
    a.amount = roundHalfAway(a.qty * in.price, dec.amount);
  // A zero VAT rate always takes this branch, giving VAT 0 and a grand total equal to the total.
  // Example: amount 1,000 at 7 percent gives VAT 70 and a grand total of 1,070.
  if (in.vatCase == 'Y' || in.vatRate == 0) {  // VAT added on top
    a.total = a.amount + in.adjM;
    a.amvat = roundHalfAway(a.total * in.vatRate / 100.0, dec.vat);
    a.gtotal = a.total + a.amvat;
    p.total = std::max(dec.amount, significantDecimals(in.adjM));
    p.gtotal = std::max(p.total, dec.vat);
  } else {  // VAT contained in the amount
    // Example: 1,070 at 7 percent contains 1,070 × 7 / 107 = 70 VAT, leaving a total of 1,000.
    a.gtotal = a.amount + in.adjM;
    double base = 100.0 + in.vatRate;  // a rate of -100 is nonsense; it contains no VAT
    a.amvat = base != 0 ? roundHalfAway(a.gtotal * in.vatRate / base, dec.vat) : 0.0;
    a.total = a.gtotal - a.amvat;
    p.gtotal = std::max(dec.amount, significantDecimals(in.adjM));
    p.total = std::max(p.gtotal, dec.vat);
  }
  return a;
}

namespace {

int decimalsOf(Runtime& rt, std::string_view name, int fallback) {
  const Value* v = rt.vars().find(name);
  if (!v) return fallback;
  double d = 0;
  if (v->isNumber())
    d = v->num();
  else if (v->isText())
    d = std::atof(v->asText().c_str());
  else
    return fallback;
  // Zero, negative and NaN settings read as 0 decimals, values above 15 are capped at 15, and
  // fractions are truncated; text that atof cannot read gives 0.
  if (!(d > 0)) return 0;
  return d > 15 ? 15 : static_cast<int>(d);
}

double num(const WorkArea& a, std::string_view name) {
  Value v = a.field(name);
  // A field that is not a number reads as 0.
  return v.isNumber() ? v.num() : 0.0;
}

char flag(const WorkArea& a, std::string_view name) {
  Value v = a.field(name);
  return v.isText() ? flagOf(v.asText()) : ' ';
}

}  // namespace

AmountDecimals amountDecimals(Runtime& rt) {
  return {decimalsOf(rt, "CAMTDEC", 2), decimalsOf(rt, "CUNITDEC", 0), decimalsOf(rt, "CAMVATDEC", 2)};
}

AmountInputs recordAmountInputs(const WorkArea& wdata) {
  AmountInputs in;
  in.w1 = num(wdata, "W1");
  in.w2 = num(wdata, "W2");
  // Only STAT "2" counts the net weight, so a record in any other state reports a net of 0.
  in.weighedOut = flag(wdata, "STAT") == '2';
  in.basis = flag(wdata, "FACTOR");
  in.vatCase = flag(wdata, "VATCASE");
  in.price = num(wdata, "PRICE");
  in.rate = num(wdata, "RATE");
  in.vatRate = num(wdata, "VAT_R");
  in.adjW1 = num(wdata, "ADJ_W1");
  in.adjW2 = num(wdata, "ADJ_W2");
  in.adjM = num(wdata, "ADJ_M");
  return in;
}

Amounts recordAmounts(Runtime& rt, const WorkArea& wdata) {
  return computeAmounts(recordAmountInputs(wdata), amountDecimals(rt));
}

}  // namespace kelvo::weighing
