// What every kelvo-admin command answers alike: --help, wherever it stands on the line, with
// that command's usage and exit code 0, touching nothing; and kelvo-admin --version.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace kelvo {
namespace {

using test::ProcessRun;

ProcessRun admin(std::vector<std::string> args) {
  args.insert(args.begin(), KELVO_ADMIN);
  return test::runProcess(args);
}

TEST(AdminManners, HelpOnEveryCommandShowsItsUsageAndExitsZero) {
  const std::vector<std::string> commands = {
      "init",      "check",  "reindex", "repair",   "dump",   "import", "eval",  "upgrade", "passwd",
      "user",      "config", "demo",    "scale",    "report", "export", "audit", "ticket",  "transfer",
      "pack",      "backup", "restore", "purge",    "codes-backup",     "codes-restore",   "weigh",  "token",
      "workstation", "publish", "hq"};
  // The list above is every command the general usage shows.
  ProcessRun all = admin({"--help"});
  ASSERT_EQ(all.code, 0);
  std::set<std::string> listed;
  std::regex line("\n  kelvo-admin ([a-z-]+)");
  for (std::sregex_iterator it(all.out.begin(), all.out.end(), line), end; it != end; ++it) listed.insert((*it)[1]);
  EXPECT_EQ(listed, std::set<std::string>(commands.begin(), commands.end())) << all.out;

  test::TempDir tmp;
  const std::string nowhere = (tmp / "nowhere").string();
  for (const std::string& c : commands) {
    // Alone, after a site that does not exist (nothing is made or read), and as -h.
    for (std::vector<std::string> args : {std::vector<std::string>{c, "--help"}, {c, nowhere, "--help"}, {c, "-h"}}) {
      ProcessRun r = admin(args);
      EXPECT_EQ(r.code, 0) << c << "\n" << r.all();
      EXPECT_EQ(r.out.rfind("usage: kelvo-admin " + c + " ", 0), 0u) << c << "\n" << r.out;
      EXPECT_EQ(r.err, "") << c;
    }
    EXPECT_EQ(admin({"help", c}).out, admin({c, "--help"}).out) << c;
  }
  EXPECT_FALSE(std::filesystem::exists(nowhere)) << "--help made nothing";
  // The longer notes of the commands that have them.
  EXPECT_NE(admin({"transfer", "--help"}).out.find("--select: the boxes of the reading window"), std::string::npos);
  EXPECT_NE(admin({"weigh", "--help"}).out.find("field NAME VALUE"), std::string::npos);
  EXPECT_NE(admin({"config", "--help"}).out.find("--unset removes the key"), std::string::npos);
}

TEST(AdminManners, VersionIsTheProjects) {
  ProcessRun v = admin({"--version"});
  EXPECT_EQ(v.code, 0);
  EXPECT_EQ(v.out, std::string("kelvo-admin ") + KELVO_VERSION + "\n");
  EXPECT_NE(v.out, "kelvo-admin unknown\n");
}

}  // namespace
}  // namespace kelvo
