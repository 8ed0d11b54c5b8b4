// The one-line respond message an indicator's port gets after a weighing has been saved
// (when "Respond" is "Y"): which weighing it was, the truck, when, and the weight. The
// weighing entry builds it from the saved record and sends it with sendRespondMessage.
#pragma once

#include <string>

#include "core/date.h"

namespace kelvo {

enum class RespondStep { WeighIn, WeighOut, OnePass };

struct RespondRecord {
  std::string ticket1;  // in its full stored width
  std::string ticket2;
  std::string truck;    // surrounding blanks are dropped
  Date date;            // of the weighing the message is about
  std::string time;     // as stored, hh:mm:ss
  double weight = 0;
  int weightWidth = 10;  // width of the weight field in the weighing table
};

// "Truck In,<ticket>,Truck No.<truck>,date:<dd/mm/yyyy>,Time:<time>,<weight>Kg." for a
// weigh-in; "Truck Out," (or "Truck In&Out," for a one-pass weighing) with both tickets for
// the others. The weight is right-aligned in its field width without separators.
std::string respondText(RespondStep step, const RespondRecord& r);

}  // namespace kelvo
