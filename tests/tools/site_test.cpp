// Making, moving and copying sites with kelvo-admin as a new administrator would: real
// processes on real site directories, with Thai folder names, relative DIRs, copies.
#include <gtest/gtest.h>

#include <fstream>

#include "core/cp874.h"
#include "shell/users.h"
#include "storage/expr/expressions.h"
#include "tests/support/scripted_services.h"
#include "tests/support/temp_dir.h"
#include "tests/support/process.h"
#include "tests/tools/logs_in.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using test::ProcessOptions;
using test::ProcessRun;

ProcessRun admin(std::vector<std::string> args, ProcessOptions options = {}) {
  args.insert(args.begin(), KELVO_ADMIN);
  return test::runProcess(args, options);
}

ProcessOptions in(const fs::path& cwd, std::string input = "") {
  ProcessOptions o;
  o.cwd = cwd;
  o.input = std::move(input);
  return o;
}

using test::logsIn;

std::string passwordPrinted(const std::string& out, const std::string& code = "ADMIN") {
  std::string marker = "log in as " + code + " (all rights) with password ";
  auto at = out.find(marker);
  return at == std::string::npos ? std::string() : out.substr(at + marker.size(), 6);
}

TEST(Site, InitAndDemoWorkInFoldersWithThaiNames) {
  test::TempDir tmp;
  fs::create_directory(tmp / "เอกสาร");
  struct Case {
    const char* command;
    fs::path dir;
  } cases[] = {{"init", tmp / "ไซต์ทดสอบ"}, {"demo", tmp / "เอกสาร" / "ไซต์ตัวอย่าง"}};
  for (const Case& c : cases) {
    ProcessRun made = admin({c.command, c.dir.string()});
    ASSERT_EQ(made.code, 0) << c.command << "\n" << made.all();
    std::string password = passwordPrinted(made.out);
    ASSERT_EQ(password.size(), 6u) << made.out;
    EXPECT_TRUE(logsIn(c.dir, "ADMIN", password.c_str())) << c.command;
    EXPECT_TRUE(fs::exists(c.dir / "bitmaps" / "MAIN.BMP"));
    ProcessRun check = admin({"check", c.dir.string()});
    EXPECT_EQ(check.code, 0) << check.all();
    // The first line names the site's own folder, spelled as the file system has it.
    EXPECT_EQ(check.firstErrLine(), "kelvo-admin check: site " + (c.dir / "KELVO.INI").string() + ": tables " +
                                        c.dir.string() + ", data " + c.dir.string());
  }
}

TEST(Site, AMovedOrCopiedSiteIsTheSiteInDirNeverTheOneItCameFrom) {
  test::TempDir tmp;
  ProcessRun made = admin({"demo", (tmp / "first").string()});
  ASSERT_EQ(made.code, 0) << made.all();
  std::string password = passwordPrinted(made.out);
  fs::copy(tmp / "first", tmp / "copy", fs::copy_options::recursive);
  fs::rename(tmp / "first", tmp / "moved");

  // A new password on the copy leaves the moved original alone.
  ProcessRun passwd = admin({"passwd", (tmp / "copy").string(), "ADMIN", "--user", "ADMIN"},
                               in(tmp.path(), password + "\nother1\n"));
  ASSERT_EQ(passwd.code, 0) << passwd.all();
  EXPECT_NE(passwd.firstErrLine().find((tmp / "copy").string()), std::string::npos) << passwd.err;
  EXPECT_TRUE(logsIn(tmp / "copy", "ADMIN", "OTHER1"));
  EXPECT_TRUE(logsIn(tmp / "moved", "ADMIN", password.c_str()));
  EXPECT_FALSE(logsIn(tmp / "moved", "ADMIN", "OTHER1"));

  for (const char* site : {"moved", "copy"}) {
    ProcessRun check = admin({"check", (tmp / site).string()});
    EXPECT_EQ(check.code, 0) << site << "\n" << check.all();
    EXPECT_NE(check.firstErrLine().find("tables " + (tmp / site).string()), std::string::npos) << check.err;
  }
}

TEST(Site, RelativeDirIsTakenFromTheWorkingDirectoryOnce) {
  test::TempDir tmp;
  ProcessRun rel = admin({"init", "rel"}, in(tmp.path()));
  ASSERT_EQ(rel.code, 0) << rel.all();
  EXPECT_TRUE(fs::exists(tmp / "rel" / "KELVO.INI"));
  EXPECT_FALSE(fs::exists(tmp / "rel" / "rel"));
  // From a folder inside the new site's folder, "..": the site lands there, nothing outside.
  fs::create_directories(tmp / "outer" / "sub");
  ProcessRun up = admin({"init", ".."}, in(tmp / "outer" / "sub"));
  ASSERT_EQ(up.code, 0) << up.all();
  EXPECT_TRUE(fs::exists(tmp / "outer" / "KELVO.INI"));
  EXPECT_TRUE(fs::exists(tmp / "outer" / "WData.DBF"));
  EXPECT_FALSE(fs::exists(tmp / "KELVO.INI"));
  EXPECT_FALSE(fs::exists(tmp / "outer" / "sub" / "KELVO.INI"));
  EXPECT_EQ(admin({"check", "."}, in(tmp / "outer")).code, 0);
}

TEST(Site, InitAlwaysMakesAnAdministrator) {
  test::TempDir tmp;
  struct Case {
    std::vector<std::string> options;
    std::string input, code, password;
  } cases[] = {
      {{}, "", "ADMIN", ""},                               // nothing on standard input: a printed random password
      {{}, "gate1\n", "ADMIN", "GATE1"},                   // the password from standard input
      {{"--admin", "boss"}, "pw\n", "BOSS", "PW"},         // the code named
      {{"--admin", "สมชาย"}, "pw\n", tis("สมชาย"), "PW"},  // five Thai letters fit the six places
  };
  int n = 0;
  for (const Case& c : cases) {
    fs::path dir = tmp / ("site" + std::to_string(++n));
    std::vector<std::string> args{"init", dir.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ProcessRun r = admin(args, in(tmp.path(), c.input));
    ASSERT_EQ(r.code, 0) << r.all();
    std::string password = c.password.empty() ? passwordPrinted(r.out) : c.password;
    ASSERT_FALSE(password.empty()) << r.out;
    EXPECT_TRUE(logsIn(dir, c.code, password.c_str())) << dir;
    EXPECT_FALSE(logsIn(dir, c.code, "WRONG")) << dir;
  }
  // A code too long in the table's code page (seven Thai letters) is wrong usage; nothing is made.
  ProcessRun tooLong = admin({"init", (tmp / "x").string(), "--admin", "สมชายดี"}, in(tmp.path(), "pw\n"));
  EXPECT_EQ(tooLong.code, 2) << tooLong.all();
  EXPECT_FALSE(fs::exists(tmp / "x"));
}

TEST(Site, InitMakesNoParentAndAFailedInitKeepsNothingItMade) {
  test::TempDir tmp;
  ProcessRun deep = admin({"init", (tmp / "a" / "b").string()});
  EXPECT_EQ(deep.code, 1) << deep.all();
  EXPECT_NE(deep.err.find((tmp / "a").string() + " does not exist"), std::string::npos) << deep.err;
  EXPECT_FALSE(fs::exists(tmp / "a"));

  // A file where the pictures' folder goes: init fails after making the other folders and
  // the tables, and takes them all away again; the folder it was given and the file stay.
  fs::create_directory(tmp / "site");
  test::writeFile(tmp / "site" / "bitmaps", "not a folder");
  ProcessRun failed = admin({"init", (tmp / "site").string()});
  EXPECT_EQ(failed.code, 1) << failed.all();
  EXPECT_NE(failed.err.find((tmp / "site" / "bitmaps").string()), std::string::npos) << failed.err;
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(tmp / "site")) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"bitmaps"});

  // A demo in a new folder that fails takes the folder away too.
  fs::create_directory(tmp / "ro");
  test::writeFile(tmp / "ro" / "KELVO.INI", "[Main]\r\n");
  EXPECT_EQ(admin({"demo", (tmp / "ro").string()}).code, 1);
  EXPECT_EQ(test::readFile(tmp / "ro" / "KELVO.INI"), "[Main]\r\n");
}

}  // namespace
}  // namespace kelvo
