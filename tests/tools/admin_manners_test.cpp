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

// Every command that declares its options lists them under "options:" in --help, from the
// same table its command line is parsed by: each listed option is one the usage or the notes
// explain, and an option the table does not hold is refused before anything is touched.
TEST(AdminManners, HelpListsTheOptionsTheCommandLineAccepts) {
  const std::vector<std::string> withTables = {
      "check",  "reindex", "repair", "dump",  "import",       "upgrade",       "passwd", "user",
      "config", "demo",    "scale",  "report", "export",      "audit",         "ticket", "transfer",
      "pack",   "backup",  "restore", "purge", "codes-backup", "codes-restore", "weigh",  "token",
      "workstation", "init"};
  test::TempDir tmp;
  const std::string nowhere = (tmp / "nowhere").string();
  const std::regex option("--[a-z][a-z-]*");
  for (const std::string& c : withTables) {
    SCOPED_TRACE(c);
    ProcessRun help = admin({c, "--help"});
    ASSERT_EQ(help.code, 0) << help.all();
    const std::size_t at = help.out.find("\noptions: ");
    std::vector<std::string> listed, valued;  // every option of the line; those that take a value
    if (at != std::string::npos) {
      std::string line = help.out.substr(at + 10, help.out.find('\n', at + 1) - at - 10);
      for (std::size_t from = 0; from <= line.size();) {
        std::size_t comma = line.find(", ", from);
        std::string entry = line.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        std::smatch m;
        if (std::regex_search(entry, m, option)) {
          listed.push_back(m.str());
          if (entry.find(' ') != std::string::npos) valued.push_back(m.str());
        }
        if (comma == std::string::npos) break;
        from = comma + 2;
      }
    }
    EXPECT_EQ(listed.empty(), c == "check" || c == "reindex" || c == "upgrade" || c == "demo") << help.out;
    const std::string explained = help.out.substr(0, at);
    for (const std::string& o : listed) EXPECT_NE(explained.find(o), std::string::npos) << o << "\n" << help.out;

    ProcessRun wrong = admin({c, nowhere, "--no-such-option"});
    EXPECT_EQ(wrong.code, 2) << wrong.all();
    EXPECT_NE(wrong.err.find("kelvo-admin " + c + ": unknown option --no-such-option"), std::string::npos) << wrong.err;
    EXPECT_NE(wrong.err.find("usage: kelvo-admin " + c + " "), std::string::npos) << wrong.err;
    if (!valued.empty()) {
      // An option that takes a value, given without one, is named.
      ProcessRun noValue = admin({c, nowhere, valued.front()});
      EXPECT_EQ(noValue.code, 2) << noValue.all();
      EXPECT_NE(noValue.err.find(valued.front() + " needs a value"), std::string::npos) << noValue.err;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(nowhere)) << "a wrong command line made nothing";
}

TEST(AdminManners, VersionIsTheProjects) {
  ProcessRun v = admin({"--version"});
  EXPECT_EQ(v.code, 0);
  EXPECT_EQ(v.out, std::string("kelvo-admin ") + KELVO_VERSION + "\n");
  EXPECT_NE(v.out, "kelvo-admin unknown\n");
}

}  // namespace
}  // namespace kelvo
