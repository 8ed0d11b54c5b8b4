// The output module's message and its answer wait on a pseudo-terminal, the patterns by
// truck direction, and the spoken weight's number sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "devices/output_module.h"
#include "devices/sounds.h"
#include "devices/weight_capture.h"
#include "tests/support/pty_site.h"
#include "tests/support/recording_devices.h"
#include "tests/support/temp_dir.h"
#include "tools/scale_sim/frame_layout.h"

namespace kelvo {
namespace {

using namespace std::chrono_literals;

// The pattern is cut to its lowest four bits, written as '0' and '1' characters with the highest
// first, between the same two leading bytes and CR LF. 130 is 128 + 2, so 0010; 300 is 256 + 32 +
// 8 + 4, so 1100.
TEST(OutputModule, MessageCarriesTheFourLowestBits) {
  struct Case {
    int pattern;
    std::string bytes;
  } cases[] = {
      {1, std::string("\x02\xff" "0001\r\n", 8)},
      {10, std::string("\x02\xff" "1010\r\n", 8)},
      {130, std::string("\x02\xff" "0010\r\n", 8)},
      {0, std::string("\x02\xff" "0000\r\n", 8)},
      {300, std::string("\x02\xff" "1100\r\n", 8)},
  };
  for (const Case& c : cases) EXPECT_EQ(outputMessage(c.pattern), c.bytes) << c.pattern;
}

// A module that answers each message with CR LF, on its own thread, in real time.
struct AnsweringModule {
  // thread is declared last and members start in declaration order, so pty, done, answers and
  // received exist before serve() runs on the new thread.
  explicit AnsweringModule(PseudoTerminal& pty) : pty(pty), thread([this] { serve(); }) {}
  ~AnsweringModule() { stop(); }
  void stop() {
    done = true;
    if (thread.joinable()) thread.join();
  }
  // pending carries a partial message from one 20 ms receive to the next, since a message can
  // arrive split. answers rises only after the answer is sent, so a reader that sees the count
  // knows the answer is already on the line.
  void serve() {
    std::string pending;
    while (!done) {
      pending += pty.receive(20ms);
      for (auto end = pending.find("\r\n"); end != std::string::npos; end = pending.find("\r\n")) {
        received.push_back(pending.substr(0, end + 2));
        pending.erase(0, end + 2);
        pty.send("OK\r\n");
        ++answers;
      }
    }
  }
  PseudoTerminal& pty;
  std::atomic<bool> done{false};
  std::atomic<int> answers{0};
  // Written only by the serving thread; read it after stop() has joined.
  std::vector<std::string> received;
  std::thread thread;
};

// The workstation's clock while a module answers: a wait for bytes that found none hands
// over to the module (it returns once the module has sent the answer awaited) and lets
// 10 ms pass, so the order is certain however slowly either thread runs.
class HandOverClock final : public Clock {
 public:
  explicit HandOverClock(const std::atomic<int>& answers) : answers_(answers) {}
  TimePoint now() const override { return now_; }
  // Waits, at most 2000 times 5 ms, until the module has sent the awaited number of answers, then
  // advances time by the asked pause or 10 ms, whichever is less.
  void pause(std::chrono::milliseconds d) override {
    // The bound only keeps a broken module from hanging the test; it decides nothing.
    for (int i = 0; i < 2000 && answers_ < awaited; ++i) std::this_thread::sleep_for(5ms);
    now_ += std::min<std::chrono::milliseconds>(d, 10ms);
  }
  // Set by the test before each send to the answer count that send must see.
  std::atomic<int> awaited{0};

 private:
  const std::atomic<int>& answers_;
  TimePoint now_{};
};

// ClockDriven routes the port waits through clock.pause(), where the hand-over happens. Pattern n
// sets awaited to n, so its wait ends only after the nth answer, and each send must finish in
// under 1 s of clock time. stop() joins the module before its received list is compared.
TEST(OutputModule, AnsweredMessagesOnTheModulesPort) {
  test::PtySite site;
  std::vector<std::string> want;
  AnsweringModule module(site.com(3));
  HandOverClock clock(module.answers);
  Runtime rt{Platform{&clock, &site.ws.messages, &site.ws.errorDialog, &site.ws.launcher}};
  Devices& dev = rt.component<Devices>();
  dev.usePorts(&site.ports);
  dev.setWaitMode(WaitMode::ClockDriven);
  DeviceSettings s;
  s.ioPort = 3;
  s.ports[2].text = "19200,N,8,1,002,005,005";
  int n = 0;
  for (int pattern : {1, 10, 130}) {
    clock.awaited = ++n;
    auto before = clock.now();
    EXPECT_TRUE(sendOutputPattern(dev, s, pattern));
    EXPECT_LT(clock.now() - before, 1s) << "an answer ends the wait";
    want.push_back(outputMessage(pattern));
  }
  module.stop();
  EXPECT_EQ(module.received, want);
  for (int port : {1, 2, 4}) EXPECT_EQ(site.com(port).receive(), "") << port;
}

// A module that never answers costs 2 s, within 100 ms, and the message was still written to port
// 2.
TEST(OutputModule, SilentOrMissingModuleCostsTwoSeconds) {
  test::PtySite site;
  DeviceSettings s;
  s.ioPort = 2;
  auto before = site.ws.clock.now();
  EXPECT_FALSE(sendOutputPattern(site.devices(), s, 1));
  auto took = site.ws.clock.now() - before;
  EXPECT_GE(took, 2s);
  EXPECT_LT(took, 2s + 100ms);
  EXPECT_EQ(site.com(2).receive(), outputMessage(1));

  // A port that cannot be opened: retried, not spun, for the same 2 seconds.
  PortMap map = site.ports.map();
  map.setDevice(2, "/dev/kelvo-no-such-port");
  site.ports.setMap(map);
  before = site.ws.clock.now();
  EXPECT_FALSE(sendOutputPattern(site.devices(), s, 1));
  took = site.ws.clock.now() - before;
  EXPECT_GE(took, 2s);
  EXPECT_LT(took, 2s + 100ms);

  // A reply without its CR LF is no answer.
  s.ioPort = 1;
  // "OK" without CR LF never completes an answer, so the wait runs out and the send reports false.
  site.com(1).send("OK");
  EXPECT_FALSE(sendOutputPattern(site.devices(), s, 1));
}

// Module ports 0, 5, 255 and -1 mean no module: false at once, no clock time, and nothing on any
// line.
TEST(OutputModule, NoModuleSendsNothing) {
  test::PtySite site;
  for (int io : {0, 5, 255, -1}) {
    DeviceSettings s;
    s.ioPort = io;
    auto before = site.ws.clock.now();
    EXPECT_FALSE(sendOutputPattern(site.devices(), s, 1));
    EXPECT_EQ(site.ws.clock.now(), before);
  }
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(site.com(n).receive(), "");
}

// With ioDirection 0, step n takes outPatterns[n-1]; with 3 it takes the second half,
// outPatterns[n+2], so step 2 gives 5.
TEST(OutputModule, PatternsByTruckDirection) {
  DeviceSettings s;
  s.outPatterns = {1, 2, 3, 4, 5, 6};
  s.ioDirection = 0;
  EXPECT_EQ(stepPattern(s, 1), 1);
  EXPECT_EQ(stepPattern(s, 3), 3);
  s.ioDirection = 3;
  EXPECT_EQ(stepPattern(s, 1), 4);
  EXPECT_EQ(stepPattern(s, 2), 5);
  EXPECT_EQ(stepPattern(s, 3), 6);
}

// CIOADDR puts the module on port 4, CIOADD gives the six patterns and CIODIR 3 selects the second
// half. The capture therefore sends pattern 5 before its window opens and 6 once the weight is
// stable. The script feeds one 9000 frame per readStep until the capture closes.
TEST(OutputModule, CaptureSendsItsPatternsInTheSecondDirection) {
  test::PtySite site;
  site.setNumber("CIOADDR", 4);
  site.ws.rt.vars().setPublic("CIOADD", Value::array({Value::number(1), Value::number(2), Value::number(3),
                                                      Value::number(4), Value::number(5), Value::number(6)}));
  site.setNumber("CIODIR", 3);
  test::ScriptedWindow window;
  test::RecordingResult result;
  sim::FrameLayout layout;
  window.script = [&](WeightCapture& c) {
    // The pattern of a running capture went out before the window opened.
    EXPECT_EQ(site.com(4).receive(), outputMessage(5));
    while (!c.closing()) {
      site.send(1, layout.frame(9000));
      c.readStep();
    }
  };
  CaptureOutcome out = captureWeight(site.ws.rt, 1, window, result);
  EXPECT_EQ(out.state, CaptureState::Stable);
  EXPECT_EQ(site.com(4).receive(), outputMessage(6));
}

// Every list ends with 21 unless the second argument is true. Zero and negative weights give only
// {0, 21}, and the .75 of 14520.75 adds no sounds of its own.
TEST(SpokenWeight, NumberSounds) {
  struct Case {
    double weight;
    std::vector<int> numbers;
  } cases[] = {
      {12340, {1, 13, 2, 12, 3, 11, 4, 10, 21}},
      {21, {22, 10, 16, 21}},
      {101, {1, 11, 1, 21}},
      {15, {10, 5, 21}},
      {0, {0, 21}},
      {-20, {0, 21}},
      {2000000, {2, 15, 21}},
      {11000000, {10, 16, 15, 21}},
      {210000000, {2, 11, 10, 15, 21}},
      {1, {1, 21}},
      {11, {10, 16, 21}},
      {14520.75, {1, 13, 4, 12, 5, 11, 22, 10, 21}},
  };
  for (const Case& c : cases) EXPECT_EQ(spokenNumbers(c.weight), c.numbers) << c.weight;
  EXPECT_EQ(spokenNumbers(15, true), (std::vector<int>{10, 5}));
}

// Writes files only for numbers 0 to 4, 10 to 13 and 21, plus TSound12.wav, under dir/sounds, and
// points CDRV1 at the directory. Every other number's file is missing.
struct SoundSite : ::testing::Test {
  test::TestWorkstation ws;
  test::TempDir dir;
  test::RecordingSound sound;
  SoundSite() {
    std::filesystem::create_directories(dir / "sounds");
    for (int n : {0, 1, 2, 3, 4, 10, 11, 12, 13, 21}) {
      char name[32];
      std::snprintf(name, sizeof name, "Number%02d.wav", n);
      test::writeFile(dir / "sounds" / name, "RIFF");
    }
    test::writeFile(dir / "sounds" / "TSound12.wav", "RIFF");
    ws.rt.vars().setPublic("CDRV1", Value::text(dir.prefix()));
    ws.rt.component<Devices>().useSound(&sound);
  }
};

// " wait" on each record marks a play that runs to its end before the next begins.
TEST_F(SoundSite, SpeaksEachFileToItsEnd) {
  speakWeight(ws.rt, 12340);
  EXPECT_EQ(sound.played, (std::vector<std::string>{"Number01.wav wait", "Number13.wav wait", "Number02.wav wait",
                                                     "Number12.wav wait", "Number03.wav wait", "Number11.wav wait",
                                                     "Number04.wav wait", "Number10.wav wait", "Number21.wav wait"}));
  sound.played.clear();
  speakWeight(ws.rt, 15);  // Number05.wav is missing: skipped in silence
  EXPECT_EQ(sound.played, (std::vector<std::string>{"Number10.wav wait", "Number21.wav wait"}));
}

// The event sound is recorded without " wait". With CSOUND set to N nothing plays, yet
// playEventSound still returns true.
TEST_F(SoundSite, EventSoundAndTheSoundSwitch) {
  EXPECT_TRUE(playEventSound(ws.rt, 12));
  EXPECT_EQ(sound.played, (std::vector<std::string>{"TSound12.wav"}));
  ws.rt.vars().setPublic("CSOUND", Value::text("N"));
  sound.played.clear();
  EXPECT_TRUE(playEventSound(ws.rt, 12));
  speakWeight(ws.rt, 12340);
  EXPECT_TRUE(sound.played.empty());
}

// A tick is 55 ms: the beep is 900 Hz for one tick, and 3 ticks of 200 Hz are 165 ms. Zero ticks
// records no tone.
TEST_F(SoundSite, BeepIsNineHundredHertzForOneTick) {
  playBeep(ws.rt);
  playTone(ws.rt, 200, 3);
  playTone(ws.rt, 800, 0);  // no ticks: nothing
  EXPECT_EQ(sound.tones, (std::vector<std::string>{"900Hz 55ms", "200Hz 165ms"}));
  EXPECT_TRUE(sound.played.empty());
}

}  // namespace
}  // namespace kelvo
