// The maintenance commands of kelvo-admin as an administrator's script runs them: real
// processes on a demo site, with a workstation of this test holding a table where the case
// needs one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>

#include "tests/maintenance/maintenance_fixture.h"
#include "tests/support/fault_env.h"
#include "tests/support/process.h"

namespace kelvo::test {
namespace {

namespace fs = std::filesystem;

using AdminRun = ProcessRun;

AdminRun admin(const std::string& args) {
  return runCommandLine(KELVO_ADMIN, args, "", false);
}

unsigned number(const std::string& text, const std::string& label) {
  std::smatch m;
  std::regex re(label + ":? ([0-9]+)");
  return std::regex_search(text, m, re) ? static_cast<unsigned>(std::stoul(m[1])) : 9999;
}

// kelvo-admin with its standard error on a pseudo-terminal, as an administrator at a terminal
// runs it (standard input and output on /dev/null): the exit code and what the terminal got.
// `password`, when given, is typed at the log-in's prompt on that terminal.
std::pair<int, std::string> adminOnTerminal(const std::vector<std::string>& args, const std::string& password = "") {
  TerminalOptions o;
  if (!password.empty()) {
    o.inputOnTerminal = true;
    o.prompt = "รหัสผ่าน: ";
    o.typed = password + "\n";
  }
  TerminalRun run = runOnTerminal(KELVO_ADMIN, args, o);
  return {run.code, run.shown};
}

struct AdminMaintenance : ::testing::Test {
  // Each test makes its own demo site: a copied site's configuration may point back at the
  // original's directories.
  TempDir dir;
  fs::path site = dir / "site";
  std::string password;  // the demo's administrator's
  void SetUp() override {
    AdminRun demo = admin("demo " + site.string());
    ASSERT_EQ(demo.code, 0);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(demo.out, m, std::regex("log in as ADMIN \\(all rights\\) with password (\\S+)")))
        << demo.out;
    password = m[1];
  }
  std::string s() const { return site.string(); }
  // An administrative command, the demo's administrator logged in.
  AdminRun asAdmin(const std::string& args) const {
    return runCommandLine(KELVO_ADMIN, args + " --user ADMIN", password + "\n", false);
  }
  std::size_t records(const char* table) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(site))
      if (iequals(e.path().filename().string(), std::string(table) + ".DBF")) n = DbfFile::open(e.path())->recordCount();
    return n;
  }
};

TEST_F(AdminMaintenance, BackupPurgeRestoreRoundTripOfAMonth) {
  std::size_t before = records("WData");
  AdminRun backup = admin("backup " + s() + " --from 2026-09-01 --to 2026-09-30 --file " + (dir / "sep.dbf").string());
  ASSERT_EQ(backup.code, 0) << backup.err;
  unsigned copied = number(backup.out, "sep.dbf");
  EXPECT_GT(copied, 0u);
  EXPECT_NE(backup.err.find("table directory"), std::string::npos) << "names the directories it uses";

  AdminRun dry = asAdmin("purge " + s() + " --from 2026-09-01 --to 2026-09-30");
  EXPECT_EQ(dry.code, 2) << "destructive without --yes";
  EXPECT_EQ(records("WData"), before);

  AdminRun purge = asAdmin("purge --yes " + s() + " --from 2026-09-01 --to 2026-09-30");
  ASSERT_EQ(purge.code, 0) << purge.err;
  unsigned removed = number(purge.out, "removed");
  EXPECT_GE(removed, copied);
  EXPECT_EQ(records("WData"), before - removed);
  EXPECT_EQ(admin("check " + s()).code, 0);

  AdminRun restore = asAdmin("restore " + s() + " " + (dir / "sep.dbf").string());
  ASSERT_EQ(restore.code, 0) << restore.err;
  EXPECT_EQ(number(restore.out, "added"), copied);
  EXPECT_EQ(admin("check " + s()).code, 0);
}

TEST_F(AdminMaintenance, BackupRefusesAnExistingFileWithoutForceAndALiveTableAlways) {
  fs::path file = dir / "b.dbf";
  writeFile(file, "keep");
  EXPECT_EQ(admin("backup " + s() + " --from 2026-09-01 --to 2026-09-30 --file " + file.string()).code, 2);
  EXPECT_EQ(readFile(file), "keep");
  EXPECT_EQ(admin("backup " + s() + " --from 2026-09-01 --to 2026-09-30 --force --file " + file.string()).code, 0);
  // Replaced whole or not at all: with WData held alone elsewhere, --force fails and the
  // previous backup stays as it was, with no half-written file beside it.
  const std::string previous = readFile(file);
  {
    MaintenanceSite unused;
    SiteStation ws(unused);
    ASSERT_TRUE(NET_USE(ws.rt(), site.string() + "/WData", true, 1));
    AdminRun held = admin("backup " + s() + " --from 2026-01-01 --to 2026-12-31 --force --file " + file.string());
    EXPECT_EQ(held.code, 1) << held.err;
  }
  EXPECT_TRUE(readFile(file) == previous);
  std::size_t inDir = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) inDir += e.path().filename().string().find("b") == 0 ||
                                                                   e.path().filename().string().rfind(".b-", 0) == 0;
  EXPECT_EQ(inDir, 1u) << "only b.dbf";
  fs::path wdata;
  for (const auto& e : fs::directory_iterator(site))
    if (iequals(e.path().filename().string(), "WDATA.DBF")) wdata = e.path();
  std::string live = readFile(wdata);
  AdminRun r = admin("backup " + s() + " --from 2026-09-01 --to 2026-09-30 --force --file " + wdata.string());
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_TRUE(readFile(wdata) == live) << "the live table is unchanged";
}

TEST_F(AdminMaintenance, PurgeAndPackRefuseWhileAWorkstationHasWDataOpen) {
  MaintenanceSite unused;
  SiteStation ws(unused);
  ASSERT_TRUE(NET_USE(ws.rt(), site.string() + "/WData", false, 1));
  std::size_t before = records("WData");
  AdminRun purge = asAdmin("purge " + s() + " --from 2026-01-01 --to 2026-12-31 --yes");
  EXPECT_EQ(purge.code, 1);
  EXPECT_NE(purge.err.find("WData"), std::string::npos) << purge.err;
  AdminRun pack = asAdmin("pack " + s());
  EXPECT_EQ(pack.code, 1);
  EXPECT_NE(pack.out.find("WDATA2.NTX (WDATA): in use"), std::string::npos) << pack.out;
  EXPECT_NE(pack.out.find("COMPANY.NTX (COMPANY): packed and indexed"), std::string::npos) << pack.out;
  EXPECT_EQ(records("WData"), before);
}

TEST_F(AdminMaintenance, PackRemovesMarkedWeighingsAndLeavesACleanSite) {
  std::size_t before = records("WData");
  AdminRun pack = asAdmin("pack " + s());
  ASSERT_EQ(pack.code, 0) << pack.err << pack.out;
  EXPECT_LT(records("WData"), before) << "the demo has weighings marked deleted";
  AdminRun check = admin("check " + s());
  EXPECT_EQ(check.code, 0) << check.out << check.err;
}

TEST_F(AdminMaintenance, CodeTablesBackupAndRestore) {
  AdminRun first = admin("codes-backup " + s());
  ASSERT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(admin("codes-backup " + s()).code, 2) << "existing copies need --force";
  EXPECT_EQ(admin("codes-backup " + s() + " --force").code, 0);
  EXPECT_EQ(admin("codes-restore " + s()).code, 2) << "needs --yes";

  MaintenanceSite unused;
  SiteStation ws(unused);
  ASSERT_TRUE(NET_USE(ws.rt(), site.string() + "/Company", false, 1));
  AdminRun busy = admin("codes-restore " + s() + " --yes");
  EXPECT_EQ(busy.code, 1);
  EXPECT_NE(busy.err.find("open on another workstation"), std::string::npos) << busy.err;
  workAreas(ws.rt()).closeAll();

  AdminRun restore = admin("codes-restore " + s() + " --yes");
  EXPECT_EQ(restore.code, 0) << restore.err;
  EXPECT_EQ(admin("check " + s()).code, 0);
}

// A workstation cut off in the middle of saving a customer leaves the table written to and
// its journal hot. The code table copy and check open the table through the engine first:
// the save is undone, or kept when all of it had reached the table; the copy holds the table
// as it then is, and check finds the site sound.
TEST_F(AdminMaintenance, ASaveCutOffHalfWayIsRecoveredBeforeCodesBackupAndCheckRead) {
  const fs::path company = site / "Company.DBF";
  const std::string original = readFile(company);
  int torn = 0;
  for (int n = 1; n < 60 && torn < 3; ++n) {
    SCOPED_TRACE("cut off after write " + std::to_string(n));
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The workstation: its disk stops after write n, then the process dies where it stands.
      MaintenanceSite unused;
      SiteStation ws(unused);
      test::FaultEnv env;
      ws.rt().attachEnv(&env);
      if (!NET_USE(ws.rt(), site.string() + "/Company", false, 1)) ::_exit(3);
      WorkArea& a = ws.areas().current();
      a.goTop();
      if (!a.tryLockRecord()) ::_exit(3);
      env.clearFaults();
      env.crashAfterWrite(n);
      try {
        a.setField("NAME", Value::text("HALF WRITTEN"));
        a.commit();
      } catch (const RuntimeError&) {
      }
      if (!env.crashed()) ::_exit(4);  // the save completed first
      ::raise(SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 4) break;
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    if (readFile(company) == original) continue;  // nothing of the save reached the table yet
    ++torn;
    AdminRun copy = admin("codes-backup --force " + s());
    ASSERT_EQ(copy.code, 0) << copy.err;
    const std::string now = readFile(company);
    EXPECT_TRUE(now == original || now.find("HALF WRITTEN") != std::string::npos)
        << "the save undone, or kept whole";
    EXPECT_TRUE(readFile(site / "backup" / "company.dbf") == now) << "the copy holds the table as recovered";
    if (now != original) EXPECT_EQ(now.size(), original.size()) << "kept: the save rewrote a record in place";
    AdminRun check = admin("check " + s());
    EXPECT_EQ(check.code, 0) << check.out;
  }
  EXPECT_GT(torn, 0) << "no write point left the table half-written";
}

TEST_F(AdminMaintenance, AuditPurgeStatesTheCountNeedsYesAndTheTableAlone) {
  {
    MaintenanceSite unused;
    SiteStation ws(unused);
    ASSERT_TRUE(NET_USE(ws.rt(), site.string() + "/Audit", false, 1));
    WorkArea& a = ws.areas().current();
    a.attachIndex(site / "Audit.NTX");
    for (Date d : {ymd(2026, 8, 31), ymd(2026, 9, 1), ymd(2026, 9, 30), ymd(2026, 10, 1)}) {
      ASSERT_TRUE(ADD_REC(ws.rt(), 0));
      a.setField("DATE", Value::date(d));
      a.setField("TIME", Value::text("10:00:00"));
      a.setField("STAFF", Value::text("ADMIN"));
      a.commit();
      a.unlockAll();
    }
  }
  const std::size_t before = records("Audit");
  ASSERT_EQ(before, 4u);
  const std::string period = " --from 2026-09-01 --to 2026-09-30";

  AdminRun dry = asAdmin("audit " + s() + " --purge" + period);
  EXPECT_EQ(dry.code, 2) << dry.err;
  EXPECT_NE(dry.err.find("2 entries of the period go"), std::string::npos) << dry.err;
  EXPECT_EQ(records("Audit"), before);

  {
    MaintenanceSite unused;
    SiteStation ws(unused);
    ASSERT_TRUE(NET_USE(ws.rt(), site.string() + "/Audit", false, 1));
    AdminRun busy = asAdmin("audit " + s() + " --purge --yes" + period);
    EXPECT_EQ(busy.code, 1);
    EXPECT_NE(busy.err.find("Audit.DBF: in use by another workstation; nothing removed"), std::string::npos)
        << busy.err;
    EXPECT_EQ(records("Audit"), before);
  }

  AdminRun purge = asAdmin("audit --purge " + s() + period + " --yes");
  ASSERT_EQ(purge.code, 0) << purge.err;
  EXPECT_EQ(number(purge.out, "removed"), 2u);
  // The two outside the period stay, and the deletion itself is recorded, by whom and of what.
  EXPECT_EQ(records("Audit"), 3u);
  AdminRun trail = admin("dump " + s() + " Audit");
  EXPECT_NE(trail.out.find(",ADMIN,kelvo-admin audit,20260901-20260930,removed 2\n"), std::string::npos) << trail.out;
  AdminRun csv = admin("audit " + s() + " --from 2026-08-01 --to 2026-10-31 --csv " + (dir / "a.txt").string() +
                       " --format legacy");
  EXPECT_EQ(csv.code, 0);
  std::string kept = readFile(dir / "a.txt");
  EXPECT_EQ(kept, "20260831,\"10:00:00\",\"\",\"ADMIN\",\"\",\"\",\"\"\r\n"
                  "20261001,\"10:00:00\",\"\",\"ADMIN\",\"\",\"\",\"\"\r\n\x1a")
      << "the entries outside the period stay";
  AdminRun check = admin("check " + s());
  EXPECT_EQ(check.code, 0) << check.out;
}

// The weighing window of another workstation holds WData shared while an administrator's
// script runs every maintenance command: those that need WData alone refuse, name it and
// change none of its files; the others do their work; the site checks sound afterwards.
TEST_F(AdminMaintenance, EveryCommandWhileAnotherWorkstationHasTheWeighingsOpen) {
  const fs::path backup = dir / "all.dbf";
  ASSERT_EQ(admin("backup " + s() + " --from 2026-01-01 --to 2026-12-31 --file " + backup.string()).code, 0);
  ASSERT_EQ(admin("codes-backup " + s()).code, 0);
  auto weighingFiles = [&] {
    std::string all;
    for (const char* f : {"WData.DBF", "WData.NTX", "WData2.NTX"}) all += readFile(site / f);
    return all;
  };
  MaintenanceSite unused;
  SiteStation ws(unused);
  ASSERT_TRUE(OPEN(ws.rt(), site.string() + "/", "WData", "STAT+TRUCK", false, "WData", "WData"));
  const std::string before = weighingFiles();
  struct Case {
    std::string args;
    int code;
    std::string named;  // in the output when refused
  } cases[] = {
      {"pack " + s() + " --user ADMIN", 1, "WData.DBF: in use by another workstation; unchanged"},
      {"purge " + s() + " --user ADMIN --from 2026-01-01 --to 2026-12-31 --yes", 1, "kelvo-admin purge: WData"},
      {"restore " + s() + " " + backup.string() + " --user ADMIN", 1, "kelvo-admin restore: WData"},
      {"backup " + s() + " --from 2026-09-01 --to 2026-09-30 --force --file " + (dir / "sep.dbf").string(), 0, ""},
      {"codes-backup --force " + s(), 0, ""},
      {"codes-restore --yes " + s(), 0, ""},
      {"audit " + s() + " --purge --user ADMIN --from 2026-01-01 --to 2026-12-31 --yes", 0, ""},
      {"check " + s(), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    AdminRun r = runCommandLine(KELVO_ADMIN, c.args, password + "\n", false);
    EXPECT_EQ(r.code, c.code) << r.err << r.out;
    if (!c.named.empty()) {
      EXPECT_NE(r.err.find(c.named), std::string::npos) << "named on standard error: " << r.err;
    }
    EXPECT_TRUE(weighingFiles() == before) << "the weighings are as they were";
  }
  EXPECT_TRUE(fs::exists(dir / "sep.dbf"));
  workAreas(ws.rt()).closeAll();
  AdminRun check = admin("check " + s());
  EXPECT_EQ(check.code, 0) << check.out;
}

// On a terminal the long commands count their records on one line of standard error; sent to
// a file or a pipe they stay quiet.
TEST_F(AdminMaintenance, LongCommandsShowProgressOnATerminalOnly) {
  const std::string all = std::to_string(records("WData"));
  const fs::path file = dir / "year.dbf";
  const std::string period = " --from 2026-01-01 --to 2026-12-31";
  AdminRun quiet = admin("backup " + s() + period + " --file " + file.string());
  ASSERT_EQ(quiet.code, 0) << quiet.err;
  EXPECT_EQ(quiet.err.find('\r'), std::string::npos) << quiet.err;
  EXPECT_EQ(quiet.err.find(all + "/" + all), std::string::npos) << quiet.err;
  const std::string copied = std::to_string(number(quiet.out, "year.dbf"));

  auto backup = adminOnTerminal({"backup", s(), "--from", "2026-01-01", "--to", "2026-12-31", "--force", "--file",
                                 file.string()});
  EXPECT_EQ(backup.first, 0) << backup.second;
  EXPECT_NE(backup.second.find("\rWData " + all + "/" + all), std::string::npos) << backup.second;

  auto purge = adminOnTerminal({"purge", s(), "--user", "ADMIN", "--from", "2026-01-01", "--to", "2026-12-31", "--yes"},
                               password);
  EXPECT_EQ(purge.first, 0) << purge.second;
  EXPECT_NE(purge.second.find("\rWData " + all + "/" + all), std::string::npos) << purge.second;

  auto restore = adminOnTerminal({"restore", s(), file.string(), "--user", "ADMIN"}, password);
  EXPECT_EQ(restore.first, 0) << restore.second;
  EXPECT_NE(restore.second.find("\ryear.dbf " + copied + "/" + copied), std::string::npos) << restore.second;

  // Pack and reindex count through the engine, line by line of the maintenance list.
  auto pack = adminOnTerminal({"pack", s(), "--user", "ADMIN"}, password);
  EXPECT_EQ(pack.first, 0) << pack.second;
  EXPECT_NE(pack.second.find("\rแฟ้ม ข้อมูลการชั่งรถ "), std::string::npos) << pack.second;
  EXPECT_NE(pack.second.find("\rแฟ้ม ตารางรหัสบริษัท "), std::string::npos) << pack.second;
  const std::string left = std::to_string(records("WData"));
  auto reindex = adminOnTerminal({"reindex", s()});
  EXPECT_EQ(reindex.first, 0) << reindex.second;
  EXPECT_NE(reindex.second.find("\rWData2.NTX " + left + "/" + left), std::string::npos) << reindex.second;
}

}  // namespace
}  // namespace kelvo::test
