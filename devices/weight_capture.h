// The weight capture: reads the live weight of one scale, or the sum of a pair, on every
// tick of a timer, shows it, judges when it has become stable and hands the accepted weight
// (with the scale number) back to the weighing window.
//
// WeightCapture is the capture window's presenter: it holds the capture variables, opens the
// ports (startReading, chooseScale), takes one reading per tick (readStep) and answers the operator's
// Accept, Cancel and close box. The view (ui/weight_capture_view) draws it and forwards
// events; tests drive it directly. captureWeight runs a whole capture: sound, outputs, window,
// outcome message and completion.
//
// Cost: a tick blocks for as long as the indicator takes to send a frame (normally a frame
// interval, at most 4 seconds per scale when the line is silent); the timer is stopped
// meanwhile, so ticks never pile up.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "devices/device_settings.h"
#include "devices/indicator.h"
#include "devices/scale_safety.h"

namespace kelvo {

class Devices;
class Runtime;

// What the capture is doing (nNCol), and so the colours of the weight display. The numbers
// are the states' own: the capture reports them as they are.
enum class CaptureState {
  WaitingZero = 0,  // or cancelled
  Moving = 1,
  Stable = 2,
  NoSignal = 3,
};

struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
struct DisplayColours {
  Rgb text;
  Rgb background;
  friend bool operator==(const DisplayColours&, const DisplayColours&) = default;
};
DisplayColours coloursFor(CaptureState state);

// A weight as the capture window shows it: the mask "999,999", blanks removed, + " Kg.";
// a weight the mask cannot hold shows as asterisks.
std::string weightDisplayText(double weight);

// The reading timer, which the view runs on the user-interface thread.
class CaptureTimer {
 public:
  virtual ~CaptureTimer() = default;
  virtual void start(std::chrono::milliseconds interval) = 0;
  virtual void stop() = 0;
};

// Decides on a stable weight that the scale's checks refuse: shows why and, where the
// operator may, asks whether to take it anyway. True: take it.
using RefusalDecision = std::function<bool(const std::vector<ScaleRefusal>&)>;

class WeightCapture {
 public:
  WeightCapture(Devices& dev, DeviceSettings settings, CaptureTimer& timer);
  ~WeightCapture();  // closes the ports
  WeightCapture(const WeightCapture&) = delete;
  WeightCapture& operator=(const WeightCapture&) = delete;

  // What the window shows.
  bool asksForScale() const { return asksForScale_; }  // the "Scale" field is there
  bool scaleFieldEnabled() const { return scaleFieldEnabled_; }
  bool hasCancel() const { return settings_.cancelButton; }
  std::string weightText() const { return weightDisplayText(nWei_); }
  DisplayColours colours() const { return coloursFor(nOCol_); }
  CaptureState state() const { return nNCol_; }
  // The weight fields of the last reading as they came from the line (one per port read),
  // for the commissioning tool's checks of a frame layout.
  const std::vector<std::string>& lastFields() const { return lastFields_; }
  bool closing() const { return closing_; }  // the presenter has closed the window
  bool mayClose() const { return lExit_; }
  // The scale the weight comes from: 1-4, 9 for the summed pair, nothing before a choice.
  std::optional<int> scaleNumber() const { return scaleNumber_; }
  double weight() const { return nWei_; }
  // How many readings in a row have shown the same weight (up to the stable count), and
  // whether the scale has stood at zero since the capture began (always, without the
  // zero-first rule).
  int sameReadings() const { return nChkW_; }
  bool zeroSeen() const { return lZeroW_; }
  // The reading slot of the first scale (0) or of the second of a summed pair (1).
  const ReadingSlot& readingSlot(std::size_t i) const { return readingSlots_.at(i); }
  // How many reading steps have run.
  int readingCount() const { return readingCount_; }

  // Checks every stable weight against the scale's limits (ScaleSafety) before it is taken;
  // `decide` hears of a refusal. Without this the capture takes any stable weight (a
  // commissioning read-out).
  void checkScale(RefusalDecision decide) { decide_ = std::move(decide); }
  // The stable weight on show was refused, and has not changed since.
  bool refused() const { return refusedWeight_.has_value(); }
  // Whether the weight on show has been taken (checked and let through).
  bool taken() const { return taken_; }
  // Takes the stable weight on show: true when the checks let it through (or the operator
  // overrode them); the scales then wait for the next return to zero.
  bool take();

  // The window has opened: starts reading when the scale is chosen, else the operator
  // chooses in the scale field.
  void startReading();
  // The scale field's validation: accepts one of "+1234" (either case) and starts reading.
  bool chooseScale(std::string_view entry);
  // One reading step, on every timer event.
  void readStep();
  // Accept: closes the window when the weight is stable, else beeps; either way the window
  // may be closed from now on.
  void accept();
  void cancel();
  // The close box or the window manager: true when the window may close now.
  bool requestClose() const { return lExit_; }
  // Closes every port opened and reads its error state once more.
  void closePorts();

 private:
  void startTimer();
  void close() { closing_ = true; }

  Devices& dev_;
  DeviceSettings settings_;
  CaptureTimer& timer_;
  // The capture variables.
  char nCPort_ = ' ';
  double nWei_ = 0;
  double nOldWei_ = 0;
  std::vector<std::string> lastFields_;
  int nChkW_ = 0;
  bool lZeroW_ = true;
  CaptureState nNCol_ = CaptureState::WaitingZero;
  CaptureState nOCol_ = CaptureState::WaitingZero;
  bool lExit_ = false;
  std::array<ReadingSlot, 2> readingSlots_;
  std::array<double, 2> slotWeights_{0, 0};  // each slot's part of nWei_
  std::array<int, 2> slotPorts_{0, 0};       // the ports they came from, 0 for none
  int readingCount_ = 0;
  RefusalDecision decide_;
  std::optional<double> refusedWeight_;
  bool taken_ = false;

  bool asksForScale_ = false;
  bool scaleFieldEnabled_ = false;
  bool closing_ = false;
  bool timerRunning_ = false;
  std::optional<int> scaleNumber_;
};

// The capture window as captureWeight needs it: its reading timer, and a modal run that shows the
// presenter (calling startReading once the window is open and readStep on each timer event) and
// returns when the window has closed.
class CaptureWindow {
 public:
  virtual ~CaptureWindow() = default;
  virtual CaptureTimer& timer() = 0;
  virtual void run(WeightCapture& capture) = 0;
};

// Where an accepted weight goes: the weighing window fills the weight of `row` (1 weigh-in,
// 2 weigh-out), records the scale number and goes on with its own completion.
class CaptureResult {
 public:
  virtual ~CaptureResult() = default;
  virtual void captured(int row, double weight, int scaleNumber) = 0;
  // Whether the operator may take a weight the scale's checks refuse, after a question.
  virtual bool mayOverrideScaleChecks() { return false; }
  // The operator took a refused weight: once for every check it failed, so each can be
  // recorded.
  virtual void scaleCheckOverridden([[maybe_unused]] const ScaleRefusal& r) {}
};

// The operator's message for a refused weight (code page 874): every check it failed.
std::string refusalMessage(const std::vector<ScaleRefusal>& refusals);

struct CaptureOutcome {
  CaptureState state = CaptureState::WaitingZero;
  bool refused = false;  // a stable weight the scale's checks refused, and nobody overrode
  double weight = 0;
  std::optional<int> scaleNumber;
};

// The whole weight capture for weighing row `row`. A stable weight is checked against the
// scale's limits before it is taken; a refused one is not taken unless `result` lets the
// operator override it and the operator says so.
CaptureOutcome captureWeight(Runtime& rt, int row, CaptureWindow& window, CaptureResult& result);

}  // namespace kelvo
