// The weighing window's permanent read-out of each configured scale: the weight the
// indicator sends now and whether it has settled, so the operator sees the truck come to
// rest before pressing W. It reads the same continuous frames as the weight capture, but
// never waits: each poll takes only the bytes already there and reads the newest complete
// frame. The capture needs the port to itself, so release() closes every port before a
// capture and resume() opens them again afterwards.
//
// Cost: one non-blocking read per port and poll; a frame buffer of at most two frames.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "devices/device_settings.h"
#include "devices/indicator.h"

namespace kelvo {

class Devices;

class LiveWeight {
 public:
  enum class State { Closed, NoSignal, Moving, Stable };
  struct Scale {
    int port = 0;
    State state = State::Closed;
    double weight = 0;
  };

  LiveWeight(Devices& dev, DeviceSettings settings);
  ~LiveWeight();
  LiveWeight(const LiveWeight&) = delete;
  LiveWeight& operator=(const LiveWeight&) = delete;

  // The ports the site weighs on: the scale choice of "Default" when it names one port,
  // else the two ports of its pair; never the output module's port.
  static std::vector<int> configuredPorts(const DeviceSettings& s);

  const std::vector<Scale>& scales() const { return scales_; }
  // One look at every port, without waiting.
  void poll();
  // Closes every port (a capture is about to read them); resume() opens them again.
  void release();
  void resume();
  bool holdsPorts() const;

 private:
  struct Line {
    ReadingSlot slot;
    std::string pending;  // bytes of a frame not yet complete
    double last = 0;
    int repeats = 0;
    std::chrono::steady_clock::time_point lastStart;
  };
  void open(std::size_t i);

  Devices& dev_;
  DeviceSettings settings_;
  std::vector<Scale> scales_;
  std::vector<Line> lines_;
};

const char* liveStateWord(LiveWeight::State s);  // UTF-8: "นิ่ง", "ไม่นิ่ง", "ไม่มีสัญญาณ", ""

}  // namespace kelvo
