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

bool logsIn(const fs::path& dir, const std::string& code, const char* password) {
  test::TestWorkstation ws;
  installExpressions(ws.rt);
  ws.rt.paths().setBase(dir);
  ws.rt.vars().setPublic("CDRV1", Value::text(".\\"));
  return USERCHK(ws.rt, code, password);
}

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
    if (!c.done.empty()) EXPECT_NE(trail.find("," + held + descrip + c.done + "\n"), std::string::npos) << trail;
    if (c.command == "passwd") ASSERT_EQ(admin({"passwd", site, "ADMIN", "--recover"}, "adm1\n").code, 0);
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

}  // namespace
}  // namespace kelvo
