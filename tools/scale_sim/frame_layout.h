// How the simulated indicator lays out its frames: start character, header, weight field,
// sign and what follows the frame. Pure formatting, so the tests and benchmarks build the
// very bytes the simulator sends.
#pragma once

#include <string>

namespace kelvo::sim {

struct FrameLayout {
  int startChar = 2;              // STX
  int headerLength = 5;           // characters before the weight field, start included
  int weightWidth = 5;
  std::string headerText = "ST,G";  // fills the header after the start character
  // Sign: 0 a "-" inside the weight field; 1 bit value 2 of the status character; 2 a "<"
  // in position 5; 3 the status character's bit at signBit (1 = 128 ... 8 = 1).
  int signMode = 0;
  int statusPos = 3;  // position of the status character, start = 1
  int signBit = 7;
  std::string trailer = "\r\n";  // sent after each frame

  // One complete frame and its trailer for `weight` kilograms.
  std::string frame(long weight) const;
  // The weight field alone (right-aligned, zero-padded).
  std::string weightField(long weight) const;
  // Why this layout cannot be sent, or empty.
  std::string check() const;
};

}  // namespace kelvo::sim
