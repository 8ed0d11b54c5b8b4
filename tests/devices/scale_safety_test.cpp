// The scales' limits as the settings give them, and the frame flags an indicator sends,
// read through the capture from a pseudo-terminal.
#include "devices/scale_safety.h"

#include <gtest/gtest.h>

#include <map>

#include "devices/weight_capture.h"
#include "tests/support/pty_site.h"
#include "tests/support/recording_devices.h"
#include "tools/scale_sim/frame_layout.h"

namespace kelvo {
namespace {

ScaleSettings settingsOf(const std::map<std::string, std::string>& file) {
  return ScaleSettings::fromSite([&](std::string_view key) -> std::optional<std::string> {
    auto it = file.find(std::string(key));
    if (it == file.end()) return std::nullopt;
    return it->second;
  });
}

// Each value as a site writes it: read, or refused by name so that nothing weighs on it.
TEST(ScaleSettings, ReadsEveryKeyAndNamesAMalformedOne) {
  struct Case {
    const char* key;
    const char* value;
    bool valid;
    double capacity, minWeight, zeroBand;  // of scale 2 when valid
  } cases[] = {
      {"Capacity2", "60000", true, 60000, 0, 0},
      {"Capacity2", " 60000.5 ", true, 60000.5, 0, 0},
      {"Capacity2", "", true, 0, 0, 0},
      {"MinWeight2", "200", true, 0, 200, 0},
      {"ZeroBand2", "40", true, 0, 0, 40},
      {"Capacity2", "60,000", false, 0, 0, 0},
      {"Capacity2", "12x", false, 0, 0, 0},
      {"MinWeight2", "-5", false, 0, 0, 0},
      {"ZeroBand2", "1.2.3", false, 0, 0, 0},
      {"Motion2", "2:US", true, 0, 0, 0},
      {"Overload2", "3,7", true, 0, 0, 0},
      {"Motion2", "US", false, 0, 0, 0},
      {"Motion2", "3,9", false, 0, 0, 0},
      {"Overload2", "0:OL", false, 0, 0, 0},
      {"Motion2", "2:", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    EXPECT_EQ(validScaleSetting(c.key, c.value), c.valid);
    ScaleSettings s = settingsOf({{c.key, c.value}, {"Capacity1", "50000"}});
    EXPECT_EQ(s.limits(1).capacity, 50000);  // the other scale keeps its own
    if (c.valid) {
      EXPECT_EQ(s.problemKey, "");
      EXPECT_EQ(s.limits(2).capacity, c.capacity);
      EXPECT_EQ(s.limits(2).minWeight, c.minWeight);
      EXPECT_EQ(s.limits(2).zeroBand, c.zeroBand);
    } else {
      EXPECT_EQ(s.problemKey, c.key);
      EXPECT_EQ(s.problemValue, c.value);
    }
  }
  EXPECT_FALSE(isScaleKey("Capacity5"));
  EXPECT_FALSE(isScaleKey("Capacity"));
  EXPECT_TRUE(isScaleKey("zeroband3"));
}

// A frame that says "moving" or "overloaded" never makes a weight stable, however often it
// repeats; the same weight without the flag is stable on the fourth reading and taken.
TEST(FrameFlags, AFlaggedReadingIsNeverStable) {
  struct Case {
    const char* key;
    const char* setting;
    const char* header;  // after the start character: positions 2 to 5
    bool flagged;
  } cases[] = {
      {"Motion1", "2:US", "US,G", true},
      {"Motion1", "2:US", "ST,G", false},
      {"Overload1", "2:OL", "OL,G", true},
      // Bit 7 (value 2) of the character at position 3: "2" is 0x32, "0" is 0x30.
      {"Motion1", "3,7", "S2,G", true},
      {"Motion1", "3,7", "S0,G", false},
      {"Overload1", "5,8", "ST,G", true},  // "G" is 0x47: its lowest bit is set
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.setting + " header " + c.header);
    test::PtySite site;
    site.devices().scaleSafety().configure(settingsOf({{c.key, c.setting}}));
    test::RecordingTimer timer;
    sim::FrameLayout layout;
    layout.headerText = c.header;
    WeightCapture capture(site.devices(), site.settings(), timer);
    capture.startReading();
    for (int i = 0; i < 8 && !capture.closing(); ++i) {
      site.send(1, layout.frame(14520));
      capture.readStep();
      if (c.flagged) {
        EXPECT_EQ(capture.state(), CaptureState::Moving) << "reading " << i + 1;
        EXPECT_EQ(capture.sameReadings(), 0);
      }
    }
    EXPECT_EQ(capture.closing(), !c.flagged);
    EXPECT_EQ(capture.readingCount(), c.flagged ? 8 : 4);
  }
}

}  // namespace
}  // namespace kelvo
