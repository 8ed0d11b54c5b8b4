// The weight capture against indicators on pseudo-terminals: stability sequences, the zero
// rule, "W.Read", negative weights, the summed pair, the operator's scale choice, silence,
// ports that fail, and the outcome captureWeight hands back.
#include "devices/weight_capture.h"

#include <gtest/gtest.h>

#include "core/cp874.h"
#include "tests/support/pty_site.h"
#include "tests/support/recording_devices.h"
#include "tools/scale_sim/frame_layout.h"

namespace kelvo {
namespace {

using namespace std::chrono_literals;

// frame() turns this value into a weight-0 frame and then overwrites byte 9 with the CR, so the
// tests can feed a damaged reading through the same path as a good one.
constexpr long kBadField = -999999;  // a frame whose weight field carries a CR

// Each test gets a fresh pseudo-terminal site with its own recording timer and sound, so timer
// starts and stops and beeps can be checked after the capture has run.
struct Capture : ::testing::Test {
  test::PtySite site;
  test::RecordingTimer timer;
  test::RecordingSound sound;
  sim::FrameLayout layout;

  // The recording sound is installed before any capture is made, so every tone played by any
  // capture in the test is recorded.
  Capture() { site.devices().useSound(&sound); }

  // Tests set CZEROW, CWREAD, CCPORT and similar settings before calling this, then read the state
  // of the returned capture.
  std::unique_ptr<WeightCapture> start() {
    auto c = std::make_unique<WeightCapture>(site.devices(), site.settings(), timer);
    c->startReading();
    return c;
  }
  void frame(int port, long w) {
    std::string f = layout.frame(w == kBadField ? 0 : w);
    if (w == kBadField) f[9] = '\r';
    site.send(port, f);
  }
  // One tick per weight; the states after each.
  std::vector<int> tick(WeightCapture& c, std::initializer_list<long> weights, int port = 1) {
    // Each weight is sent and then read with one readStep, so one entry in the result stands for
    // one timer tick.
    std::vector<int> states;
    for (long w : weights) {
      // The checks fail as soon as a capture has closed or stopped its timer before the weights
      // run out, so a sequence that settles too early shows up here.
      EXPECT_TRUE(timer.running) << "no reading without a running timer";
      EXPECT_FALSE(c.closing());
      frame(port, w);
      c.readStep();
      // The state is stored as an int so it can be compared with the int vectors in the case
      // tables.
      states.push_back(static_cast<int>(c.state()));
    }
    return states;
  }
};

// In the first case, 0 is followed by four readings of 1230; the fourth equal reading gives state
// 2, and with W.Read 1 the capture closes with 1230. With zero-first, 1230 stays at 0 until four
// zeros have been read; the next 1230 moves to 1, and four of them close the capture.
TEST_F(Capture, StabilitySequences) {
  struct Case {
    const char* what;
    const char* zero;
    const char* wread;
    std::vector<long> weights;
    std::vector<int> states;
    bool closes;
    double weight;
  } cases[] = {
      {"takes a stable weight at once", "0", "1", {0, 1230, 1230, 1230, 1230}, {1, 1, 1, 1, 2}, true, 1230},
      {"W.Read 2 waits for the operator", "0", "2", {0, 1230, 1230, 1230, 1230, 1230}, {1, 1, 1, 1, 2, 2}, false, 1230},
      {"a stable 0 is not taken by itself", "0", "1", {0, 0, 0, 0}, {1, 1, 2, 2}, false, 0},
      {"a stable negative weight never becomes stable", "0", "1", {-20, -20, -20, -20, -20}, {1, 1, 1, 1, 1}, false, -20},
      {"a moving weight resets the count", "0", "1", {500, 500, 500, 510, 510, 510, 510}, {1, 1, 1, 1, 1, 1, 2}, true, 510},
      {"a damaged weight field repeats the previous reading", "0", "1", {1230, kBadField, kBadField, 1230}, {1, 1, 1, 2}, true, 1230},
      {"zero first: a truck already standing stays waiting", "1", "1", {1230, 1230, 1230, 1230, 1230, 1230}, {0, 0, 0, 0, 0, 0}, false, 1230},
      {"zero first: four zeros, then the truck", "1", "1", {1230, 0, 0, 0, 0, 1230, 1230, 1230, 1230}, {0, 0, 0, 0, 2, 1, 1, 1, 2}, true, 1230},
      {"zero first: three zeros are not enough", "1", "1", {1230, 0, 0, 0, 1230, 1230, 1230, 1230}, {0, 0, 0, 0, 0, 0, 0, 0}, false, 1230},
  };
  // Every case shares one site and timer. cap is destroyed at the end of each pass, which gives
  // its port back before the next start opens it again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    site.set("CZEROW", c.zero);
    site.set("CWREAD", c.wread);
    auto cap = start();
    ASSERT_TRUE(timer.running);
    std::vector<int> states;
    for (long w : c.weights) states.push_back(tick(*cap, {w})[0]);
    EXPECT_EQ(states, c.states);
    EXPECT_EQ(cap->closing(), c.closes);
    EXPECT_EQ(cap->weight(), c.weight);
    EXPECT_EQ(cap->colours(), coloursFor(static_cast<CaptureState>(c.states.back())));
    // The run of equal readings is never counted past 3.
    EXPECT_LE(cap->sameReadings(), 3);
  }
}

// While the zero rule waits, non-zero readings neither build a run nor count as the zero.
TEST_F(Capture, ZeroFirstResetsTheCountOnEveryReading) {
  site.set("CZEROW", "1");
  auto cap = start();
  tick(*cap, {1230, 1230, 1230});
  EXPECT_EQ(cap->sameReadings(), 0);
  EXPECT_FALSE(cap->zeroSeen());
}

// The three captures run one after another on the same settings. LRW_EXIT and CWREAD 2 still hold
// for the third, and sound.tones still holds only the first capture's beep.
TEST_F(Capture, AcceptCancelAndTheCloseBox) {
  site.set("CWREAD", "2");
  auto cap = start();
  EXPECT_FALSE(cap->requestClose());
  tick(*cap, {-20, -20, -20, -20});
  cap->accept();  // not stable: a short beep, the window stays
  EXPECT_FALSE(cap->closing());
  EXPECT_EQ(sound.tones, (std::vector<std::string>{"900Hz 55ms"}));
  EXPECT_TRUE(cap->requestClose());  // from now on the close box works
  cap.reset();  // the window closes and gives the port back

  site.set("LRW_EXIT", "1");
  auto second = start();
  EXPECT_TRUE(second->hasCancel());
  tick(*second, {1230, 1230, 1230, 1230});
  EXPECT_EQ(second->state(), CaptureState::Stable);
  second->cancel();
  EXPECT_TRUE(second->closing());
  EXPECT_EQ(second->state(), CaptureState::WaitingZero);
  EXPECT_EQ(second->weight(), 0);
  EXPECT_EQ(second->weightText(), "0 Kg.");
  second.reset();

  auto third = start();
  tick(*third, {1230, 1230, 1230, 1230});
  third->accept();
  EXPECT_TRUE(third->closing());
  EXPECT_EQ(third->weight(), 1230);
  EXPECT_EQ(sound.tones.size(), 1u);
}

TEST_F(Capture, TheTimerStopsWhileReading) {
  site.setNumber("NINTERV", 250);
  auto cap = start();
  tick(*cap, {700, 700});
  // With NINTERV 250, the timer is stopped around each readStep and then restarted at the same
  // interval: two ticks give the first start plus two stop/start pairs.
  EXPECT_EQ(timer.log, (std::vector<std::string>{"start 250", "stop", "start 250", "stop", "start 250"}));
}

// Weights are shown with comma thousands and a kept minus sign. From 1,000,000 on, the digits are
// replaced by asterisks.
TEST(CaptureDisplay, WeightAndColours) {
  struct Case {
    double w;
    const char* text;
  } cases[] = {{0, "0 Kg."}, {1230, "1,230 Kg."}, {14520, "14,520 Kg."}, {999999, "999,999 Kg."}, {-20, "-20 Kg."},
               {-1230, "-1,230 Kg."}, {1000000, "***,*** Kg."}};
  for (const Case& c : cases) {
    EXPECT_EQ(weightDisplayText(c.w), c.text);
  }
  EXPECT_EQ(coloursFor(CaptureState::WaitingZero), (DisplayColours{{0, 255, 0}, {0, 0, 0}}));
  EXPECT_EQ(coloursFor(CaptureState::Moving), (DisplayColours{{0, 0, 0}, {0, 255, 0}}));
  EXPECT_EQ(coloursFor(CaptureState::Stable), (DisplayColours{{255, 0, 0}, {0, 255, 0}}));
  EXPECT_EQ(coloursFor(CaptureState::NoSignal), (DisplayColours{{255, 255, 255}, {0, 0, 0}}));
}

TEST_F(Capture, SummedPair) {
  // "+12" sums ports 1 and 2 with no prompt. Four ticks of 8000 + 6520 give a stable 14520, and
  // the pair reports scale number 9.
  site.set("CCPORT", "+12");
  auto cap = start();
  EXPECT_FALSE(cap->asksForScale());
  ASSERT_TRUE(timer.running);
  EXPECT_TRUE(cap->readingSlot(0).lOpen);
  EXPECT_TRUE(cap->readingSlot(1).lOpen);
  EXPECT_EQ(cap->readingSlot(0).nComm, 1);
  EXPECT_EQ(cap->readingSlot(1).nComm, 2);
  for (int i = 0; i < 4; ++i) {
    frame(1, 8000);
    frame(2, 6520);
    cap->readStep();
  }
  EXPECT_TRUE(cap->closing());
  EXPECT_EQ(cap->weight(), 14520);
  EXPECT_EQ(cap->scaleNumber(), 9);
}

// Only port 1 answers. The read waits at least 4 s on the site's clock before giving NoSignal and
// closing.
TEST_F(Capture, SummedPairWithOneSilentScaleIsNoSignal) {
  site.set("CCPORT", "+12");
  auto cap = start();
  frame(1, 8000);
  auto before = site.ws.clock.now();
  cap->readStep();
  EXPECT_EQ(cap->state(), CaptureState::NoSignal);
  EXPECT_TRUE(cap->closing());
  EXPECT_GE(site.ws.clock.now() - before, 4s);
}

TEST_F(Capture, OperatorChoosesTheScale) {
  // "+11", "012" and blanks all leave the choice to the operator. The timer stays off until a
  // scale number is accepted: "3" is accepted, while out-of-range, non-digit, empty and two-digit
  // entries are refused.
  for (const char* assignment : {"+11", "012", "  "}) {
    SCOPED_TRACE(assignment);
    site.set("CCPORT", assignment);
    auto cap = start();
    EXPECT_TRUE(cap->asksForScale());
    EXPECT_TRUE(cap->scaleFieldEnabled());
    EXPECT_FALSE(timer.running);
    EXPECT_FALSE(cap->scaleNumber());
    for (const char* refused : {"5", "0", "a", "", "12"}) EXPECT_FALSE(cap->chooseScale(refused)) << refused;
    EXPECT_TRUE(cap->scaleFieldEnabled());
    EXPECT_TRUE(cap->chooseScale("3"));
    EXPECT_FALSE(cap->scaleFieldEnabled());
    EXPECT_TRUE(timer.running);
    EXPECT_EQ(cap->readingSlot(0).nComm, 3);
    EXPECT_EQ(cap->scaleNumber(), 3);
    tick(*cap, {4400, 4400, 4400, 4400}, 3);
    EXPECT_TRUE(cap->closing());
    EXPECT_EQ(cap->weight(), 4400);
  }
}

TEST_F(Capture, PortNotAvailable) {
  PortMap map = site.ports.map();
  map.setDevice(2, "/dev/kelvo-no-such-port");
  site.ports.setMap(map);
  // "212" selects port 2, which is mapped to a device that does not exist. The capture keeps that
  // number, never starts its timer and shows a zero weight. accept cannot close it, but the close
  // box can.
  site.set("CCPORT", "212");
  auto cap = start();
  EXPECT_FALSE(timer.running);
  EXPECT_EQ(cap->scaleNumber(), 2);  // the port's number even though it failed
  EXPECT_EQ(cap->state(), CaptureState::WaitingZero);
  EXPECT_EQ(cap->weightText(), "0 Kg.");
  EXPECT_FALSE(cap->requestClose());
  cap->accept();
  EXPECT_FALSE(cap->closing());
  EXPECT_TRUE(cap->requestClose());
}

TEST_F(Capture, SilenceEndsTheCaptureWhateverTheState) {
  auto cap = start();
  tick(*cap, {1230, 1230, 1230});
  // After three equal readings the line goes silent. One readStep then ends the capture with
  // NoSignal and a stopped timer, whatever the run had reached.
  site.com(1).hangUp();  // the indicator is switched off
  cap->readStep();
  EXPECT_EQ(cap->state(), CaptureState::NoSignal);
  EXPECT_TRUE(cap->closing());
  EXPECT_TRUE(cap->mayClose());
  EXPECT_FALSE(timer.running);
}

// run makes captureWeight drive the test's script through the scripted window, and the test then
// checks the outcome, the recorded result and the messages shown.
struct WholeCapture : Capture {
  test::ScriptedWindow window;
  test::RecordingResult result;
  CaptureOutcome run(int row, std::function<void(WeightCapture&)> script) {
    window.script = [this, script](WeightCapture& c) {
      // The capture reads through the window's own timer.
      while (!c.closing() && window.clock.running) script(c);
      // If the window's clock stopped while the capture was still open, the script gets one more
      // step, so a capture that stops its own timer can still reach its closing state.
      if (!c.closing()) script(c);
    };
    return captureWeight(site.ws.rt, row, window, result);
  }
};

// A stable reading hands row, weight and scale to the result, sets CNOFSCALE to the scale used,
// shows no message and stops the window's clock.
TEST_F(WholeCapture, StableWeightGoesToTheWeighingWindow) {
  CaptureOutcome out = run(2, [&](WeightCapture& c) {
    frame(1, 14520);
    c.readStep();
  });
  EXPECT_EQ(out.state, CaptureState::Stable);
  ASSERT_EQ(result.got.size(), 1u);
  EXPECT_EQ(result.got[0].row, 2);
  EXPECT_EQ(result.got[0].weight, 14520);
  EXPECT_EQ(result.got[0].scale, 1);
  EXPECT_EQ(site.ws.rt.vars().number("CNOFSCALE"), 1);
  EXPECT_TRUE(site.ws.messages.shown.empty());
  EXPECT_FALSE(window.clock.running);
  // The ports are closed again: the indicator's line can be opened by the next capture.
  EXPECT_NE(openTermiosPort(site.com(1).slavePath()), nullptr);
}

// Cancelling and silence both leave the result empty and show one message each, in that order. The
// second message also carries the title checked below.
TEST_F(WholeCapture, CancelledAndNoSignalOutcomes) {
  site.set("LRW_EXIT", "1");
  CaptureOutcome cancelled = run(1, [&](WeightCapture& c) {
    frame(1, 500);
    c.readStep();
    c.cancel();
  });
  EXPECT_EQ(cancelled.state, CaptureState::WaitingZero);
  CaptureOutcome silent = run(1, [&](WeightCapture& c) { c.readStep(); });
  EXPECT_EQ(silent.state, CaptureState::NoSignal);
  EXPECT_TRUE(result.got.empty());
  ASSERT_EQ(site.ws.messages.shown.size(), 2u);
  EXPECT_EQ(site.ws.messages.shown[0].text, tis("สั่งยกเลิกการอ่านน้ำหนัก !"));
  EXPECT_EQ(site.ws.messages.shown[1].text, tis("ไม่สามารถรับค่าสัญญาณได้ !"));
  EXPECT_EQ(site.ws.messages.shown[1].title, tis("  ส่วนการอ่านค่าน้ำหนัก"));
}

}  // namespace
}  // namespace kelvo
