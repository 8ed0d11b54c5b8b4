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
struct Indicator {
  pid_t pid = -1;
  Indicator(const std::string& link, long weight) {
    std::filesystem::remove(link);
    pid = ::fork();
    if (pid == 0) {
      std::string w = std::to_string(weight);
      ::execl(KELVO_SCALE_SIM, KELVO_SCALE_SIM, "--link", link.c_str(), "--weight", w.c_str(), "--interval", "20",
              "--quiet", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 200 && !std::filesystem::exists(link); ++i) ::usleep(20000);
  }
  ~Indicator() {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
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

// kelvo-admin demo makes a site whose COM1 is the line run-demo.sh puts the simulator on,
// with the window's pictures: a truck is weighed in at once.
// A weigh session on a site whose folder is on a read-only file system names that, as the
// other commands do, instead of turning the failed open of the users' table into "wrong
// name or password". The site is made on a private file system, then mounted read-only.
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
