// The scale's own limits, checked before a captured weight goes to the weighing window, and
// the flags an indicator may put in its frames.
//
// Per scale (port 1-4), section "Scale" of the configuration (the shell reads the file; this
// layer gets the values by key):
//   CapacityN   kg; a weight above it is an overload. 0 or absent: no check.
//   MinWeightN  kg; a weight that is not zero and lies below it is too small to weigh.
//   ZeroBandN   kg; once a weight has been taken on the scale, the next one is refused until
//               the scale has read within +/- the band (the previous truck has left). 0: no check.
//   MotionN, OverloadN  where the frame says "moving" or "overloaded": "P:TEXT" when the
//               characters from position P (the start character is 1) read TEXT, "P,B" when
//               bit B (1 = value 128 ... 8 = value 1) of the character at P is set. A flagged
//               reading is never stable.
//   ProtocolN   the indicator protocol the port reads with (indicator_protocol.h); blank:
//               "frames", the continuous frames of the port setting string.
//
// The return-to-zero state lives in the workstation's Devices, so it is per scale and per
// workstation process: a program started afresh, or each run of kelvo-admin weigh, begins
// with every scale counted as clear (no weight taken yet, so no previous truck to wait for).
// A summed pair is checked port by port: each of its two readings against its own scale.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

// A flag in an indicator's frame.
struct FrameFlag {
  int position = 0;  // 1 = the start character; 0: the frame carries no such flag
  int bit = 0;       // 1-8 (1 = value 128): the flag is that bit; 0: the flag is `text`
  std::string text;

  bool configured() const { return position > 0; }
  bool setIn(std::string_view frame) const;
  // "P:TEXT", "P,B", or blank for none; nothing when the text is neither.
  static std::optional<FrameFlag> parse(std::string_view setting);
};

struct ScaleLimits {
  double capacity = 0;
  double minWeight = 0;
  double zeroBand = 0;
  FrameFlag motion;
  FrameFlag overload;
  std::string protocol;  // blank: the standard one
};

enum class ScaleCheck { Capacity, Minimum, ReturnToZero };

// One check a weight failed: which, on which scale, the weight and the limit it broke.
struct ScaleRefusal {
  ScaleCheck check;
  int port;
  double weight;
  double limit;  // the capacity, the minimum weight, or the zero band
};

// The settings of every scale. A malformed value leaves its scale without that setting and
// is kept as `problem`, so that a capture can refuse to run on settings it cannot trust.
struct ScaleSettings {
  std::array<ScaleLimits, 4> scales;
  std::string problemKey;    // the first malformed key ("Capacity1"), empty when none
  std::string problemValue;  // its value as written

  const ScaleLimits& limits(int port) const;
  // From lookup("Capacity1") ... lookup("Overload4"); an absent or blank value is the default.
  static ScaleSettings fromSite(const std::function<std::optional<std::string>(std::string_view key)>& lookup);
};

// Whether `value` is a well-formed value for key `key` of section "Scale" (blank is; a key
// this section does not have is not).
bool validScaleSetting(std::string_view key, std::string_view value);
// Whether section "Scale" has the key ("Capacity1" ... "Protocol4", any letter case).
bool isScaleKey(std::string_view key);

// The settings and the return-to-zero state of one workstation's scales.
class ScaleSafety {
 public:
  // New settings; the return-to-zero state is kept.
  void configure(ScaleSettings s) { settings_ = std::move(s); }
  const ScaleSettings& settings() const { return settings_; }

  // A reading from a complete frame without a flag: within the zero band the scale is clear.
  void noteReading(int port, double weight);
  // A weight has gone to the weighing window: the scale must come back to zero before the
  // next (a weight within the band leaves it clear).
  void noteTaken(int port, double weight);
  // Whether the scale has read within its zero band since the last weight taken on it.
  bool clear(int port) const { return port < 1 || port > 4 || clear_[static_cast<std::size_t>(port - 1)]; }
  // The checks `weight` on `port` fails, in the order capacity, minimum, return to zero.
  std::vector<ScaleRefusal> check(int port, double weight) const;

 private:
  ScaleSettings settings_;
  std::array<bool, 4> clear_{true, true, true, true};
};

}  // namespace kelvo
