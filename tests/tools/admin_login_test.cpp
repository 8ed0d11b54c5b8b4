// The log-in of kelvo-admin's administrative commands: each command run as the real process
// without --user, with a wrong password, by a user holding every right but the ones it needs,
// and by one holding exactly those; the refusals change nothing but the audit trail, which
// records every refusal and every action done. passwd --recover: the account that owns the
// site's folder, or root, and nobody else.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/cp874.h"
#include "shell/users.h"
#include "storage/expr/expressions.h"
#include "tests/support/process.h"
#include "tests/tools/logs_in.h"
#include "tests/support/scripted_services.h"
#include "tests/support/temp_dir.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using test::ProcessOptions;
using test::ProcessRun;

ProcessRun admin(std::vector<std::string> args, std::string input = "", std::optional<unsigned> uid = std::nullopt) {
  args.insert(args.begin(), KELVO_ADMIN);
  ProcessOptions o;
  o.input = std::move(input);
  o.uid = uid;
  o.gid = uid;
  return test::runProcess(args, o);
}

using test::logsIn;

std::string rightList(const std::vector<int>& rights, bool held) {
  std::string list;
  for (int n = 1; n <= 14; ++n) {
    bool needed = std::find(rights.begin(), rights.end(), n) != rights.end();
    if (needed == held) list += (list.empty() ? "" : ",") + std::to_string(n);
  }
  return list;
}

// Every table file of the site but the audit trail's, to show a refusal wrote nothing else.
std::string siteFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().filename().string().rfind("Audit", 0) != 0) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::string all;
  for (const fs::path& f : files) all += f.filename().string() + "\n" + test::readFile(f);
  return all;
}

TEST(AdminLogIn, EveryAdministrativeCommandLogsInAndNeedsItsRights) {
  test::TempDir tmp;
  const fs::path dir = tmp / "site";
  const std::string site = dir.string();
  ASSERT_EQ(admin({"init", site, "--admin", "ADMIN"}, "adm1\n").code, 0);
  // What the commands work on: a weighing backup to restore, a CSV to import.
  ASSERT_EQ(admin({"backup", site, "--from", "2026-01-01", "--to", "2026-01-31", "--file", (tmp / "b.dbf").string()})
                .code,
            0);
  test::writeFile(tmp / "c.csv", "CODE,NAME\nC01,Somchai Trading\n");

  struct Case {
    std::string command;  // as the audit trail names it
    std::vector<std::string> args;
    std::vector<int> rights;
    std::string after;  // what follows the log-in's password on standard input
    int heldCode;       // the exit code once logged in (the pull finds no line)
    std::string done;   // the audit trail's entry of the action: subject,outcome
  } cases[] = {
      {"passwd", {"passwd", site, "ADMIN"}, {4, 14}, "adm2\n", 0, "password of ADMIN,set"},
      {"user", {"user", site, "OP9", "--rights", "1"}, {4, 14}, "op9\n", 0, "added OP9,rights 1"},
      {"purge", {"purge", site, "--from", "2000-01-01", "--to", "2000-01-31", "--yes"}, {6}, "", 0,
       "20000101-20000131,removed 0"},
      {"restore", {"restore", site, (tmp / "b.dbf").string()}, {6}, "", 0, "b.dbf,added 0 undel 0"},
      {"import", {"import", site, "Company", (tmp / "c.csv").string()}, {4}, "", 0, "Company,added 1"},
      {"pack", {"pack", site}, {5}, "", 0, "every table,packed 10 of 10"},
      {"audit", {"audit", site, "--purge", "--from", "2000-01-01", "--to", "2000-01-31", "--yes"}, {3, 4}, "", 0,
       "20000101-20000131,removed 0"},
      {"transfer", {"transfer", "pull", site, "--from", "2026-01-01", "--to", "2026-01-31", "--device",
                    (tmp / "no-line").string()},
       {8}, "", 1, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // A user holding exactly the rights needed, and one holding every other right.
    const std::string held = "H" + std::to_string(++n), lacking = "L" + std::to_string(n);
    ASSERT_EQ(admin({"user", site, held, "--rights", rightList(c.rights, true), "--user", "ADMIN"}, "adm1\nhpw\n").code,
              0);
    ASSERT_EQ(admin({"user", site, lacking, "--rights", rightList(c.rights, false), "--user", "ADMIN"}, "adm1\nlpw\n")
                  .code,
              0);
    auto with = [&](std::vector<std::string> extra) {
      std::vector<std::string> args = c.args;
      args.insert(args.end(), extra.begin(), extra.end());
      return args;
    };
    const std::string before = siteFiles(dir);

    ProcessRun none = admin(c.args, "adm1\n" + c.after);
    EXPECT_EQ(none.code, 2) << none.all();
    EXPECT_NE(none.err.find("--user LOGIN is needed"), std::string::npos) << none.err;
    EXPECT_NE(none.err.find("right " + std::to_string(c.rights.front()) + " ("), std::string::npos) << none.err;

    ProcessRun wrong = admin(with({"--user", "ADMIN"}), "nope\n" + c.after);
    EXPECT_EQ(wrong.code, 1) << wrong.all();
    EXPECT_NE(wrong.err.find("ชื่อและรหัสผ่านไม่ถูกต้อง"), std::string::npos) << wrong.err;

    ProcessRun refused = admin(with({"--user", lacking}), "lpw\n" + c.after);
    EXPECT_EQ(refused.code, 1) << refused.all();
    EXPECT_NE(refused.err.find("คุณไม่มีอำนาจในหัวข้อนี้: " + lacking + " lacks right"), std::string::npos)
        << refused.err;
    EXPECT_EQ(siteFiles(dir), before) << "a refused command changes nothing";

    ProcessRun ok = admin(with({"--user", held}), "hpw\n" + c.after);
    EXPECT_EQ(ok.code, c.heldCode) << ok.all();
    EXPECT_EQ(ok.err.find("ชื่อและรหัสผ่านไม่ถูกต้อง"), std::string::npos) << ok.err;
    EXPECT_EQ(ok.err.find("คุณไม่มีอำนาจในหัวข้อนี้"), std::string::npos) << ok.err;

    // The audit trail: the two refusals, and the action done by whom.
    const std::string trail = admin({"dump", site, "Audit"}).out;
    const std::string descrip = ",kelvo-admin " + c.command + ",";
    EXPECT_NE(trail.find(",ADMIN" + descrip + "log-in refused,wrong code/password\n"), std::string::npos) << trail;
    EXPECT_NE(trail.find("," + lacking + descrip + "refused,lacks right " + std::to_string(c.rights.front()) + "\n"),
              std::string::npos)
        << trail;
    if (!c.done.empty()) {
      EXPECT_NE(trail.find("," + held + descrip + c.done + "\n"), std::string::npos) << trail;
    }
    if (c.command == "passwd") {
      ASSERT_EQ(admin({"passwd", site, "ADMIN", "--recover"}, "adm1\n").code, 0);
    }
  }
  // What the commands did with the rights held.
  EXPECT_TRUE(logsIn(dir, "OP9", "op9"));
  EXPECT_NE(admin({"dump", site, "Company"}).out.find(",C01,Somchai Trading,"), std::string::npos);
}

TEST(AdminLogIn, AUserChangesTheirOwnPasswordWithoutARight) {
  test::TempDir tmp;
  const std::string site = (tmp / "site").string();
  ASSERT_EQ(admin({"init", site, "--admin", "ADMIN"}, "adm1\n").code, 0);
  ASSERT_EQ(admin({"user", site, "OP1", "--rights", "1", "--user", "ADMIN"}, "adm1\nop1\n").code, 0);
  ProcessRun own = admin({"passwd", site, "OP1", "--user", "OP1"}, "op1\nop2\n");
  EXPECT_EQ(own.code, 0) << own.all();
  EXPECT_TRUE(logsIn(tmp / "site", "OP1", "op2"));
  ProcessRun other = admin({"passwd", site, "ADMIN", "--user", "OP1"}, "op2\nhijack\n");
  EXPECT_EQ(other.code, 1) << other.all();
  EXPECT_TRUE(logsIn(tmp / "site", "ADMIN", "adm1"));
  // --recover logs nobody in: given with --user it is a wrong command line.
  EXPECT_EQ(admin({"passwd", site, "ADMIN", "--recover", "--user", "OP1"}, "op2\nx\n").code, 2);
}

TEST(AdminLogIn, RecoverIsForTheFoldersOwnerOrRootOnly) {
  test::TempDir tmp;
  const fs::path dir = tmp / "site";
  ASSERT_EQ(admin({"init", dir.string(), "--admin", "ADMIN"}, "adm1\n").code, 0);
  // The account running the tests owns the folder it made (or is root).
  ProcessRun mine = admin({"passwd", dir.string(), "ADMIN", "--recover"}, "new1\n");
  ASSERT_EQ(mine.code, 0) << mine.all();
  EXPECT_TRUE(logsIn(dir, "ADMIN", "new1"));
  EXPECT_NE(admin({"dump", dir.string(), "Audit"}).out.find(",ADMIN,kelvo-admin passwd,recover ADMIN,by "),
            std::string::npos);

  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run kelvo-admin as another account";
  constexpr unsigned kNobody = 65534;
  // Another account that may write every file of the site, but does not own its folder.
  fs::permissions(tmp.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  fs::permissions(dir, fs::perms::all, fs::perm_options::add);
  for (const auto& e : fs::recursive_directory_iterator(dir)) fs::permissions(e.path(), fs::perms::all, fs::perm_options::add);
  ProcessRun other = admin({"passwd", dir.string(), "ADMIN", "--recover"}, "stolen\n", kNobody);
  EXPECT_EQ(other.code, 1) << other.all();
  EXPECT_NE(other.err.find("--recover is allowed only to root, the account that owns " + dir.string()),
            std::string::npos)
      << other.err;
  EXPECT_TRUE(logsIn(dir, "ADMIN", "new1"));
  EXPECT_NE(admin({"dump", dir.string(), "Audit"}).out.find(",ADMIN,kelvo-admin passwd,recover ADMIN,refused: nobody"),
            std::string::npos);
  // Given the folder, the same account may.
  ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
  ProcessRun owner = admin({"passwd", dir.string(), "ADMIN", "--recover"}, "new2\n", kNobody);
  EXPECT_EQ(owner.code, 0) << owner.all();
  EXPECT_TRUE(logsIn(dir, "ADMIN", "new2"));
}

// A job token: made by an administrator and shown once, kept only hashed in a file the
// site's others cannot read, listed by check and token --list, taken by report in place of
// a password (from a file or standard input), refused once revoked or without the right.
TEST(AdminJobToken, ANightlyReportLogsInWithATokenUntilItIsRevoked) {
  test::TempDir tmp;
  const fs::path dir = tmp / "site";
  const std::string site = dir.string();
  ASSERT_EQ(admin({"init", site, "--admin", "ADMIN"}, "adm1\n").code, 0);
  EXPECT_EQ(admin({"token", site, "NIGHT", "--rights", "2"}, "adm1\n").code, 2) << "making one needs a log-in";
  ProcessRun made = admin({"token", site, "NIGHT", "--rights", "2", "--user", "ADMIN"}, "adm1\n");
  ASSERT_EQ(made.code, 0) << made.all();
  const std::string token = made.out.substr(0, made.out.find('\n'));
  ASSERT_EQ(token.rfind("NIGHT.", 0), 0u) << made.out;
  ASSERT_EQ(token.size(), 6u + 64u);
  ASSERT_EQ(admin({"token", site, "COPY", "--rights", "6", "--user", "ADMIN"}, "adm1\n").code, 0);
  EXPECT_EQ(admin({"token", site, "NIGHT", "--rights", "2", "--user", "ADMIN"}, "adm1\n").code, 2) << "one a code";

  const std::string stored = test::readFile(dir / "KELVO.TOK");
  EXPECT_EQ(stored.find(token.substr(6)), std::string::npos) << "the secret is stored nowhere";
  struct stat st{};
  ASSERT_EQ(::stat((dir / "KELVO.TOK").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0007, 0u) << "others may not read the tokens";
  for (const ProcessRun& listed : {admin({"check", site}), admin({"token", site, "--list"})}) {
    EXPECT_NE(listed.out.find("token NIGHT: rights 2 การจัดทำรายงานต่างๆ; made "), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("token COPY: rights 6 "), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find(token.substr(6)), std::string::npos);
  }

  test::writeFile(tmp / "night.token", token + "\n");
  const std::string csv = (tmp / "daily.csv").string();
  // Logged in, the report finds nothing to report on a new site: exit code 3, not a refusal.
  ProcessRun byFile = admin({"report", site, "DAILY", "--token-file", (tmp / "night.token").string(), "--csv", csv});
  EXPECT_EQ(byFile.code, 3) << byFile.all();
  ProcessRun byInput = admin({"report", site, "DAILY", "--token", "--csv", csv}, token + "\n");
  EXPECT_EQ(byInput.code, 3) << byInput.all();
  struct Refused {
    std::string input;
    const char* says;
  } refused[] = {
      {"NIGHT." + std::string(64, '0') + "\n", "the job token is not one of this site's"},
      {"COPY." + token.substr(6) + "\n", "the job token is not one of this site's"},
  };
  for (const Refused& r : refused) {
    ProcessRun run = admin({"report", site, "DAILY", "--token", "--csv", csv}, r.input);
    EXPECT_EQ(run.code, 1) << run.all();
    EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
  }
  ProcessRun revoked = admin({"token", site, "--revoke", "night", "--user", "ADMIN"}, "adm1\n");
  ASSERT_EQ(revoked.code, 0) << revoked.all();
  ProcessRun after = admin({"report", site, "DAILY", "--token-file", (tmp / "night.token").string(), "--csv", csv});
  EXPECT_EQ(after.code, 1) << after.all();
  EXPECT_EQ(admin({"token", site, "--revoke", "NIGHT", "--user", "ADMIN"}, "adm1\n").code, 3);
  EXPECT_EQ(admin({"token", site, "--list"}).out.find("NIGHT"), std::string::npos);
  const std::string trail = admin({"dump", site, "Audit"}).out;
  for (const char* entry : {",ADMIN,kelvo-admin token,token NIGHT,made\n", ",ADMIN,kelvo-admin token,token NIGHT,revoked\n",
                            ",NIGHT,kelvo-admin report,token refused,unknown or revoked\n"})
    EXPECT_NE(trail.find(entry), std::string::npos) << entry << "\n" << trail;
}

TEST(AdminJobToken, ATokenWithoutTheRightIsRefused) {
  test::TempDir tmp;
  const std::string site = (tmp / "site").string();
  ASSERT_EQ(admin({"init", site, "--admin", "ADMIN"}, "adm1\n").code, 0);
  ProcessRun made = admin({"token", site, "COPY", "--rights", "1,6", "--user", "ADMIN"}, "adm1\n");
  ASSERT_EQ(made.code, 0) << made.all();
  ProcessRun run = admin({"report", site, "DAILY", "--token", "--csv", (tmp / "d.csv").string()}, made.out);
  EXPECT_EQ(run.code, 1) << run.all();
  EXPECT_NE(run.err.find("คุณไม่มีอำนาจในหัวข้อนี้: the token COPY lacks right 2"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(tmp / "d.csv"));
}

}  // namespace
}  // namespace kelvo
