/*
 * Builds the one-line respond text from a saved record: a step-specific prefix with one or two
 * tickets, then the truck, date, time and weight.
 */
#include "devices/respond_message.h"

#include "core/text.h"
#include "core/value.h"

namespace kelvo {

std::string respondText(RespondStep step, const RespondRecord& r) {
  std::string out;
  switch (step) {
    case RespondStep::WeighIn: out = "Truck In," + r.ticket1; break;
    case RespondStep::WeighOut: out = "Truck Out," + r.ticket1 + "," + r.ticket2; break;
    case RespondStep::OnePass: out = "Truck In&Out," + r.ticket1 + "," + r.ticket2; break;
  }
  // Blanks around the truck number are dropped, while the tickets keep their stored width.
  out += ",Truck No." + std::string(trimBlanks(r.truck));
  out += ",date:" + r.date.display();
  out += ",Time:" + r.time;
  out += "," + formatNumber(r.weight, r.weightWidth, 0) + "Kg.";
  return out;
}

}  // namespace kelvo
