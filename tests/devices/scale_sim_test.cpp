// The indicator simulator: its frames read back through the frame scan in every layout, its
// profile steps, and the program itself on a pseudo-terminal with a link.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <thread>

#include "devices/indicator.h"
#include "tests/support/pty_site.h"
#include "tests/support/temp_dir.h"
#include "tools/scale_sim/frame_layout.h"
#include "tools/scale_sim/profile.h"

// Declared here for posix_spawn, so the simulator starts with the test's environment.
extern char** environ;

namespace kelvo {
namespace {

using namespace std::chrono_literals;
using sim::Emit;
using sim::FrameLayout;
using sim::Profile;

// The default frame is start character 2, header "ST,G", the weight zero-padded to five with a
// leading minus for negatives, then CR LF. check() returns an empty text for a valid layout and
// refuses sign mode 2 with a 4-long header.
TEST(SimFrames, DefaultLayout) {
  FrameLayout l;
  EXPECT_EQ(l.frame(14520), "\x02" "ST,G14520\r\n");
  EXPECT_EQ(l.frame(0), "\x02" "ST,G00000\r\n");
  EXPECT_EQ(l.frame(-20), "\x02" "ST,G-0020\r\n");
  EXPECT_EQ(l.check(), "");
  FrameLayout bad;
  bad.signMode = 2;
  bad.headerLength = 4;
  EXPECT_NE(bad.check(), "");
}

// The layout fields in order are start character, header length, width, header text, sign mode,
// status position, sign bit and end. Each case matches its setting, CMINUS and SIGNBIT. A fresh
// site per weight gives each opened port one frame.
TEST(SimFrames, EveryLayoutReadsBackThroughTheFrameScan) {
  struct Case {
    const char* setting;
    const char* minus;
    const char* signBit;
    FrameLayout layout;
  } cases[] = {
      {"09600,E,7,1,002,005,005", "0", "7", {}},
      {"09600,E,7,1,002,004,006", "1", "7", {2, 4, 6, "AB", 1, 3, 7, "\r\n"}},
      {"09600,E,7,1,002,004,006", "3", "2", {2, 4, 6, "AB", 3, 3, 2, "\r"}},
      {"09600,E,7,1,036,006,007", "2", "7", {36, 6, 7, "GS, ", 2, 3, 7, ""}},
  };
  for (const Case& c : cases) {
    for (long w : {14520L, 0L, -20L, 7L}) {
      SCOPED_TRACE(std::string(c.setting) + " mode " + c.minus + " weight " + std::to_string(w));
      test::PtySite site;
      site.set("CCPORT1", c.setting);
      site.set("CMINUS", c.minus);
      site.set("SIGNBIT", c.signBit);
      ReadingSlot slot;
      ASSERT_TRUE(openReadingSlot(site.devices(), site.settings(), 1, slot));
      site.send(1, c.layout.frame(w));
      EXPECT_EQ(readWeight(site.devices(), slot, SignRule::from(site.settings()), 0).weight, w);
    }
  }
}

TEST(SimProfile, StepsByFrame) {
  // At 100 ms per frame each step's seconds become frame counts. Hold 0.3 s gives 3 frames of 0,
  // the ramp gives 4 frames from 100 to 400, then silence 2, half 1, ctl 1 carrying 60, noise 10
  // within 5 of 1000 and garbage 1. So 21 reads end on the last noise frame, and the 22nd is
  // garbage.
  Profile p = Profile::parse("hold:0:0.3;ramp:100:400:0.4;silence:0.2;half:50:0.1;ctl:60:0.1;noise:1000:5:1;garbage:0.1", 100);
  std::vector<Emit> got;
  for (int i = 0; i < 21; ++i) got.push_back(p.next());
  auto weight = [&](int i) { return got[static_cast<std::size_t>(i)].weight; };
  auto kind = [&](int i) { return got[static_cast<std::size_t>(i)].kind; };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(weight(i), 0);
  EXPECT_EQ(weight(3), 100);
  EXPECT_EQ(weight(4), 200);
  EXPECT_EQ(weight(5), 300);
  EXPECT_EQ(weight(6), 400);
  EXPECT_EQ(kind(7), Emit::Kind::Nothing);
  EXPECT_EQ(kind(8), Emit::Kind::Nothing);
  EXPECT_EQ(kind(9), Emit::Kind::Half);
  EXPECT_EQ(kind(10), Emit::Kind::Control);
  EXPECT_EQ(weight(10), 60);
  bool varied = false;
  for (int i = 11; i < 21; ++i) {
    EXPECT_EQ(kind(i), Emit::Kind::Frame);
    EXPECT_LE(std::labs(weight(i) - 1000), 5);
    varied = varied || weight(i) != weight(11);
  }
  EXPECT_TRUE(varied);
  EXPECT_EQ(p.next().kind, Emit::Kind::Garbage);
  // After the last step the last weight holds.
  Emit after = p.next();
  EXPECT_EQ(after.kind, Emit::Kind::Frame);
  EXPECT_LE(std::labs(after.weight - 1000), 5);
}

TEST(SimProfile, LoopAndBadSteps) {
  Profile p = Profile::parse("hold:1:0.1;hold:2:0.1", 100);
  // loop restarts at the first step after the last, so two one-frame holds alternate; each bad
  // text throws invalid_argument.
  p.loop = true;
  std::vector<long> w;
  for (int i = 0; i < 5; ++i) w.push_back(p.next().weight);
  EXPECT_EQ(w, (std::vector<long>{1, 2, 1, 2, 1}));
  for (const char* bad : {"", "hold", "hold:x", "ramp:1:2", "fly:3", "hold:1:-2", "silence", "noise:1:2:3:4"})
    EXPECT_THROW(Profile::parse(bad, 100), std::invalid_argument) << bad;
}

TEST(SimProgram, HoldsASteadyWeightOnItsLinkUntilStopped) {
  test::TempDir dir;
  auto link = dir / "ttyScale";
  std::string linkArg = link.string();
  const char* argv[] = {KELVO_SCALE_SIM, "--link", linkArg.c_str(), "--weight", "14520", "--interval", "20", "--quiet", nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, KELVO_SCALE_SIM, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  // Waits up to 2 s (200 × 10 ms) for the simulator to create its link before a port map opens it.
  for (int i = 0; i < 200 && !std::filesystem::exists(link); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(std::filesystem::exists(link));

  test::TestWorkstation ws;
  SystemClock wall;
  Runtime rt{Platform{&wall, &ws.messages, &ws.errorDialog, &ws.launcher}};
  PortMap map;
  map.setDevice(1, link.string());
  rt.component<Devices>().setPortMap(map);
  ReadingSlot slot;
  ASSERT_TRUE(openReadingSlot(rt.component<Devices>(), DeviceSettings{}, 1, slot));
  for (int i = 0; i < 3; ++i) {
    Reading r = readWeight(rt.component<Devices>(), slot, SignRule{}, 0);
    EXPECT_EQ(r.weight, 14520);
    EXPECT_FALSE(r.noSignal);
  }
  slot.close();

  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

}  // namespace
}  // namespace kelvo
