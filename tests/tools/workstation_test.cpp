// Two workstations on one shared site, each with its own settings file written by
// kelvo-admin workstation: each keeps its own ports and printer, both share the site's keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime.h"
#include "shell/configuration.h"
#include "shell/profile_file.h"
#include "tests/support/process.h"
#include "tests/support/scripted_services.h"
#include "tests/support/temp_dir.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using test::ProcessOptions;
using test::ProcessRun;

class Workstations : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(run(KELVO_ADMIN, {"init", site.string()}, "adm1\n").code, 0);
    ProfileFile ini(site / "KELVO.INI");
    ASSERT_TRUE(ini.set("Main", "Name", "Shared Co"));
    ASSERT_TRUE(ini.set("Ports", "COM1", "/dev/ttyS0"));
    ASSERT_TRUE(ini.set("Ports", "COM2", "scale-com2"));  // a device beside the site's KELVO.INI
    ASSERT_TRUE(ini.set("Comm", "Default", "112"));
  }
  // A process with this test's configuration folder as the account's.
  ProcessRun run(const char* program, std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), program);
    ProcessOptions o;
    o.input = input;
    o.env = {"XDG_CONFIG_HOME=" + config.string(), "QT_QPA_PLATFORM=offscreen"};
    return test::runProcess(args, o);
  }
  fs::path own(const char* name) { return config / "kelvo" / (std::string(name) + ".ini"); }

  test::TempDir dir;
  fs::path site = dir / "site";
  fs::path config = dir / "config";
};

TEST_F(Workstations, EachKeepsItsOwnPortsAndPrinterAndSharesTheSiteKeys) {
  for (const char* name : {"scale1", "scale2"}) {
    ProcessRun made = run(KELVO_ADMIN, {"workstation", site.string(), "--name", name});
    ASSERT_EQ(made.code, 0) << made.all();
    EXPECT_NE(made.out.find("kelvo " + own(name).string()), std::string::npos) << made.out;
  }
  // Written from the site's values of the workstation's keys only.
  ProfileFile first(own("scale1"));
  EXPECT_EQ(first.find("Site", "Dir"), site.string());
  EXPECT_EQ(first.find("Ports", "COM1"), "/dev/ttyS0");
  EXPECT_EQ(first.find("Ports", "COM2"), (site / "scale-com2").string()) << "still the site's device";
  EXPECT_EQ(first.find("Comm", "Default"), "112");
  EXPECT_EQ(first.find("Main", "Name"), std::nullopt);
  // The second workstation has its indicator on another port and weighs on scale 2.
  ProfileFile second(own("scale2"));
  ASSERT_TRUE(second.set("Ports", "COM1", "relative-com1"));
  ASSERT_TRUE(second.set("Comm", "Default", "212"));

  struct Case {
    const char* name;
    std::string port, scales;
  } cases[] = {{"scale1", "/dev/ttyS0", "112"}, {"scale2", (config / "kelvo" / "relative-com1").string(), "212"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestWorkstation ws;
    loadConfigurationFile(ws.rt, own(c.name));
    EXPECT_EQ(ws.rt.vars().text("CHLINE"), "Shared Co");
    EXPECT_EQ(ws.rt.vars().text("CCPORT"), c.scales);
    EXPECT_EQ(siteSetting(ws.rt, "Ports", "COM1"), c.port);
    EXPECT_EQ(ws.rt.paths().base(), site) << "relative folders are the site's";
    EXPECT_EQ(ws.rt.vars().text("VARFILE"), ".\\KELVO.INI");
  }

  // The settings dialogs write a workstation's key to its own file, a site key to the site.
  test::TestWorkstation ws;
  loadConfigurationFile(ws.rt, own("scale2"));
  const std::string siteBefore = test::readFile(site / "KELVO.INI");
  ASSERT_TRUE(writeSetting(ws.rt, "Misc", "Printer", Value::text("N")));
  EXPECT_EQ(test::readFile(site / "KELVO.INI"), siteBefore);
  EXPECT_EQ(ProfileFile(own("scale2")).find("Misc", "Printer"), "N");
  EXPECT_EQ(ProfileFile(own("scale1")).find("Misc", "Printer"), "Y");
  ASSERT_TRUE(writeSetting(ws.rt, "Main", "Name", Value::text("Renamed Co")));
  EXPECT_EQ(ProfileFile(site / "KELVO.INI").find("Main", "Name"), "Renamed Co");
  EXPECT_EQ(ProfileFile(own("scale2")).find("Main", "Name"), std::nullopt);
  test::TestWorkstation other;
  loadConfigurationFile(other.rt, own("scale1"));
  EXPECT_EQ(other.rt.vars().text("CHLINE"), "Renamed Co");
}

TEST_F(Workstations, RefusalsLeaveEveryFileAsItWas) {
  ASSERT_EQ(run(KELVO_ADMIN, {"workstation", site.string()}).code, 0);
  const std::string written = test::readFile(own("kelvo"));
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  } cases[] = {
      {{"workstation", site.string()}, 1, "exists already; --force replaces it"},
      {{"workstation", (dir / "nowhere").string()}, 1, "no site in"},
      {{"workstation", site.string(), "--name", "../x"}, 2, "cannot name a file"},
      {{"workstation"}, 2, "usage: kelvo-admin workstation DIR"},
  };
  for (const Case& c : cases) {
    ProcessRun r = run(KELVO_ADMIN, c.args);
    EXPECT_EQ(r.code, c.code) << r.all();
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_EQ(test::readFile(own("kelvo")), written);
  EXPECT_FALSE(fs::exists(dir / "x.ini"));

  // The program started without an argument uses this account's file: a site that is not
  // there (moved, not mounted) is said so, and no new KELVO.INI is made where it was.
  fs::rename(site, dir / "moved");
  ProcessRun started = run(KELVO_PROGRAM, {});
  EXPECT_EQ(started.code, 1) << started.all();
  EXPECT_NE(started.err.find("the workstation file " + own("kelvo").string() + " names the site " + site.string() +
                             ", which has no KELVO.INI"),
            std::string::npos)
      << started.err;
  EXPECT_FALSE(fs::exists(site));
  ASSERT_EQ(run(KELVO_ADMIN, {"workstation", (dir / "moved").string(), "--force"}).code, 0);
  EXPECT_EQ(ProfileFile(own("kelvo")).find("Site", "Dir"), (dir / "moved").string());
}

}  // namespace
}  // namespace kelvo
