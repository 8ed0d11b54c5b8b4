// The scripted weight profile of the simulated indicator: a list of steps, each lasting a
// number of frame intervals, that says per frame what goes on the line. Parsed from a
// text such as "hold:0:2;ramp:0:14520:3;noise:14520:5:2;hold:14520".
//
//   hold:W[:S]           W kilograms for S seconds (for ever when S is left out)
//   ramp:A:B:S           from A to B in even steps over S seconds
//   noise:W:N[:S]        W plus or minus up to N kilograms, drawn per frame
//   silence:S            nothing on the line (indicator switched off, cable out)
//   half:W[:S]           only the first half of each frame
//   ctl:W[:S]            frames whose weight field carries a CR (a layout mismatch)
//   garbage[:S]          random bytes without a start character
// A negative W is a negative weight. Seconds may have decimals.
#pragma once

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::sim {

struct Step {
  enum class Kind { Hold, Ramp, Noise, Silence, Half, Control, Garbage };
  Kind kind = Kind::Hold;
  long from = 0;
  long to = 0;     // ramp end; noise amplitude
  long frames = -1;  // how many intervals; -1 for ever
};

// What to put on the line at one frame interval.
struct Emit {
  enum class Kind { Frame, Half, Control, Garbage, Nothing };
  Kind kind = Kind::Frame;
  long weight = 0;
};

class Profile {
 public:
  // Steps in `text`; throws std::invalid_argument naming the bad step.
  static Profile parse(std::string_view text, int intervalMs, unsigned seed = 1);
  static Profile holding(long weight);

  // The next interval's emission; after the last step with an end, the profile starts over
  // when `loop`, else holds the last weight.
  Emit next();
  bool loop = false;
  const std::vector<Step>& steps() const { return steps_; }

 private:
  std::vector<Step> steps_;
  std::size_t index_ = 0;
  long inStep_ = 0;
  long lastWeight_ = 0;
  std::mt19937 rng_{1};
};

}  // namespace kelvo::sim
