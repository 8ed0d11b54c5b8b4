// Recording stand-ins for the services a capture talks to besides the serial line: the
// reading timer, the sound output, the capture window and the weighing window's receiver.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "devices/sound_output.h"
#include "devices/weight_capture.h"

namespace kelvo::test {

struct RecordingTimer final : CaptureTimer {
  void start(std::chrono::milliseconds d) override {
    running = true;
    log.push_back("start " + std::to_string(d.count()));
  }
  void stop() override {
    running = false;
    log.push_back("stop");
  }
  bool running = false;
  std::vector<std::string> log;
};

struct RecordingSound final : SoundOutput {
  void play(const std::filesystem::path& file, bool wait) override {
    played.push_back(file.filename().string() + (wait ? " wait" : ""));
  }
  void tone(int hertz, std::chrono::milliseconds d) override {
    tones.push_back(std::to_string(hertz) + "Hz " + std::to_string(d.count()) + "ms");
  }
  std::vector<std::string> played;
  std::vector<std::string> tones;
};

// A capture window driven by a script: `script` plays the operator and the timer against the
// presenter once the window is open.
struct ScriptedWindow final : CaptureWindow {
  CaptureTimer& timer() override { return clock; }
  void run(WeightCapture& c) override {
    c.startReading();
    if (script) script(c);
  }
  RecordingTimer clock;
  std::function<void(WeightCapture&)> script;
};

struct RecordingResult final : CaptureResult {
  void captured(int row, double weight, int scale) override { got.push_back({row, weight, scale}); }
  struct Got {
    int row;
    double weight;
    int scale;
  };
  std::vector<Got> got;
};

}  // namespace kelvo::test
