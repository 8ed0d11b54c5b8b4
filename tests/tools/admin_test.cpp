// kelvo-admin as a site administrator runs it: a real process on a real site directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "core/cp874.h"
#include "shell/passwords.h"
#include "shell/users.h"
#include "storage/dbf_file.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"
#include "tests/support/process.h"
#include "tests/support/scripted_services.h"
#include "tests/support/temp_dir.h"

namespace kelvo {
namespace {

using AdminRun = test::ProcessRun;

// Runs kelvo-admin with `args`, feeding `input` on standard input; standard error joins the output.
AdminRun admin(const std::string& args, const std::string& input = "") {
  return test::runCommandLine(KELVO_ADMIN, args, input);
}

bool logsIn(const std::filesystem::path& dir, const char* code, const char* password) {
  test::TestWorkstation ws;
  installExpressions(ws.rt);
  ws.rt.vars().setPublic("CDRV1", Value::text(dir.string() + "/"));
  return identifyUser(ws.rt, code, password);
}

// A password typed at a terminal is asked for, never shown, and read even when typed the
// moment the prompt appears, whichever command asks. The directory holds no user list, so
// the typed password reaching the program shows as a refused log-in.
TEST(Admin, APasswordTypedAtATerminalIsNotShown) {
  test::TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"ticket", dir.path().string(), "12", "--user", "ADMIN", "--pdf", (dir / "t.pdf").string()},
        std::vector<std::string>{"weigh", dir.path().string(), "--user", "ADMIN"}}) {
    SCOPED_TRACE(args.front());
    std::string shown =
        test::runOnTerminal(KELVO_ADMIN, args, {.inputOnTerminal = true, .prompt = "Password: ", .typed = "Zq7Xw9\n"})
            .shown;
    EXPECT_NE(shown.find("Password: "), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Zq7Xw9"), std::string::npos) << shown;
    EXPECT_NE(shown.find("ชื่อและรหัสผ่านไม่ถูกต้อง"), std::string::npos) << shown;
  }
}

TEST(Admin, DemoBuildsASoundSiteWhoseAdministratorLogsIn) {
  test::TempDir dir;
  AdminRun demo = admin("demo " + (dir / "site").string());
  ASSERT_EQ(demo.code, 0) << demo.out;
  auto at = demo.out.find("log in as ADMIN (all rights) with password ");
  ASSERT_NE(at, std::string::npos) << demo.out;
  std::string password = demo.out.substr(at + 43, 6);
  EXPECT_TRUE(logsIn(dir / "site", "ADMIN", password.c_str()));
  EXPECT_FALSE(logsIn(dir / "site", "ADMIN", "WRONG"));
  AdminRun check = admin("check " + (dir / "site").string());
  EXPECT_EQ(check.code, 0) << check.out;
  for (const char* pic : {"MAIN.BMP", "goodbye.bmp", "welcome.bmp", "door.bmp", "Process.bmp"})
    EXPECT_TRUE(std::filesystem::exists(dir / "site" / "bitmaps" / pic)) << pic;
  // A second run refuses to touch the existing site.
  AdminRun again = admin("demo " + (dir / "site").string());
  EXPECT_NE(again.code, 0);
  EXPECT_TRUE(logsIn(dir / "site", "ADMIN", password.c_str()));
}

TEST(Admin, PasswdSetsAPasswordFromStandardInputForAnExistingUserOnly) {
  test::TempDir dir;
  AdminRun demo = admin("demo " + (dir / "site").string());
  ASSERT_EQ(demo.code, 0);
  auto at = demo.out.find("log in as ADMIN (all rights) with password ");
  ASSERT_NE(at, std::string::npos) << demo.out;
  std::string password = demo.out.substr(at + 43, 6);
  // The administrator's own password on the first line, the new one on the second.
  AdminRun ok = admin("passwd " + (dir / "site").string() + " admin --user admin", password + "\nnew1\n");
  EXPECT_EQ(ok.code, 0) << ok.out;
  EXPECT_TRUE(logsIn(dir / "site", "ADMIN", "NEW1"));
  struct Case {
    const char* args;
    const char* input;
  } refused[] = {{" GHOST --user ADMIN", "new1\nabc\n"},
                 {" ADMIN --user ADMIN", "new1\n\n"},
                 {" ADMIN --user ADMIN", "new1\ntoolong1\n"},
                 {" ADMIN --user ADMIN", "new1\n"},
                 {" ADMIN --user ADMIN", ""}};
  for (const Case& c : refused) {
    AdminRun r = admin("passwd " + (dir / "site").string() + c.args, c.input);
    EXPECT_NE(r.code, 0) << c.args << " / " << c.input;
  }
  EXPECT_TRUE(logsIn(dir / "site", "ADMIN", "NEW1"));
}

TEST(Admin, UpgradeWidensAnOldUserTableKeepingEveryRecord) {
  test::TempDir dir;
  ASSERT_EQ(admin("init " + (dir / "site").string()).code, 0);
  // Replace the user table by one of an earlier installation: PASS_W 6 wide, three users,
  // one marked deleted.
  std::filesystem::path site = dir / "site";
  for (const char* f : {"Userlist.DBF", "Userlist.NTX"}) std::filesystem::remove(site / f);
  {
    test::TestWorkstation ws;
    installExpressions(ws.rt);
    DbfFile::create(site / "Userlist.DBF",
                    {{"CODE", 'C', 6}, {"NAME", 'C', 60}, {"TRUSTEE", 'C', 80}, {"PASS_W", 'C', 6}, {"REMARKS", 'C', 60}},
                    ws.rt.clock().today());
    ASSERT_TRUE(NET_USE(ws.rt, site.string() + "/Userlist", true, 5));
    WorkArea& a = workAreas(ws.rt).current();
    for (const char* code : {"ANN", "BOB", "CAT"}) {
      ASSERT_TRUE(ADD_REC(ws.rt, 0));
      a.setField("CODE", Value::text(code));
      a.setField("NAME", Value::text(tis("ผู้ใช้ ") + code));
      a.setField("PASS_W", Value::text("x#9!kq"));
    }
    a.setDeleted(true);
    a.commit();
  }
  AdminRun up = admin("upgrade " + site.string());
  ASSERT_EQ(up.code, 0) << up.out;
  EXPECT_TRUE(std::filesystem::exists(site / "Userlist.OLD"));
  {
    test::TestWorkstation ws;
    installExpressions(ws.rt);
    ASSERT_TRUE(NET_USE(ws.rt, site.string() + "/Userlist", false, 5));
    WorkArea& a = workAreas(ws.rt).current();
    EXPECT_EQ(a.reccount(), 3u);
    a.goTo(2);
    EXPECT_EQ(a.field("NAME").asText().substr(0, 10), tis("ผู้ใช้ BOB"));
    EXPECT_EQ(a.field("PASS_W").asText().size(), 128u);
    a.goTo(3);
    EXPECT_TRUE(a.deleted());
  }
  // Nobody can log in to give BOB a new password: the owner of the folder recovers it.
  ASSERT_EQ(admin("passwd " + site.string() + " BOB --recover", "b0b\n").code, 0);
  EXPECT_TRUE(logsIn(site, "BOB", "B0B"));
  EXPECT_EQ(admin("check " + site.string()).code, 0);
  // AdminRun again: nothing to do.
  AdminRun twice = admin("upgrade " + site.string());
  EXPECT_EQ(twice.code, 0);
  EXPECT_NE(twice.out.find("up to date"), std::string::npos);
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

TEST(Admin, InitWithAnAdministratorMakesACompleteSiteTheAdministratorLogsInto) {
  test::TempDir dir;
  AdminRun init = admin("init " + (dir / "site").string() + " --admin boss", "s3cret\n");
  ASSERT_EQ(init.code, 0) << init.out;
  EXPECT_TRUE(logsIn(dir / "site", "BOSS", "S3CRET"));
  // The configuration is complete, with the paths relative to the site's own folder.
  std::string ini = test::readFile(dir / "site" / "KELVO.INI");
  EXPECT_NE(ini.find("[Format]"), std::string::npos);
  for (const char* line : {"Table=.\\\r\n", "Exe=.\\\r\n", "BackUp=.\\backup\\\r\n", "Work=.\\work\\\r\n"})
    EXPECT_NE(ini.find(line), std::string::npos) << line << ini;
  // No password, no site: nothing is created.
  AdminRun refused = admin("init " + (dir / "other").string() + " --admin BOSS", "");
  EXPECT_NE(refused.code, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "other" / "Userlist.DBF"));
  EXPECT_EQ(admin("init " + (dir / "x").string() + " --admin TOOLONG1", "pw\n").code, 2);
}

}  // namespace
}  // namespace kelvo

#include <signal.h>
#include <unistd.h>

namespace kelvo {
namespace {

// The commissioning rehearsal: the simulator plays an indicator on a pseudo-terminal and
// kelvo-admin scale --once reads one stable weight from it with the site's settings.
TEST(Admin, ScaleOnceReadsAStableWeightFromTheSimulator) {
  test::TempDir dir;
  ASSERT_EQ(admin("init " + (dir / "site").string()).code, 0);
  std::string link = (dir / "indicator").string();
  pid_t sim = ::fork();
  ASSERT_GE(sim, 0);
  if (sim == 0) {
    ::execl(KELVO_SCALE_SIM, KELVO_SCALE_SIM, "--link", link.c_str(), "--weight", "14520", "--quiet",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  for (int i = 0; i < 100 && !std::filesystem::exists(link); ++i) ::usleep(20000);
  AdminRun scale = admin("scale " + (dir / "site").string() + " --device " + link + " --once");
  ::kill(sim, SIGTERM);
  ::waitpid(sim, nullptr, 0);
  EXPECT_EQ(scale.code, 0) << scale.out;
  EXPECT_NE(scale.out.find("14,520 Kg. stable"), std::string::npos) << scale.out;
  EXPECT_EQ(scale.out.find("warning"), std::string::npos) << scale.out;
  // A device that is not there is reported, not waited on for ever.
  AdminRun missing = admin("scale " + (dir / "site").string() + " --device " + (dir / "nothing").string() + " --once");
  EXPECT_NE(missing.code, 0) << missing.out;
}

// A frame layout that does not match the indicator's can read a believable weight, marked
// stable: the indicator sends a longer header and weight field than the site's setting
// reads. scale still prints what it reads, and warns once per kind: characters that are no
// digits in the weight field, a weight that is no multiple of the division.
TEST(Admin, ScaleWarnsWhenTheFrameLayoutCannotBeRight) {
  test::TempDir dir;
  ASSERT_EQ(admin("init " + (dir / "site").string()).code, 0);
  struct Case {
    std::vector<const char*> sim;
    const char* division;  // nullptr: the default
    std::vector<std::string> warnings;
  } cases[] = {
      // The header "ST,G" plus two blanks, "014520": the site reads "  014", 14 kg.
      {{"--header", "7", "--width", "6"}, nullptr, {"the reading 14 kg is not a whole multiple of the division 10 kg"}},
      // A header text reaching into the weight field the site reads: "RO014" holds "RO".
      {{"--header", "7", "--width", "6", "--header-text", "ST,GROSS"},
       nullptr,
       {"the weight field \"RO014\" holds RO", "the reading 14 kg is not a whole multiple"}},
      // A right layout, a division of 20: 14,520 is a multiple; with 7 kg it is not.
      {{}, "20", {}},
      {{}, "7", {"the reading 14520 kg is not a whole multiple of the division 7 kg"}},
  };
  for (const Case& c : cases) {
    std::string link = (dir / "indicator").string();
    std::filesystem::remove(link);
    pid_t sim = ::fork();
    ASSERT_GE(sim, 0);
    if (sim == 0) {
      std::vector<const char*> argv{KELVO_SCALE_SIM, "--link", link.c_str(), "--weight", "14520", "--quiet", "--interval", "20"};
      argv.insert(argv.end(), c.sim.begin(), c.sim.end());
      argv.push_back(nullptr);
      ::execv(KELVO_SCALE_SIM, const_cast<char* const*>(argv.data()));
      ::_exit(127);
    }
    for (int i = 0; i < 100 && !std::filesystem::exists(link); ++i) ::usleep(20000);
    std::string args = "scale " + (dir / "site").string() + " --device " + link + " --once";
    if (c.division) args += std::string(" --division ") + c.division;
    AdminRun scale = admin(args);
    ::kill(sim, SIGTERM);
    ::waitpid(sim, nullptr, 0);
    EXPECT_EQ(scale.code, 0) << args << "\n" << scale.out;
    std::size_t warned = 0;
    for (std::size_t at = scale.out.find("warning:"); at != std::string::npos; at = scale.out.find("warning:", at + 1))
      ++warned;
    EXPECT_EQ(warned, c.warnings.size()) << scale.out;
    for (const std::string& w : c.warnings) EXPECT_NE(scale.out.find(w), std::string::npos) << w << "\n" << scale.out;
  }
  EXPECT_EQ(admin("scale " + (dir / "site").string() + " --division 0").code, 2);
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

TEST(Admin, EvalUsesTheSitesSettingsAndNeverWritesItsFile) {
  test::TempDir dir;
  ASSERT_EQ(admin("init " + (dir / "site").string()).code, 0);
  test::writeFile(dir / "site" / "KELVO.INI", "[Misc]\r\nTax Rate=10.00\r\n");  // a short, hand-made file
  struct Case {
    std::string args;
    int code;
    const char* output;
  } cases[] = {
      {(dir / "site").string() + " \"VAL(CTAXRATE) * 2\"", 0, "20.00"},
      {(dir / "site").string() + " \"Alltrim(EXTICKET)\"", 0, "C \"Alltrim('TICKET3.TXT')\""},
      {"\"Alltrim('TICKET3.TXT')\"", 0, "C \"TICKET3.TXT\""},
      {(dir / "site").string() + " \"1 +\"", 1, "Syntax error"},
      {(dir / "site").string() + " \"NOSUCHNAME\"", 1, "NOSUCHNAME"},
  };
  for (const Case& c : cases) {
    AdminRun r = admin("eval " + c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.output), std::string::npos) << c.args << "\n" << r.out;
  }
  EXPECT_EQ(test::readFile(dir / "site" / "KELVO.INI"), "[Misc]\r\nTax Rate=10.00\r\n");
}

}  // namespace
}  // namespace kelvo
