// Backup, purge and restore of weighings on a real WData with both indexes, as the dialogs
// and kelvo-admin run them.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "maintenance/site_files.h"
#include "maintenance/weighing_files.h"
#include "storage/journal.h"
#include "tests/maintenance/maintenance_fixture.h"
#include "tests/support/fault_env.h"

namespace kelvo::test {
namespace {

using namespace kelvo::maintenance;
namespace fs = std::filesystem;

// December 2026: completed weighings inside and outside the period, a pending one with an
// old weigh-in, a completed one marked deleted, and one weighed out on each boundary day.
std::vector<StoredWeighing> december() {
  return {
      {"2", "70-1111", ymd(2026, 12, 1), "08:00:00", "0000000001", ymd(2026, 12, 1), 30000, 12000},
      {"2", "70-0001", ymd(2026, 12, 5), "09:00:00", "0000000002", ymd(2026, 12, 5), 25000, 11000},
      {"1", "70-2222", ymd(2026, 11, 2), "10:00:00", "0000000003", Date(), 28000, 0},
      {"2", "70-3333", ymd(2026, 12, 6), "11:00:00", "0000000004", ymd(2026, 12, 6), 20000, 9000, true},
      {"2", "70-4444", ymd(2026, 12, 10), "12:00:00", "0000000005", ymd(2026, 12, 10), 21000, 9500},
      {"2", "70-5555", ymd(2026, 11, 30), "13:00:00", "0000000006", ymd(2026, 11, 30), 22000, 9100},
  };
}

const Period kFirstTenDays{ymd(2026, 12, 1), ymd(2026, 12, 10)};

struct WeighingFilesTest : ::testing::Test {
  MaintenanceSite site;
  SiteStation s{site};
  void SetUp() override {
    createSite(s, site);
    addWeighings(s, december());
  }
  // A live file of the site, found whatever the case it was created in.
  fs::path live(const std::string& name) { return s.rt().paths().resolve(site.tables() + name); }
  fs::path wdata() { return live("WDATA.DBF"); }
  void expectIndexesSound() {
    for (const char* name : {"WDATA.NTX", "WDATA2.NTX"}) {
      auto ntx = NtxFile::open(live(name));
      EXPECT_EQ(ntx->verify(), std::vector<std::string>{}) << name;
    }
  }
};

TEST_F(WeighingFilesTest, BackupTakesTheCompletedUnmarkedWeighingsOfThePeriodInStateAndTruckOrder) {
  fs::path target = fs::path(site.backup()) / "10122026.dbf";
  BackupResult r = backupWeighings(s.rt(), kFirstTenDays, target);
  ASSERT_EQ(r.outcome, Outcome::Done);
  EXPECT_EQ(r.copied, 3u);
  // STAT+TRUCK order: 70-0001, 70-1111, 70-4444 (the pending, the marked and the November
  // weigh-out stay behind; both boundary days are inside).
  EXPECT_EQ(ticketsIn(s, target), (std::vector<std::string>{"0000000002", "0000000001", "0000000005"}));
}

// A backup holds every weighing: it is readable by exactly those who may read the weighing
// table, whatever the umask of the operator who made it, so another operator of a site
// shared by a group can restore it and nobody else can read it.
TEST_F(WeighingFilesTest, BackupTakesTheGroupAndModeOfTheWeighingTable) {
  const mode_t umaskBefore = ::umask(002);
  for (mode_t mode : {0600u, 0640u, 0660u}) {
    SCOPED_TRACE(mode);
    fs::permissions(wdata(), static_cast<fs::perms>(mode));
    fs::path target = fs::path(site.backup()) / ("mode" + std::to_string(mode) + ".dbf");
    ASSERT_EQ(backupWeighings(s.rt(), kFirstTenDays, target).outcome, Outcome::Done);
    struct stat table {}, backup {};
    ASSERT_EQ(::stat(wdata().c_str(), &table), 0);
    ASSERT_EQ(::stat(target.c_str(), &backup), 0);
    EXPECT_EQ(backup.st_mode & 0777, mode);
    EXPECT_EQ(backup.st_gid, table.st_gid);
  }
  ::umask(umaskBefore);
}

TEST_F(WeighingFilesTest, BackupOfAnEmptyPeriodStillCreatesItsFile) {
  fs::path target = fs::path(site.backup()) / "empty.dbf";
  BackupResult r = backupWeighings(s.rt(), {ymd(2025, 1, 1), ymd(2025, 1, 2)}, target);
  EXPECT_EQ(r.copied, 0u);
  EXPECT_TRUE(fs::exists(target));
}

TEST_F(WeighingFilesTest, BackupRefusesToWriteOverALiveTableOrIndex) {
  std::string before = readFile(wdata());
  for (const char* name : {"WDATA.DBF", "wdata2.ntx", "COMPANY.DBF"}) {
    BackupResult r = backupWeighings(s.rt(), kFirstTenDays, live(name));
    EXPECT_EQ(r.outcome, Outcome::TargetIsSiteFile) << name;
  }
  EXPECT_EQ(readFile(wdata()), before);
}

TEST_F(WeighingFilesTest, PurgeRemovesThePeriodsCompletedWeighingsAndEveryMarkedOneKeepingIndexesSound) {
  PurgeCount c = countPurge(s.rt(), kFirstTenDays);
  EXPECT_EQ(c.inPeriod, 3u);
  EXPECT_EQ(c.markedBefore, 1u);
  PurgeResult r = purgeWeighings(s.rt(), kFirstTenDays);
  ASSERT_EQ(r.outcome, Outcome::Done);
  EXPECT_EQ(r.removed, 4u);
  // The pending weighing and the November weigh-out stay, whatever their dates.
  EXPECT_EQ(ticketsIn(s, wdata()), (std::vector<std::string>{"0000000003", "0000000006"}));
  expectIndexesSound();
  // The second order finds what is left at its new record number.
  const TableDef& d = *findTable("WDATA");
  ASSERT_TRUE(OPEN(s.rt(), site.tables(), d.file, d.indexes[1].key, false, "WData", d.indexes[1].file));
  WorkArea& a = s.areas().current();
  ASSERT_TRUE(a.seek("20261130" "13:00:00" "0000000006", false));
  EXPECT_EQ(a.recno(), 2u);
}

TEST_F(WeighingFilesTest, PurgeWhileAnotherWorkstationHasWDataOpenChangesNothing) {
  SiteStation other(site);
  ASSERT_TRUE(NET_USE(other.rt(), site.tables() + "WDATA", false, 1));
  std::string before = readFile(wdata());
  PurgeResult r = purgeWeighings(s.rt(), kFirstTenDays);
  EXPECT_EQ(r.outcome, Outcome::WeighingsInUse);
  EXPECT_EQ(readFile(wdata()), before);
}

TEST_F(WeighingFilesTest, BackupPurgeRestoreBringsThePeriodBackWithCountsAndScalesEmpty) {
  fs::path target = fs::path(site.backup()) / "b.dbf";
  ASSERT_EQ(backupWeighings(s.rt(), kFirstTenDays, target).copied, 3u);
  ASSERT_EQ(purgeWeighings(s.rt(), kFirstTenDays).outcome, Outcome::Done);

  RestoreResult r = restoreWeighings(s.rt(), target);
  ASSERT_EQ(r.outcome, Outcome::Done);
  EXPECT_EQ(r.added, 3u);
  EXPECT_EQ(r.undeleted + r.unchanged, 0u);
  expectIndexesSound();
  const TableDef& d = *findTable("WDATA");
  ASSERT_TRUE(OPEN(s.rt(), site.tables(), d.file, d.indexes[1].key, false, "WData", d.indexes[1].file));
  WorkArea& a = s.areas().current();
  ASSERT_TRUE(a.seek("20261205" "09:00:00" "0000000002", false));
  EXPECT_EQ(a.field("W1").asNumber().value, 25000);
  EXPECT_EQ(a.field("TRUCK").asText().substr(0, 7), "70-0001");
  EXPECT_EQ(a.field("PRINT1").asNumber().value, 0) << "print counts start again";
  EXPECT_EQ(a.field("SCALEIN").asNumber().value, 0);
  s.areas().closeAll();

  // A second restore of the same file adds nothing.
  RestoreResult again = restoreWeighings(s.rt(), target);
  EXPECT_EQ(again.added, 0u);
  EXPECT_EQ(again.unchanged, 3u);
}

TEST_F(WeighingFilesTest, RestoreUndeletesAWeighingMarkedMeanwhileWithItsCurrentContents) {
  fs::path target = fs::path(site.backup()) / "b.dbf";
  ASSERT_EQ(backupWeighings(s.rt(), kFirstTenDays, target).copied, 3u);
  // Ticket 5 is marked and its weight changed after the backup.
  const TableDef& d = *findTable("WDATA");
  ASSERT_TRUE(OPEN(s.rt(), site.tables(), d.file, d.indexes[1].key, false, "WData", d.indexes[1].file));
  WorkArea& a = s.areas().current();
  ASSERT_TRUE(a.seek("20261210" "12:00:00" "0000000005", false));
  ASSERT_TRUE(REC_LOCK(s.rt(), 0));
  a.setField("W2", Value::number(9999));
  a.setDeleted(true);
  a.commit();
  s.areas().closeAll();

  RestoreResult r = restoreWeighings(s.rt(), target);
  EXPECT_EQ(r.added, 0u);
  EXPECT_EQ(r.undeleted, 1u);
  EXPECT_EQ(r.unchanged, 2u);
  ASSERT_TRUE(OPEN(s.rt(), site.tables(), d.file, d.indexes[1].key, false, "WData", d.indexes[1].file));
  WorkArea& b = s.areas().current();
  ASSERT_TRUE(b.seek("20261210" "12:00:00" "0000000005", false));
  EXPECT_FALSE(b.deleted());
  EXPECT_EQ(b.field("W2").asNumber().value, 9999) << "an undeleted weighing keeps its current fields";
}

TEST_F(WeighingFilesTest, RestoreChecksTheSourcesFieldsBeforeChangingAnything) {
  // A code table is a DBF, but not a weighing backup.
  fs::path notWeighings = fs::path(site.backup()) / "company.dbf";
  fs::copy_file(live("COMPANY.DBF"), notWeighings);
  std::string before = readFile(wdata());
  RestoreResult r = restoreWeighings(s.rt(), notWeighings);
  EXPECT_EQ(r.outcome, Outcome::SourceNotWeighings);
  EXPECT_FALSE(r.detail.empty());
  EXPECT_EQ(readFile(wdata()), before);

  EXPECT_EQ(restoreWeighings(s.rt(), fs::path(site.backup()) / "none.dbf").outcome, Outcome::SourceMissing);
  EXPECT_EQ(restoreWeighings(s.rt(), wdata()).outcome, Outcome::TargetIsSiteFile);
}

TEST_F(WeighingFilesTest, ADamagedBackupIsAnErrorAndWDataStaysAsItWas) {
  fs::path target = fs::path(site.backup()) / "b.dbf";
  ASSERT_EQ(backupWeighings(s.rt(), kFirstTenDays, target).copied, 3u);
  std::string bytes = readFile(target);
  writeFile(target, bytes.substr(0, 20));  // the header cut short
  std::string before = readFile(wdata());
  EXPECT_THROW(restoreWeighings(s.rt(), target), RuntimeError);
  EXPECT_EQ(readFile(wdata()), before);
}

// A full disk from any write of a restore on, or one write refused for want of room: the
// restore stops with the system's reason, and the program goes on (closing the tables while
// the error unwinds must not throw, which would end it); WData is as it was, and the
// restore made again once there is room brings the weighings back once, indexes sound.
TEST_F(WeighingFilesTest, AFullDiskAtAnyWriteOfARestoreIsReportedAndTheRestoreCanBeMadeAgain) {
  fs::path source = fs::path(site.backup()) / "b.dbf";
  ASSERT_EQ(backupWeighings(s.rt(), kFirstTenDays, source).copied, 3u);
  ASSERT_EQ(purgeWeighings(s.rt(), kFirstTenDays).outcome, Outcome::Done);
  const std::vector<std::string> before = ticketsIn(s, wdata());
  TempDir saved;
  fs::copy(site.tables(), saved.path(), fs::copy_options::recursive);
  auto putBack = [&] {
    for (const auto& f : fs::directory_iterator(site.tables())) fs::remove(f.path());
    fs::copy(saved.path(), site.tables(), fs::copy_options::recursive);
  };

  int total = 0;
  {
    test::FaultEnv env;
    s.rt().attachEnv(&env);
    ASSERT_EQ(restoreWeighings(s.rt(), source).added, 3u);
    total = env.writes();
    s.rt().attachEnv(nullptr);
  }
  ASSERT_GT(total, 3);
  const std::string noRoom = std::strerror(ENOSPC);
  for (bool full : {true, false}) {
    for (int n = 1; n <= total; ++n) {
      SCOPED_TRACE((full ? "disk full from write " : "write refused: ") + std::to_string(n));
      putBack();
      test::FaultEnv env;
      s.rt().attachEnv(&env);
      if (full)
        env.diskFullFrom(n);
      else
        env.failWrite(n, ENOSPC);
      try {
        restoreWeighings(s.rt(), source);
        ADD_FAILURE() << "the restore was reported done";
      } catch (const RuntimeError& e) {
        EXPECT_NE(errorMessage(e.description()).find(noRoom), std::string::npos) << errorMessage(e.description());
      }
      env.clearFaults();
      EXPECT_EQ(ticketsIn(s, wdata()), before);
      RestoreResult again = restoreWeighings(s.rt(), source);
      EXPECT_EQ(again.outcome, Outcome::Done);
      EXPECT_EQ(again.added, 3u);
      s.rt().attachEnv(nullptr);
      expectIndexesSound();
    }
  }
}

// A restore is one save however large it is: its journal spills the restored records to the
// files as they gather (here every 4 KB, so that a small restore spills many times), and a
// crash at any write, with the process killed or the power lost, leaves WData as it was
// before the restore or with every weighing restored, never part of them, and sound indexes.
TEST_F(WeighingFilesTest, ARestoreCutShortAtAnyWriteLeavesNoneOrAllOfItsWeighings) {
  constexpr int kRestored = 60;
  std::vector<StoredWeighing> many;
  for (int i = 0; i < kRestored; ++i) {
    char tmin[9], ticket[11];
    std::snprintf(tmin, sizeof tmin, "%02d:%02d:00", 8 + i / 60, i % 60);
    std::snprintf(ticket, sizeof ticket, "%010d", 100 + i);
    many.push_back({"2", "71-" + std::to_string(1000 + i), ymd(2026, 12, 2), tmin, ticket, ymd(2026, 12, 3), 30000, 12000});
  }
  fs::path source = fs::path(site.backup()) / "b.dbf";
  {
    test::FaultEnv quick;  // syncs only simulated: the setting up costs no disk flushes
    s.rt().attachEnv(&quick);
    addWeighings(s, many);
    ASSERT_EQ(backupWeighings(s.rt(), kFirstTenDays, source).copied, 3u + kRestored);
    ASSERT_EQ(purgeWeighings(s.rt(), kFirstTenDays).outcome, Outcome::Done);
    s.rt().attachEnv(nullptr);
  }
  const std::vector<std::string> before = ticketsIn(s, wdata());
  const std::uintmax_t sizeBefore = fs::file_size(wdata());
  TempDir saved;
  fs::copy(site.tables(), saved.path(), fs::copy_options::recursive);
  auto putBack = [&] {
    for (const auto& f : fs::directory_iterator(site.tables())) fs::remove(f.path());
    fs::copy(saved.path(), site.tables(), fs::copy_options::recursive);
  };
  s.rt().component<JournalSettings>().spillBytes = 4096;

  int total = 0;
  std::vector<std::string> all;
  {
    test::FaultEnv env;
    s.rt().attachEnv(&env);
    ASSERT_EQ(restoreWeighings(s.rt(), source).added, 3u + kRestored);
    total = env.writes();
    s.rt().attachEnv(nullptr);
    all = ticketsIn(s, wdata());
  }
  ASSERT_EQ(all.size(), before.size() + 3 + kRestored);
  bool spillSeen = false;
  for (bool powerLoss : {false, true}) {
    for (int n = 1; n <= total; ++n) {
      SCOPED_TRACE((powerLoss ? "power lost after write " : "killed after write ") + std::to_string(n));
      putBack();
      test::FaultEnv env;
      s.rt().attachEnv(&env);
      env.crashAfterWrite(n);
      try {
        restoreWeighings(s.rt(), source);
      } catch (const RuntimeError&) {
        // the machine stopped
      }
      if (powerLoss) env.powerLoss();
      // Records of the restore on the disk before its commit: a spill reached the files.
      const fs::path journal = Journal::journalPathFor(wdata());
      if (!powerLoss && fs::file_size(wdata()) > sizeBefore && fs::exists(journal) && fs::file_size(journal) > 0)
        spillSeen = true;
      env.clearFaults();
      s.rt().attachEnv(nullptr);
      std::vector<std::string> found = ticketsIn(s, wdata());
      EXPECT_TRUE(found == before || found == all) << found.size() << " weighings, before " << before.size()
                                                   << ", restored " << all.size();
      expectIndexesSound();
    }
  }
  EXPECT_TRUE(spillSeen) << "no crash point fell between a spill and the commit";
}

}  // namespace
}  // namespace kelvo::test
