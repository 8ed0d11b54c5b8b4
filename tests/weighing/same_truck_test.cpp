// The same truck weighed in at three workstations at once, each a process of its own: all
// three have typed the registration (none found a pending weighing) before any saves, then
// all save together. Only one pending weighing may come of it; the other two are refused
// and their operators told why, so that the next entry of the truck becomes its weigh-out.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

#include "core/text.h"
#include "tests/weighing/window_site.h"

namespace kelvo::weighing {
namespace {

using test::linesWith;
using test::WindowSite;

constexpr int kStations = 3;
const std::string kRefused = "MSG   ส่วนบันทึกข้อมูลการชั่ง|ข้อมูลนี้ถูกเปลี่ยนแปลงจากเครื่องอื่นแล้ว ไม่ได้บันทึก";

// One workstation: types the weigh-in, says so on `ready`, waits for a byte on `go`, saves.
// Exit code 0 saved, 1 refused with the message, anything else a fault of the test.
int weighInAt(const WindowSite& site, int ready, int go) {
  try {
    std::istringstream in;
    std::ostringstream out;
    ScriptSession session(in, out);
    test::ScriptedErrorDialog errors;
    test::RecordingLauncher launcher;
    Runtime rt(Platform{nullptr, &session, &errors, &launcher});
    installExpressions(rt);
    registerStorageFunctions(rt);
    loadConfiguration(rt, (site.dir / "KELVO.INI").string());
    rt.vars().setPublic("CUSER", Value::text("OP" + std::to_string(getpid() % 1000)));
    rt.vars().setPublic("CTRUSTEE", Value::text(test::trustee()));
    WeighingWindow win(rt, session);
    if (!win.open()) return 2;
    for (const char* line : {"two", "field CSAY01 70-1234", "field CSAY02 SAND", "field CSAY04 C01",
                             "field CSAY06 P01", "field CSAY07 S01", "tare 1"})
      if (!session.act(win, line)) return 3;
    if (win.step() != 1) return 4;  // somebody's weighing was already there
    char c = 'r';
    if (write(ready, &c, 1) != 1 || read(go, &c, 1) != 1) return 5;
    out.str("");
    session.act(win, "save");  // refused, with its REFUSED line, when another was first
    if (win.step() != 0) return 6;
    std::vector<std::string> said = linesWith(out.str(), "MSG ");
    if (said.empty()) return 0;
    return said.size() == 1 && said[0] == kRefused ? 1 : 7;
  } catch (...) {
    return 9;
  }
}

TEST(SameTruck, ThreeWorkstationsWeighingInOneTruckAtOnceMakeOnePendingWeighing) {
  WindowSite site("[Misc]\r\nMethod=2\r\nProcess=123\r\n");
  site.add("TruckDT", {{"CODE", "70-1234"}, {"NAME", "70-1234"}, {"WEIGHT", "14520"}});
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  std::array<pid_t, kStations> kids{};
  for (pid_t& kid : kids) {
    kid = fork();
    ASSERT_GE(kid, 0);
    if (kid == 0) _exit(weighInAt(site, ready[1], go[0]));
  }
  char c;
  for (int i = 0; i < kStations; ++i) ASSERT_EQ(read(ready[0], &c, 1), 1) << "a workstation stopped before saving";
  const char all[kStations] = {'g', 'g', 'g'};
  ASSERT_EQ(write(go[1], all, kStations), kStations);
  int saved = 0, refused = 0;
  for (pid_t kid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(kid, &status, 0), kid);
    ASSERT_TRUE(WIFEXITED(status));
    int code = WEXITSTATUS(status);
    EXPECT_TRUE(code == 0 || code == 1) << "workstation ended with " << code;
    (code == 0 ? saved : refused) += 1;
  }
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(refused, kStations - 1);
  EXPECT_EQ(site.records("WData"), 1u) << "one weighing, and no record of blanks beside it";
  EXPECT_EQ(site.wtext(1, "STAT"), "1");
  EXPECT_EQ(site.wtext(1, "TRUCK"), "70-1234");
}

}  // namespace
}  // namespace kelvo::weighing
