// The weighing window's amounts and the site's condition rules, working on the window's
// published variables (CSAY01..CSAY36, NET..GTOTAL, CVAR1..CVAR5, CSSAY1/CSSAY2, NSTEP) and
// on the code tables where the form's look-ups left them. The rules are expression texts
// from the section "Condition" of the configuration (CPVAR1..5, CCOND1..12, CCONDV, CPRICE).
//
// Each operation only sets variables; the window redraws from them afterwards. A rule that
// does not compile or yields the wrong type goes to the error handler.
#pragma once

#include <string>
#include <string_view>

namespace kelvo {
class Runtime;
}

namespace kelvo::weighing {

// The price and rate captions of a basis ("ราคา/ตัน", "กก./ตัน"...), code page 874; `unit`
// is the unit name of "Assign" for basis "3".
std::string priceCaption(char basis, std::string_view unit);
std::string rateCaption(char basis, std::string_view unit);

// Amounts: the price rule during an entry, then NET..GTOTAL and their display variables.
bool computeAmounts(Runtime& rt);
// Price basis: captions, and price and rate from the product where the basis says so.
bool applyPriceBasis(Runtime& rt);
// The basis CSAY03 becomes the FACTOR of the weighing type on which Cartype stands.
bool basisFromWeighingType(Runtime& rt);
// Condition values CVAR1..CVAR5 from "Value1".."Value5", in order.
void loadConditionValues(Runtime& rt);
// Condition rules at `level` 0..6: values, remark rules, adjustment rules, amounts.
bool applyConditionRules(Runtime& rt, int level);
// The condition check at save for entry step `step`: true to go on with the save.
bool checkBeforeSave(Runtime& rt, int step);

// Compiles every non-empty expression of the section "Condition" and hands the first that
// does not compile to the error handler, naming its key. The window runs it when it opens,
// so a bad rule stops nobody in the middle of a save.
void checkConditionRules(Runtime& rt);

// Registers VAR_EQ(n) for expressions: copies CODE and NAME of the entry on which Cartype
// (1), Company (2), Product (3) or Subcon (4) stands into the form's code and name variables.
void registerWeighingFunctions(Runtime& rt);

}  // namespace kelvo::weighing
