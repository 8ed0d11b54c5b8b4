// kelvo-admin weigh run as a process on a site made by kelvo-admin init, with the indicator
// simulator on a pseudo-terminal that the site's COM1 points to: a truck is weighed in and
// out by script, the weights come from the line, and the amounts and the record are right.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shell/profile_file.h"
#include "tests/support/process.h"
#include "tests/weighing/weighing_fixture.h"
#include "tests/weighing/window_site.h"
#include "weighing/form_variables.h"

namespace kelvo::weighing {
namespace {

struct AdminRun {
  int code;
  std::string out;
};

// Runs kelvo-admin with `args`, `input` on standard input; standard error kept apart.
AdminRun admin(const test::TempDir&, const std::string& args, const std::string& input) {
  test::ProcessRun r = test::runCommandLine(KELVO_ADMIN, args, input, false);
  return {r.code, r.out + r.err};
}

// The simulator holding `weight` on the line named `link`, for the life of this object.
struct Indicator : test::SimulatedIndicator {
  Indicator(const std::string& link, long weight) : SimulatedIndicator(KELVO_SCALE_SIM, link, weight) {}
};

TEST(AdminWeigh, WeighsATruckInAndOutFromTheSimulatedIndicator) {
  test::TempDir tmp;
  std::string site = (tmp / "site").string();
  AdminRun init = admin(tmp, "init " + site + " --admin BOSS", "boss12\n");
  ASSERT_EQ(init.code, 0) << init.out;
  std::string link = (tmp / "com1").string();
  ProfileFile ini(tmp / "site" / "KELVO.INI");
  ASSERT_TRUE(ini.set("Ports", "COM1", link));
  ASSERT_TRUE(ini.set("Comm", "Timer", "30"));
  {  // the code tables a weigh-out needs
    test::WeighingStation s(tmp);
    s.rt().vars().setPublic("CDRV1", Value::text(site + "/"));
    const std::pair<const char*, const char*> codes[] = {
        {"Cartype", "SAND"}, {"Company", "C01"}, {"Product", "P01"}, {"Subcon", "S01"}};
    for (auto [table, code] : codes) {
      const TableDef& d = *findTable(table);
      ASSERT_TRUE(OPEN(s.rt(), site + "/", d.file, d.indexes[0].key, false, d.file, d.indexes[0].file));
      WorkArea& a = s.areas().current();
      ASSERT_TRUE(ADD_REC(s.rt(), 0));
      a.setField("CODE", Value::text(code));
      a.setField("NAME", Value::text(std::string("name of ") + code));
      if (std::string(table) == "Cartype") a.setField("FACTOR", Value::text("2"));
      if (std::string(table) == "Product") a.setField("PRICE_T", Value::number(120));
      a.commit();
      a.close();
    }
  }

  AdminRun wrong = admin(tmp, "weigh " + site + " --user BOSS", "nope\ntwo\n");
  EXPECT_EQ(wrong.code, 1) << wrong.out;
  EXPECT_NE(wrong.out.find("ชื่อและรหัสผ่านไม่ถูกต้อง"), std::string::npos) << wrong.out;
  EXPECT_EQ(admin(tmp, "weigh " + site, "boss12\n").code, 2);

  AdminRun in;
  {
    Indicator scale(link, 14520);
    in = admin(tmp, "weigh " + site + " --user BOSS",
               "boss12\ntwo\nfield CSAY01 70-1234\nfield CSAY02 SAND\nweigh 1\nsave\nshow\nclose\n");
  }
  ASSERT_EQ(in.code, 0) << in.out;
  EXPECT_EQ(test::shown(in.out, "CSAY22"), "14520") << in.out;
  EXPECT_EQ(test::shown(in.out, "CSAY19"), "0000000001");
  EXPECT_EQ(test::shown(in.out, "CSSAY3"), "รอออก");
  EXPECT_EQ(test::shown(in.out, "CSCALEIN"), "1");
  EXPECT_FALSE(test::linesWith(in.out, "SOUND 10").empty()) << in.out;

  AdminRun out;
  {
    Indicator scale(link, 5230);
    out = admin(tmp, "weigh " + site + " --user BOSS",
                "boss12\ntwo\nfield CSAY01 70-1234\nfield CSAY04 C01\nfield CSAY06 P01\nfield CSAY07 S01\n"
                "weigh 2\nsave\nshow\n");
  }
  ASSERT_EQ(out.code, 0) << out.out;
  EXPECT_TRUE(test::linesWith(out.out, "REFUSED").empty()) << out.out;
  EXPECT_EQ(test::shown(out.out, "CSSAY3"), "เสร็จ") << out.out;
  EXPECT_EQ(test::shown(out.out, "CSAY26"), "5230");
  EXPECT_EQ(test::shown(out.out, "CSAY27"), "9290");
  EXPECT_EQ(test::shown(out.out, "CSAY36"), "1155.60");
  EXPECT_EQ(test::shown(out.out, "CSAY15"), "1/1");

  // An entry left open at the end of input is cancelled and nothing is saved.
  AdminRun open = admin(tmp, "weigh " + site + " --user BOSS", "boss12\ntwo\nfield CSAY01 80-0001\n");
  EXPECT_EQ(open.code, 0) << open.out;
  EXPECT_FALSE(test::linesWith(open.out, "SOUND 11").empty()) << open.out;
}

// The scale's limits hold for a script as for the window: a weight above the capacity is
// refused with exit code 1, also when the script answers yes, unless the command line
// allows the override; then a user with right 14 takes it, and the audit trail names the
// check.
TEST(AdminWeigh, TheScalesLimitsRefuseUnlessOverriddenOnTheCommandLine) {
  test::TempDir tmp;
  std::string site = (tmp / "site").string();
  ASSERT_EQ(admin(tmp, "init " + site + " --admin BOSS", "boss12\n").code, 0);
  std::string link = (tmp / "com1").string();
  ProfileFile ini(tmp / "site" / "KELVO.INI");
  ASSERT_TRUE(ini.set("Ports", "COM1", link));
  ASSERT_TRUE(ini.set("Comm", "Timer", "30"));
  ASSERT_TRUE(ini.set("Scale", "Capacity1", "10000"));
  const std::string script = "boss12\ntwo\nfield CSAY01 70-1234\nanswer yes\nweigh 1\nsave\nshow\n";

  struct Case {
    const char* options;
    int code;
    bool taken;
  } cases[] = {{"", 1, false}, {" --override-scale-checks", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    AdminRun run;
    {
      Indicator scale(link, 14520);
      run = admin(tmp, "weigh " + site + " --user BOSS" + c.options, script);
    }
    EXPECT_EQ(run.code, c.code) << run.out;
    std::vector<std::string> refused = test::linesWith(run.out, "REFUSED weigh 1: ");
    if (c.taken) {
      EXPECT_TRUE(refused.empty()) << run.out;
      EXPECT_EQ(test::shown(run.out, "CSAY22"), "14520") << run.out;
      ASSERT_EQ(test::linesWith(run.out, "ASK ").size(), 1u) << run.out;
    } else {
      ASSERT_EQ(refused.size(), 1u) << run.out;
      EXPECT_NE(refused[0].find("เครื่องชั่ง 1: น้ำหนัก 14,520 กก. เกินพิกัดเครื่องชั่ง 10,000 กก."), std::string::npos);
      EXPECT_TRUE(test::linesWith(run.out, "ASK ").empty()) << "no question without the option";
      EXPECT_EQ(test::shown(run.out, "CSAY22"), "0");
    }
    AdminRun trail = admin(tmp, "dump " + site + " Audit", "");
    EXPECT_EQ(trail.out.find("เกินพิกัดเครื่องชั่ง") != std::string::npos, c.taken) << trail.out;
  }
}

// --help lists every action a script takes and every field the window stores, by its Thai
// label and its name, so that an administrator writes a script without the source.
TEST(AdminWeigh, HelpListsEveryActionAndEveryStoredField) {
  test::TempDir tmp;
  AdminRun help = admin(tmp, "weigh --help", "");
  ASSERT_EQ(help.code, 0) << help.out;
  for (const char* action : {"two", "single", "field NAME VALUE", "weigh 1", "tare 1", "pending", "pick N", "save",
                             "cancel", "edit", "delete", "answer yes", "first", "search TEXT", "direction", "print",
                             "show", "close"})
    EXPECT_NE(help.out.find("  " + std::string(action)), std::string::npos) << action;
  for (const FormField& f : formFields()) {
    if (*f.field == '\0') continue;  // a name or an amount, shown and never typed
    std::string line;
    for (const std::string& l : test::linesWith(help.out, "  "))
      if (l.find(std::string(f.variable) + " ") != std::string::npos && l.find(f.field) != std::string::npos) line = l;
    EXPECT_FALSE(line.empty()) << f.variable << " " << f.field << " is not listed";
  }
  for (const char* label : {"ทะเบียนรถ", "ประเภทการชั่ง", "รหัสบริษัท", "รหัสสินค้า", "อัตราภาษี", "เลขลำดับที่", "น้ำหนัก"})
    EXPECT_NE(help.out.find(label), std::string::npos) << label;
}

// Every refused action says why on its REFUSED line, and a script whose last save was
// refused ends with exit code 1. The site weighs by method 2, so the trucks' stored empty
// weights (T) stand in for the indicator; OPER lacks right 12.
TEST(AdminWeigh, RefusedActionsSayWhyAndARefusedLastSaveFails) {
  test::TempDir tmp;
  std::string site = (tmp / "site").string();
  ASSERT_EQ(admin(tmp, "init " + site + " --admin BOSS", "boss12\n").code, 0);
  ASSERT_EQ(admin(tmp, "user " + site + " OPER --rights 1 --user BOSS", "boss12\noper12\n").code, 0);
  test::writeFile(tmp / "trucks.csv", "CODE,WEIGHT\n70-1234,9000\n70-5555,8000\n");
  ASSERT_EQ(admin(tmp, "import " + site + " TruckDT " + (tmp / "trucks.csv").string() + " --user BOSS", "boss12\n").code, 0);
  ProfileFile ini(tmp / "site" / "KELVO.INI");
  ASSERT_TRUE(ini.set("Misc", "Method", "2"));
  ASSERT_TRUE(ini.set("Misc", "Process", "12"));
  // A truck weighed in, to be weighed out below.
  AdminRun first = admin(tmp, "weigh " + site + " --user OPER", "oper12\ntwo\nfield CSAY01 70-1234\ntare 1\nsave\n");
  ASSERT_EQ(first.code, 0) << first.out;

  struct Case {
    const char* script;
    const char* refused;  // the whole REFUSED line
    int code;
  } cases[] = {
      {"save\n", "REFUSED save: no entry is open (two or single starts one)", 1},
      {"bogus\n", "REFUSED bogus: unknown action (kelvo-admin weigh --help lists them)", 0},
      {"two\nfield CSAY99 1\n", "REFUSED field CSAY99 1: no field CSAY99 (kelvo-admin weigh --help lists them)", 0},
      {"two\nfield CSAY01 70-9999\nfield CSAY03 2\n", "REFUSED field CSAY03 2: the field CSAY03 is not open in this step",
       0},
      {"single\n", "REFUSED single: this site weighs twice: single needs Method 3 of [Misc] and a 3 in its Process", 0},
      {"edit\n", "REFUSED edit: right 12 (การแก้ไขข้อมูลการชั่ง) lacking: คุณไม่มีอำนาจในหัวข้อนี้", 0},
      {"two\nfield CSAY01 70-1234\nclose\n", "REFUSED close: an entry is open: save or cancel it first", 0},
      // The weigh-out needs its four codes: the message, and which are missing.
      {"two\nfield CSAY01 70-5555\nsave\n", "REFUSED save: no weight taken yet (weigh 1|2 or tare 1|2 first)", 1},
      {"two\nfield CSAY01 70-1234\ntare 2\nsave\n",
       "REFUSED save: ยังระบุข้อมูลไม่ครบ (missing CSAY02, CSAY04, CSAY06, CSAY07)", 1},
      // A look-up open: only a pick answers it.
      {"two\nfield CSAY01 70-1234\nfield CSAY04 X\nsave\npick none\n",
       "REFUSED save: a list is open: pick N or pick none", 0},
      // A refused save followed by one that saves: the script did its work.
      {"two\nfield CSAY01 70-1234\ntare 2\nsave\ncancel\ntwo\nfield CSAY01 70-5555\ntare 1\nsave\n",
       "REFUSED save: ยังระบุข้อมูลไม่ครบ (missing CSAY02, CSAY04, CSAY06, CSAY07)", 0},
  };
  for (const Case& c : cases) {
    AdminRun r = admin(tmp, "weigh " + site + " --user OPER", std::string("oper12\n") + c.script);
    EXPECT_EQ(r.code, c.code) << c.script << r.out;
    auto refused = test::linesWith(r.out, "REFUSED");
    ASSERT_EQ(refused.size(), 1u) << c.script << r.out;
    EXPECT_EQ(refused[0], c.refused) << c.script;
  }
}

// kelvo-admin demo makes a site whose COM1 is the line run-demo.sh puts the simulator on,
// with the window's pictures: a truck is weighed in at once.
// A weigh session on a site whose folder is on a read-only file system names that, as the
// other commands do, instead of turning the failed open of the users' table into "wrong
// name or password". The site is made on a private file system, then mounted read-only.
// An indicator port that cannot be opened is named with its reason, as kelvo-admin scale
// names it: a script that comes to read the indicator ends there with exit code 1, nothing
// saved; one that does not only hears of it and goes on.
TEST(AdminWeigh, AnIndicatorThatCannotBeOpenedIsNamedWithTheReason) {
  test::TempDir tmp;
  std::string site = (tmp / "site").string();
  ASSERT_EQ(admin(tmp, "init " + site + " --admin BOSS", "boss12\n").code, 0);
  ASSERT_TRUE(ProfileFile(tmp / "site" / "KELVO.INI").set("Ports", "COM1", (tmp / "no-such-tty").string()));
  const std::string before = test::readFile(tmp / "site" / "WData.DBF");
  AdminRun reads = admin(tmp, "weigh " + site + " --user BOSS", "boss12\ntwo\nfield CSAY01 70-1234\nweigh 1\nsave\n");
  EXPECT_EQ(reads.code, 1) << reads.out;
  EXPECT_NE(reads.out.find("kelvo-admin weigh: cannot read COM1: " + (tmp / "no-such-tty").string() +
                           ": No such file or directory"),
            std::string::npos)
      << reads.out;
  EXPECT_NE(reads.out.find("the script ended at its first weigh action"), std::string::npos) << reads.out;
  EXPECT_EQ(reads.out.find("REFUSED save"), std::string::npos) << "nothing after the weigh action ran: " << reads.out;
  EXPECT_EQ(test::readFile(tmp / "site" / "WData.DBF"), before);
  AdminRun browses = admin(tmp, "weigh " + site + " --user BOSS", "boss12\nlast\n");
  EXPECT_EQ(browses.code, 0) << browses.out;
  EXPECT_NE(browses.out.find("cannot read COM1: " + (tmp / "no-such-tty").string() +
                             ": No such file or directory; the W buttons will not read the indicator"),
            std::string::npos)
      << browses.out;
}

TEST(AdminWeigh, ASiteOnAReadOnlyFileSystemIsNamedNotAWrongPassword) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
  test::TempDir tmp;
  std::string site = (tmp / "site").string();
  std::filesystem::create_directories(site);
  if (::mount("kelvo-test", site.c_str(), "tmpfs", 0, "size=16m") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{site};
  AdminRun init = admin(tmp, "init " + site + " --admin BOSS", "boss12\n");
  ASSERT_EQ(init.code, 0) << init.out;
  ASSERT_EQ(::mount("kelvo-test", site.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);

  AdminRun weigh = admin(tmp, "weigh " + site + " --user BOSS", "boss12\nclose\n");
  EXPECT_EQ(weigh.code, 1) << weigh.out;
  EXPECT_NE(weigh.out.find("Read-only file system"), std::string::npos) << weigh.out;
  EXPECT_NE(weigh.out.find(site + "/"), std::string::npos) << "names the file: " << weigh.out;
  EXPECT_EQ(weigh.out.find("ชื่อและรหัสผ่านไม่ถูกต้อง"), std::string::npos) << weigh.out;
}

TEST(AdminWeigh, TheDemoWeighsOutOfTheBox) {
  test::TempDir tmp;
  std::string site = (tmp / "demo").string();
  AdminRun demo = admin(tmp, "demo " + site, "");
  ASSERT_EQ(demo.code, 0) << demo.out;
  auto at = demo.out.find("log in as ADMIN (all rights) with password ");
  ASSERT_NE(at, std::string::npos) << demo.out;
  std::string password = demo.out.substr(at + 43, 6);
  for (const char* pic : {"prev.bmp", "next.bmp", "top.bmp", "bottom.bmp", "Method1.bmp", "Method2.bmp", "config.bmp",
                          "del.bmp", "inspsma.bmp", "report.bmp", "door.bmp", "truckr.bmp", "truckl.bmp"})
    EXPECT_TRUE(std::filesystem::exists(tmp / "demo" / "bitmaps" / pic)) << pic;
  AdminRun in;
  {
    Indicator scale((tmp / "demo" / "scale-com1").string(), 14520);
    in = admin(tmp, "weigh " + site + " --user ADMIN", password + "\ntwo\nfield CSAY01 70-9999\nweigh 1\nsave\nshow\n");
  }
  ASSERT_EQ(in.code, 0) << in.out;
  EXPECT_EQ(test::shown(in.out, "CSAY22"), "14520") << in.out;
  EXPECT_EQ(test::shown(in.out, "CSSAY3"), "รอออก") << in.out;
}

}  // namespace
}  // namespace kelvo::weighing
