/*
 * Builds the frame a simulated scale indicator sends for a weight. The frame is a header of
 * headerLength characters, then the weight field of weightWidth characters, then the trailer. The
 * header holds the start character, headerText after it, and spaces to fill the rest. signMode
 * sets how a negative weight shows: 0 puts a minus in the field, 1 and 3 set a bit of the status
 * character at statusPos, and 2 puts "<" as the header's 5th character. check returns the first
 * rule a layout breaks, or an empty string.
 */
#include "tools/scale_sim/frame_layout.h"

#include <cstdlib>

namespace kelvo::sim {

// Example: with weight -42, weightWidth 6 and signMode 0, room is 5 and the field is "-00042". An
// overflowing 1234567 in width 5 keeps its low digits, "34567".
std::string FrameLayout::weightField(long weight) const {
  bool minusInField = weight < 0 && signMode == 0;
  std::string digits = std::to_string(std::labs(weight));
  std::size_t room = static_cast<std::size_t>(weightWidth) - (minusInField ? 1 : 0);
  if (digits.size() > room) digits = digits.substr(digits.size() - room);  // the indicator overflows
  std::string field = std::string(room - digits.size(), '0') + digits;
  return minusInField ? "-" + field : field;
}

std::string FrameLayout::frame(long weight) const {
  std::string header(static_cast<std::size_t>(headerLength), ' ');
  header[0] = static_cast<char>(startChar);
  for (std::size_t i = 1; i < header.size() && i - 1 < headerText.size(); ++i) header[i] = headerText[i - 1];
  bool negative = weight < 0;
  if ((signMode == 1 || signMode == 3) && statusPos >= 2 && statusPos <= headerLength) {
    int bit = signMode == 1 ? 7 : signBit;
    unsigned char status = '0';
    // Bits count from 1 at the high end of the byte. signMode 1 uses bit 7, so a negative weight
    // turns the status '0' into '2'.
    if (negative) status |= static_cast<unsigned char>(1u << (8 - bit));
    header[static_cast<std::size_t>(statusPos - 1)] = static_cast<char>(status);
  }
  if (signMode == 2 && headerLength >= 5) header[4] = negative ? '<' : ' ';
  return header + weightField(weight) + trailer;
}

std::string FrameLayout::check() const {
  if (startChar < 0 || startChar > 255) return "the start character must be a code 0-255";
  if (headerLength < 1) return "the header holds at least the start character";
  if (weightWidth < 1) return "the weight field needs at least one character";
  if ((signMode == 1 || signMode == 3) && (statusPos < 2 || statusPos > headerLength))
    return "the status character must lie in the header after the start character";
  if (signMode == 3 && (signBit < 1 || signBit > 8)) return "the sign bit is 1 to 8";
  if (signMode == 2 && headerLength < 5) return "a \"<\" sign needs a header of at least 5 characters";
  return {};
}

}  // namespace kelvo::sim
