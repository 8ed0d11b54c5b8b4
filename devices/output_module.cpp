/*
 * Builds the module's message from a pattern and sends it on the I/O port. The port is reopened
 * and reconfigured for each attempt, until a reply ending in CR LF arrives or 2 seconds of the
 * device clock have passed.
 */
#include "devices/output_module.h"

#include <array>

#include "devices/devices.h"
#include "devices/indicator.h"

namespace kelvo {

namespace {
using std::chrono::milliseconds;
constexpr milliseconds kAnswerWait{2000};
constexpr milliseconds kRetryPause{50};
constexpr std::size_t kQueue = 1024;

milliseconds elapsed(Clock& clock, Clock::TimePoint start) {
  auto d = std::chrono::duration_cast<milliseconds>(clock.now() - start);
  // Taking the absolute value means a clock that steps backwards still counts toward kAnswerWait
  // rather than going negative.
  return d.count() < 0 ? -d : d;
}
}  // namespace

std::string outputMessage(int pattern) {
  return std::string("\x02\xff", 2) + DEC2BIN(pattern & 0x0F).substr(4) + "\r\n";
}

bool outputModuleConfigured(const DeviceSettings& s) { return s.ioPort > 0 && s.ioPort < 255; }

int stepPattern(const DeviceSettings& s, int step) {
  int k = step + s.ioDirection;
  // With ioDirection 3, step 2 gives k 5 and so outPatterns[4]; any k outside 1-6 gives
  // resetPattern.
  return k >= 1 && k <= 6 ? s.outPatterns[static_cast<std::size_t>(k - 1)] : s.resetPattern;
}

bool sendOutputPattern(Devices& dev, const DeviceSettings& s, int pattern) {
  if (s.ioPort < 1 || s.ioPort > 4) return false;
  const std::string message = outputMessage(pattern);
  const auto cfg = s.port(s.ioPort).lineConfig(s.ioPort);
  Clock& clock = dev.clock();
  const auto start = clock.now();
  bool answered = false;
  std::string answer;
  std::array<char, kQueue> buf;
  while (!answered && elapsed(clock, start) < kAnswerWait) {
    bool talked = false;
    {
      auto port = dev.ports().open(s.ioPort, kQueue, kQueue);
      if (port) {
        // Reading the flags once clears old ones, so flags read after the write belong to this
        // attempt. Any flag ends the read loop, and the port is reopened.
        port->errors();
        if (cfg && port->configure(*cfg)) {
          port->write(message);
          talked = true;
          unsigned flags = port->errors();
          while (flags == 0 && !answered) {
            milliseconds left = kAnswerWait - elapsed(clock, start);
            if (left.count() <= 0) break;
            std::size_t n = port->take(buf);
            answer.append(buf.data(), n);
            answered = answer.size() >= 2 && answer.compare(answer.size() - 2, 2, "\r\n") == 0;
            // A full buffer means more bytes may be waiting, so the loop reads again at once
            // instead of waiting.
            if (!answered && n < buf.size()) dev.waitForBytes(*port, left);
            flags = port->errors();
          }
        }
      }
    }  // the port closes in every case
    // A port that would not open or take its configuration is tried again after a short
    // pause rather than in a tight loop.
    if (!answered && !talked) dev.pause(kRetryPause);
  }
  return answered;
}

}  // namespace kelvo
