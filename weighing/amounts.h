// The seven amounts of a weighing (net weight, units, quantity, amount, total, VAT amount,
// grand total) from its stored inputs. The weighing window, the tickets and the reports all
// call computeAmounts, with the form's values or with a WData record's fields, so a
// transaction shows, prints and reports the same figures. Nothing here is stored: a change
// of the decimal settings changes the amounts of completed transactions too.
//
// Arithmetic is in double precision; only the units, the amount and the VAT amount are
// rounded, half away from zero on the decimal value (core's roundHalfAway).
#pragma once

#include <string_view>

namespace kelvo {
class Runtime;
class WorkArea;
}  // namespace kelvo

namespace kelvo::weighing {

// Decimals of the section "Condition": "AmtDec", "UnitDec", "AmVatDec".
struct AmountDecimals {
  int amount = 2;
  int unit = 0;
  int vat = 2;
};

struct AmountInputs {
  double w1 = 0;         // first weight (W1, CSAY22)
  double w2 = 0;         // second weight (W2, CSAY26)
  // True when the weights make a net weight: a completed transaction, a weigh-out or a
  // single weighing. A weigh-in (or the edit of a pending one) has net weight 0.
  bool weighedOut = true;
  char basis = ' ';      // price basis FACTOR (CSAY03): '0'..'4', anything else = none
  char vatCase = 'Y';    // VATCASE (CSAY05): 'Y' VAT on top, otherwise VAT contained
  double price = 0;      // PRICE (CSAY16)
  double rate = 1;       // RATE (CSAY17), kilograms per charging unit
  double vatRate = 0;    // VAT_R (CSAY18), percent
  double adjW1 = 0;      // weight adjustment ADJ_W1 (CSAY28)
  double adjW2 = 0;      // quantity adjustment ADJ_W2 (CSAY30)
  double adjM = 0;       // money adjustment ADJ_M (CSAY33)
};

// The decimals each amount is shown, stored and printed with. A rounded figure carries the
// decimals it was rounded to; a sum of a rounded figure and a typed, unrounded adjustment
// carries the decimals of both (13 units and an adjustment of 0.25 are 13.25, not 13), so
// that what is shown is what was computed with.
struct AmountPlaces {
  int net = 0;
  int unit = 0;
  int qty = 0;
  int amount = 2;
  int total = 2;
  int amvat = 2;
  int gtotal = 2;
};

// NET, UNIT, QTY, AMOUNT, TOTAL, AMVAT, GTOTAL.
struct Amounts {
  double net = 0;
  double unit = 0;
  double qty = 0;
  double amount = 0;
  double total = 0;
  double amvat = 0;
  double gtotal = 0;
  AmountPlaces places;
};

// The decimals a number needs to be shown whole, at most the 4 of the stored adjustments
// and prices (0.25 needs 2, -1.5 needs 1, 13 needs none).
int significantDecimals(double v);

Amounts computeAmounts(const AmountInputs& in, const AmountDecimals& dec);

// The decimals as the workstation's configuration holds them (CAMTDEC, CUNITDEC, CAMVATDEC),
// negative or missing values read as 0.
AmountDecimals amountDecimals(Runtime& rt);

// The inputs of the WData record on which `wdata` stands: W1, W2, FACTOR, VATCASE, PRICE,
// RATE, VAT_R, ADJ_W1, ADJ_W2, ADJ_M; the net weight counts when STAT is "2" (the reports'
// rule for completed records; pass weighedOut = true to count it always).
AmountInputs recordAmountInputs(const WorkArea& wdata);
// computeAmounts of that record with the workstation's decimals.
Amounts recordAmounts(Runtime& rt, const WorkArea& wdata);

// The first byte of a one-character field's text (FACTOR, VATCASE), a blank when empty.
inline char flagOf(std::string_view text) { return text.empty() ? ' ' : text.front(); }

}  // namespace kelvo::weighing
