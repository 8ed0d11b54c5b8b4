/*
 * Tests runProgram, the program's start-up sequence, against a scripted user interface that logs
 * each step. The order checked is: make the dialog font, run the log-in, then show the main window
 * only after a successful log-in. The fixture builds a site with a KELVO.INI whose table path is
 * the temporary folder, and a user table holding one ADMIN account. The last test checks when the
 * start-up sends the reset pattern to a module on a pseudo terminal.
 */
#include "shell/startup.h"

#include <gtest/gtest.h>

#include "core/cp874.h"
#include "devices/devices.h"
#include "devices/pseudo_terminal.h"
#include "shell/main_window.h"
#include "shell/passwords.h"
#include "shell/profile_file.h"
#include "shell/users.h"
#include "storage/dbf_file.h"
#include "storage/expr/expressions.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"
#include "tests/support/scripted_services.h"
#include "tests/support/temp_dir.h"

namespace kelvo {
namespace {

// Plays both the program's interface and its log-in view. run logs CUSER as it stands when the
// log-in starts and makes one try. An empty code stands for a cancel.
struct ScriptedUi final : ProgramUi, LoginView {
  explicit ScriptedUi(Runtime& rt) : rt(rt) {}
  void makeDialogFont() override { steps.push_back("font"); }
  LoginView& loginView() override { return *this; }
  bool run(LoginPresenter& p) override {
    steps.push_back("login CUSER='" + rt.vars().text("CUSER") + "'");
    return !code.empty() && p.ok(code, password);
  }
  void runMainWindow(MainWindow& w) override { steps.push_back("main " + w.title()); }
  Runtime& rt;
  std::vector<std::string> steps;
  std::string code, password;
};

class Startup : public ::testing::Test {
 protected:
  Startup() {
    installExpressions(ws.rt);
    ws.rt.paths().setBase(dir.path());
  }
  // A site: the configuration with the table directory here, and one user.
  void makeSite(const std::string& extraIni = "") {
    // Table points at this folder, so the start-up finds Userlist here. Main/Name later appears in
    // the window title.
    test::writeFile(dir / "KELVO.INI", "[Path]\r\nTable=" + dir.prefix() + "\r\n[Main]\r\nName=ACME\r\n" + extraIni);
    DbfFile::create(dir / "Userlist.dbf",
                    {{"CODE", 'C', 6}, {"NAME", 'C', 60}, {"TRUSTEE", 'C', 80}, {"PASS_W", 'C', 128}, {"REMARKS", 'C', 60}},
                    ws.rt.clock().today());
    ws.rt.vars().setPublic("CDRV1", Value::text(dir.prefix()));
    // Creates ADMIN with password PW and 14 rights bytes.
    setUserAccount(ws.rt, dir.prefix(), "ADMIN", "PW", std::string("Admin"), std::string(14, '\x02'));
    // The areas are closed so that runProgram opens the user table itself.
    workAreas(ws.rt).closeAll();
  }
  test::TempDir dir;
  test::TestWorkstation ws;
};

TEST_F(Startup, CancelledLogInEndsWithoutTheMainWindow) {
  makeSite();
  ScriptedUi ui(ws.rt);
  // A stale CUSER is cleared before the log-in runs, as the logged "CUSER=''" shows. A cancel
  // still ends with 0.
  ws.rt.vars().setPublic("CUSER", Value::text("STALE"));
  EXPECT_EQ(runProgram(ws.rt, std::nullopt, ui), 0);
  EXPECT_EQ(ui.steps, (std::vector<std::string>{"font", "login CUSER=''"}));
  EXPECT_TRUE(ws.messages.shown.empty());  // no message either
}

TEST_F(Startup, SuccessfulLogInShowsTheMainWindowWithTheStartUpTitle) {
  makeSite();
  ScriptedUi ui(ws.rt);
  // Typed in lower case, these still match the account stored as ADMIN/PW.
  ui.code = "admin";
  ui.password = "pw";
  EXPECT_EQ(runProgram(ws.rt, std::nullopt, ui), 0);
  ASSERT_EQ(ui.steps.size(), 3u);
  // The main window is the third step. Its title is a fixed text followed by Main/Name from the
  // file.
  EXPECT_EQ(ui.steps[2], "main " + tis(" โปรแกรมเครื่องชั่งรถบรรทุก : ") + "ACME");
  // CUSER holds the code padded to the 6-character CODE field.
  EXPECT_EQ(ws.rt.vars().text("CUSER"), "ADMIN ");
  // The first start completed the configuration file.
  EXPECT_EQ(ProfileFile(dir / "KELVO.INI").get("Format", "GTotal", ""), "999,999,999.99");
}

TEST_F(Startup, ResetPatternGoesOutOnlyForAPortBetween0And255) {
  PseudoTerminal module;
  // Runs the device waits on the clock.
  ws.rt.component<Devices>().setWaitMode(WaitMode::ClockDriven);
  // The module's message: STX, 0xFF, the low four bits of the pattern as binary digits, CR LF.
  struct Case {
    const char* io;
    const char* reset;
    std::string sent;  // empty: nothing goes out
  } cases[] = {
      {"0", "005", ""},
      {"255", "005", ""},
      {"1", "005", std::string("\x02\xff", 2) + "0101\r\n"},
      {"1", "012", std::string("\x02\xff", 2) + "1100\r\n"},
  };
  for (const Case& c : cases) {
    // Each case writes a new KELVO.INI that maps COM1 to the pseudo terminal.
    test::writeFile(dir / "KELVO.INI", std::string("[Path]\r\nTable=") + dir.prefix() + "\r\n[Comm]\r\nI/O=" + c.io +
                                           "\r\nReset=" + c.reset + "\r\n[Ports]\r\nCOM1=" + module.slavePath() +
                                           "\r\n");
    ScriptedUi ui(ws.rt);  // no user table: the log-in fails after the reset
    runProgram(ws.rt, std::nullopt, ui);
    // When nothing should be sent, a short wait is enough to show silence; 1000 ms leaves room for
    // the message to arrive.
    std::string got = module.receive(std::chrono::milliseconds(c.sent.empty() ? 50 : 1000));
    EXPECT_EQ(got, c.sent) << c.io << " " << c.reset;
  }
}

}  // namespace
}  // namespace kelvo
