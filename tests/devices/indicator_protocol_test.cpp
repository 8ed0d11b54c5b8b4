// A protocol added to the workstation's devices reads through the same capture as the
// built-in frames: here an indicator that sends its weight as a line of digits ending in
// CR LF, on a pseudo-terminal.
#include "devices/indicator_protocol.h"

#include <gtest/gtest.h>

#include <array>

#include "devices/devices.h"
#include "devices/indicator.h"
#include "devices/weight_capture.h"
#include "tests/support/pty_site.h"
#include "tests/support/recording_devices.h"

namespace kelvo {
namespace {

// "14520\r\n": a line of digits (and a sign) per reading.
class DigitLines final : public IndicatorProtocol {
 public:
  // Opens the port with 1024-byte buffers and applies that port's line settings. If either step
  // fails, the slot is left untouched and false reports that nothing opened.
  bool open(Devices& dev, const DeviceSettings& s, int port, ReadingSlot& slot) const override {
    auto opened = dev.ports().open(port, 1024, 1024);
    auto cfg = s.port(port).lineConfig(port);
    if (!opened || !cfg || !opened->configure(*cfg)) return false;
    slot.port = std::move(opened);
    slot.lOpen = true;
    return true;
  }
  // Gathers bytes until the first CR LF and parses what comes before it. Each round takes what is
  // waiting, then waits up to 40 ms for more, for at most 100 rounds. Without a full line the
  // reading is left incomplete, and noSignal is set only when no byte came at all.
  Reading read(Devices& dev, ReadingSlot& slot, const SignRule&, double previous) const override {
    std::string line;
    for (int i = 0; i < 100; ++i) {
      std::array<char, 64> buf;
      line.append(buf.data(), slot.port->take(buf));
      if (std::size_t end = line.find("\r\n"); end != std::string::npos) return parse(line.substr(0, end), previous);
      dev.waitForBytes(*slot.port, std::chrono::milliseconds(40));
    }
    Reading silent;
    silent.noSignal = line.empty();
    return silent;
  }
  // Drains every waiting byte into pending and parses only the last complete line, skipping older
  // ones. heard is set for any received bytes, even when no line is complete yet.
  LatestReading newest(ReadingSlot& slot, std::string& pending, const SignRule&, double previous) const override {
    std::array<char, 64> buf;
    for (std::size_t n; (n = slot.port->take(buf)) > 0;) pending.append(buf.data(), n);
    LatestReading got;
    got.heard = !pending.empty();
    std::size_t end = pending.rfind("\r\n");
    if (end == std::string::npos) return got;
    // The previous CR LF is searched for before the last one. For "1\r\n2\r\n", end is 4 and begin
    // is 1, so the line starts at 3 and reads "2". With end 0 the search finds the same separator,
    // so the begin == end check makes the line start at 0 and come out empty.
    std::size_t begin = pending.rfind("\r\n", end == 0 ? 0 : end - 1);
    begin = begin == std::string::npos || begin == end ? 0 : begin + 2;
    got.reading = parse(pending.substr(begin, end - begin), previous);
    // Everything through the separator just used is dropped, and a partial line after it stays for
    // the next call.
    pending.erase(0, end + 2);
    return got;
  }

 private:
  static Reading parse(const std::string& digits, double previous) {
    Reading r;
    r.field = digits;
    // The previous weight is passed on with the digits. The raw line is kept as the field, and the
    // reading is marked complete.
    r.weight = weightFieldValue(digits, previous);
    r.complete = true;
    return r;
  }
};

TEST(IndicatorProtocol, AnAddedProtocolReadsThroughTheCapture) {
  test::PtySite site;
  site.devices().indicatorProtocols().add("lines", std::make_unique<DigitLines>());
  ScaleSettings scales = ScaleSettings::fromSite([](std::string_view key) -> std::optional<std::string> {
    // Protocol names are matched whatever their letter case.
    if (key == "Protocol1") return "LINES";  // any letter case
    return std::nullopt;
  });
  ASSERT_EQ(scales.problemKey, "");
  site.devices().scaleSafety().configure(scales);
  test::RecordingTimer timer;
  WeightCapture capture(site.devices(), site.settings(), timer);
  capture.startReading();
  ASSERT_TRUE(capture.readingSlot(0).lOpen);
  // Sends one line per read step until the capture closes. The test expects it to close stable on
  // 14520 after four readings.
  for (int i = 0; i < 6 && !capture.closing(); ++i) {
    site.send(1, "14520\r\n");
    capture.readStep();
  }
  EXPECT_TRUE(capture.closing());
  EXPECT_EQ(capture.state(), CaptureState::Stable);
  EXPECT_EQ(capture.weight(), 14520);
  EXPECT_EQ(capture.readingCount(), 4);
}

TEST(IndicatorProtocol, APortNamingAnUnknownProtocolDoesNotOpen) {
  test::PtySite site;
  site.devices().scaleSafety().configure(ScaleSettings::fromSite([](std::string_view key) -> std::optional<std::string> {
    if (key == "Protocol2") return "nosuch";
    return std::nullopt;
  }));
  ReadingSlot slot;
  // Port 2 names a protocol that was never added, so its slot fails to open and lOpen stays false.
  // Port 1 has no protocol setting and gets the protocol registered under the empty name.
  EXPECT_FALSE(openReadingSlot(site.devices(), site.settings(), 2, slot));
  EXPECT_FALSE(slot.lOpen);
  EXPECT_TRUE(openReadingSlot(site.devices(), site.settings(), 1, slot));  // the others read frames
  EXPECT_EQ(slot.protocol, site.devices().indicatorProtocols().find(""));
}

}  // namespace
}  // namespace kelvo
