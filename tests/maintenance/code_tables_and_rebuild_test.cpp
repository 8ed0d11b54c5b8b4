// The code table copies (backUpCodeTables, restoreCodeTables) and the file maintenance
// (runFileMaintenance) on real tables, with a second workstation where the case needs one.
#include <sys/stat.h>

#include "maintenance/code_table_files.h"
#include "maintenance/index_rebuild.h"
#include "maintenance/maintenance_commands.h"
#include "tests/maintenance/maintenance_fixture.h"

namespace kelvo::test {
namespace {

using namespace kelvo::maintenance;
namespace fs = std::filesystem;

struct CodeTablesTest : ::testing::Test {
  MaintenanceSite site;
  SiteStation s{site};
  void SetUp() override {
    createSite(s, site);
    addCodes("COMPANY", {"C001", "C002"});
  }
  fs::path live(const std::string& name) { return s.rt().paths().resolve(site.tables() + name); }
  void addCodes(const char* table, const std::vector<std::string>& codes) {
    const TableDef& d = *findTable(table);
    ASSERT_TRUE(OPEN(s.rt(), site.tables(), d.file, d.indexes[0].key, false, d.file, d.indexes[0].file));
    WorkArea& a = s.areas().current();
    for (const std::string& c : codes) {
      ASSERT_TRUE(ADD_REC(s.rt(), 0));
      a.setField("CODE", Value::text(c));
      a.commit();
      a.unlockAll();
    }
    s.areas().closeAll();
  }
  std::vector<std::string> codesOf(const char* table) {
    const TableDef& d = *findTable(table);
    std::vector<std::string> out;
    EXPECT_TRUE(OPEN(s.rt(), site.tables(), d.file, d.indexes[0].key, false, d.file, d.indexes[0].file));
    WorkArea& a = s.areas().current();
    for (a.goTop(); !a.eof(); a.skip(1)) out.push_back(std::string(trimBlanks(a.field("CODE").asText())));
    s.areas().closeAll();
    return out;
  }
  std::vector<CopyResult> copyAll(CopyDirection dir, std::function<bool(const fs::path&)> ask = {}) {
    std::vector<CopyResult> out;
    for (const CodeTableFile& f : codeTableFiles(s.rt()))
      out.push_back(copyCodeTable(s.rt(), f, dir, ask ? ask : [](const fs::path&) { return true; }));
    return out;
  }
};

// Each copy is readable by exactly those who may read its table: the owner only for a
// private site, the group too for a shared one (Userlist holds the password hashes).
TEST_F(CodeTablesTest, BackupCopiesTheSevenFilesByteForByteWithTheirTablesMode) {
  // Sets a umask that would clear group write on new files, so a backup ending up 0660 can only
  // have taken its mode from its table; the old umask is put back after the loop.
  const mode_t umaskBefore = ::umask(022);
  // This first pass only makes the backups exist, so the checked pass below copies over existing
  // targets, each overwrite answered yes by copyAll.
  const std::vector<CopyResult> first = copyAll(CopyDirection::ToBackup);
  for (std::size_t i = 0; i < first.size(); ++i)
    fs::permissions(first[i].source, static_cast<fs::perms>(i % 2 ? 0660 : 0600));
  for (const CopyResult& r : copyAll(CopyDirection::ToBackup)) {
    ASSERT_EQ(r.outcome, CopyOutcome::Copied) << r.source;
    EXPECT_EQ(readFile(r.target), readFile(r.source));
    struct stat table {}, backup {};
    ASSERT_EQ(::stat(r.source.c_str(), &table), 0);
    ASSERT_EQ(::stat(r.target.c_str(), &backup), 0);
    // Only the permission bits are compared, since the file-type bits of st_mode are the same for
    // both anyway.
    EXPECT_EQ(backup.st_mode & 0777, table.st_mode & 0777) << r.target;
  }
  ::umask(umaskBefore);
  // Restored, a table keeps the mode the live one had, whatever the backup's.
  const std::vector<CodeTableFile> files = codeTableFiles(s.rt());
  // The loop pairs files[i] with first[i], which holds only while codeTableFiles lists the files
  // in the same order that copyAll used.
  ASSERT_EQ(files.size(), first.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].file);
    // The backup is made private and the live table group-writable, so a restored 0660 proves that
    // the mode came from the live table.
    fs::permissions(first[i].target, static_cast<fs::perms>(0600));
    fs::permissions(first[i].source, static_cast<fs::perms>(0660));
    ASSERT_EQ(copyCodeTable(s.rt(), files[i], CopyDirection::FromBackup, [](const fs::path&) { return true; }).outcome,
              CopyOutcome::Copied);
    struct stat restored {};
    ASSERT_EQ(::stat(first[i].source.c_str(), &restored), 0);
    EXPECT_EQ(restored.st_mode & 0777, 0660u);
  }
  EXPECT_TRUE(fs::exists(fs::path(site.backup()) / "Userlist.dbf"));
  EXPECT_FALSE(fs::exists(fs::path(site.backup()) / "COMPANY.NTX")) << "index files are not copied";
}

// The backup is taken before C003 and P1 are added, so restoring COMPANY must drop C003 while
// PRODUCT keeps P1 only because it is declined.
TEST_F(CodeTablesTest, RestoreReplacesTableAndIndexTogetherAndAsksOncePerExistingTable) {
  copyAll(CopyDirection::ToBackup);
  addCodes("COMPANY", {"C003"});
  addCodes("PRODUCT", {"P1"});
  std::vector<std::string> asked;
  // Notes each target asked about and answers no only for product.dbf, compared without case, so
  // the other six restores go ahead.
  auto ask = [&](const fs::path& t) {
    asked.push_back(t.filename().string());
    return !iequals(t.filename().string(), "product.dbf");  // keep the products
  };
  for (const CopyResult& r : copyAll(CopyDirection::FromBackup, ask))
    EXPECT_TRUE(r.outcome == CopyOutcome::Copied || r.outcome == CopyOutcome::Declined) << r.target;
  // Seven questions, one per listed table: each already exists on the site after createSite, so
  // each restore asks before overwriting it.
  EXPECT_EQ(asked.size(), 7u);
  EXPECT_EQ(codesOf("COMPANY"), (std::vector<std::string>{"C001", "C002"})) << "through the rebuilt index";
  EXPECT_EQ(codesOf("PRODUCT"), (std::vector<std::string>{"P1"})) << "the declined table is unchanged";
  auto ntx = NtxFile::open(live("COMPANY.NTX"));
  // verify lists the faults it finds in the index; an empty list means the restored COMPANY.NTX
  // matches its table.
  EXPECT_EQ(ntx->verify(), std::vector<std::string>{});
}

TEST_F(CodeTablesTest, RestoreRefusesATableAnotherWorkstationHasOpenAndADamagedBackup) {
  copyAll(CopyDirection::ToBackup);
  addCodes("COMPANY", {"C003"});
  SiteStation other(site);
  ASSERT_TRUE(NET_USE(other.rt(), site.tables() + "COMPANY", false, 1));
  std::string before = readFile(live("COMPANY.DBF"));
  // Element 1 of codeTableFiles is the COMPANY entry this test restores.
  const CodeTableFile company = codeTableFiles(s.rt())[1];
  CopyResult r = copyCodeTable(s.rt(), company, CopyDirection::FromBackup, [](const fs::path&) { return true; });
  EXPECT_EQ(r.outcome, CopyOutcome::InUse);
  EXPECT_EQ(readFile(live("COMPANY.DBF")), before);
  // The second workstation closes its table here, so the restore below can fail only because of
  // the damaged backup.
  workAreas(other.rt()).closeAll();

  // Overwrites COMPANY's backup with bytes that are not a table; the restore must reject it and
  // leave C001 to C003 in place.
  writeFile(fs::path(site.backup()) / "company.dbf", "not a table");
  r = copyCodeTable(s.rt(), company, CopyDirection::FromBackup, [](const fs::path&) { return true; });
  EXPECT_EQ(r.outcome, CopyOutcome::BadSource);
  EXPECT_EQ(readFile(live("COMPANY.DBF")), before);
  EXPECT_EQ(codesOf("COMPANY"), (std::vector<std::string>{"C001", "C002", "C003"}));
}

TEST_F(CodeTablesTest, ABackupDirectoryThatIsTheTableDirectoryCopiesNothingOntoItself) {
  // CDRV3 is the backup directory the station was given. Pointing it at the table directory makes
  // every source and target the same file, so each copy must report SameFile and leave the bytes
  // alone.
  s.rt().vars().setPublic("CDRV3", Value::text(site.tables()));
  std::string before = readFile(live("COMPANY.DBF"));
  for (const CopyResult& r : copyAll(CopyDirection::ToBackup)) EXPECT_EQ(r.outcome, CopyOutcome::SameFile);
  EXPECT_EQ(readFile(live("COMPANY.DBF")), before);
}

TEST_F(CodeTablesTest, CommandShowsEachTableAndSaysWhichFileIsMissing) {
  fs::remove(live("REPLIST.DBF"));
  // period and chooseFile answer nothing. progress records each call as title|text, and done notes
  // that the window was closed.
  struct Windows final : MaintenanceWindows {
    std::optional<Period> period(const std::string&, Date) override { return std::nullopt; }
    std::optional<fs::path> chooseFile(const std::string&, const fs::path&, const std::string&, const std::string&,
                                       bool) override {
      return std::nullopt;
    }
    void progress(const std::string& title, const std::string& text) override { shown.push_back(title + "|" + text); }
    void done() override { closed = true; }
    std::vector<std::string> shown;
    bool closed = false;
  } windows;
  // REPLIST is gone, yet progress is still shown for all seven listed tables. The single message
  // is checked to start with its prefix: rfind at position 0 equals 0 only for a prefix.
  backUpCodeTables(s.rt(), windows);
  ASSERT_EQ(windows.shown.size(), 7u);
  EXPECT_EQ(windows.shown[3], tis("  ส่วนทำสำเนาข้อมูลตารางรหัส|ตารางรหัสผู้รับเหมา"));
  EXPECT_TRUE(windows.closed);
  ASSERT_EQ(s.ws.messages.shown.size(), 1u);
  EXPECT_EQ(s.ws.messages.shown[0].text.rfind(tis("ไม่พบแฟ้ม "), 0), 0u);
  EXPECT_EQ(s.ws.messages.shown[0].title, tis("  ส่วนการอ่านตารางรหัส"));
}

struct IndexRebuildTest : CodeTablesTest {
  // Marks the first record in first-index order as deleted under a record lock, so that a pack
  // drops it. For COMPANY that record is C001, leaving C002.
  void markFirst(const char* table) {
    const TableDef& d = *findTable(table);
    ASSERT_TRUE(OPEN(s.rt(), site.tables(), d.file, d.indexes[0].key, false, d.file, d.indexes[0].file));
    WorkArea& a = s.areas().current();
    a.goTop();
    ASSERT_TRUE(REC_LOCK(s.rt(), 0));
    a.setDeleted(true);
    a.commit();
    s.areas().closeAll();
  }
};

// Two weighings, the second marked deleted, and WDATA2.NTX removed, so the rebuild must pack WDATA
// down to one record and create the missing index again.
TEST_F(IndexRebuildTest, EveryBoxTickedPacksEveryTableBuildsTenIndexesAndTicksTenTimes) {
  addWeighings(s, {{"2", "70-1", Date::fromDays(20000), "08:00:00", "1", Date::fromDays(20000), 1, 1},
                   {"1", "70-2", Date::fromDays(20001), "08:00:00", "2", Date(), 1, 0, true}});
  markFirst("COMPANY");
  fs::remove(live("WDATA2.NTX"));
  IndexRebuild dialog(s.rt());
  EXPECT_EQ(dialog.boxLabels().size(), 9u);
  EXPECT_EQ(dialog.boxLabels()[4], tis("ตารางรหัส&ผู้รับเหมา"));
  std::vector<std::string> statuses;
  // The callback runs once per line and records the status at that moment; status() afterwards
  // still holds the last line's text.
  auto outcomes = dialog.start([&] { statuses.push_back(dialog.status()); });
  // With every box ticked there are ten lines for nine boxes, so at least one box covers more than
  // one line; each line reports Rebuilt and gets its own tone.
  EXPECT_EQ(outcomes, std::vector<LineOutcome>(10, LineOutcome::Rebuilt));
  EXPECT_EQ(dialog.status(), tis("แฟ้ม ข้อมูลการบันทึก"));
  EXPECT_EQ(s.sound.tones, std::vector<std::string>(10, "800Hz 55ms"));
  EXPECT_EQ(codesOf("COMPANY"), (std::vector<std::string>{"C002"}));
  for (const char* ix : {"WDATA.NTX", "WDATA2.NTX", "COMPANY.NTX", "AUDIT.NTX"}) {
    ASSERT_TRUE(fs::exists(live(ix))) << ix;
    EXPECT_EQ(NtxFile::open(live(ix))->verify(), std::vector<std::string>{}) << ix;
  }
  auto dbf = DbfFile::open(live("WDATA.DBF"));
  EXPECT_EQ(dbf->recordCount(), 1u) << "the marked weighing is gone";
}

TEST_F(IndexRebuildTest, WeighingsInUseElsewhereGiveTwoAlertsAndChangeNothing) {
  addWeighings(s, {{"2", "70-1", Date::fromDays(20000), "08:00:00", "1", Date::fromDays(20000), 1, 1, true}});
  SiteStation other(site);
  ASSERT_TRUE(NET_USE(other.rt(), site.tables() + "WDATA", false, 1));
  IndexRebuild dialog(s.rt());
  // Unticks boxes 1 to 8, leaving only box 0. That box accounts for the two weighing lines, both
  // InUse because the second workstation holds WDATA.
  for (int box = 1; box <= 8; ++box) dialog.setTicked(box, false);
  auto outcomes = dialog.start();
  EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), LineOutcome::InUse), 2);
  ASSERT_EQ(s.ws.messages.shown.size(), 2u);
  EXPECT_EQ(s.ws.messages.shown[0].text, tis("ข้อมูลการชั่งรถถูกใช้งานอยู่"));
  EXPECT_EQ(s.ws.messages.shown[1].text, tis("ข้อมูลการบันทึกถูกใช้งานอยู่"));
  EXPECT_EQ(s.ws.messages.shown[1].title, tis("  ส่วนบำรุงรักษาแฟ้มข้อมูล"));
  EXPECT_EQ(s.sound.tones.size(), 2u) << "a tick after each line, whatever its outcome";
  // Still one record, since the marked weighing was not packed while the table was in use.
  EXPECT_EQ(DbfFile::open(live("WDATA.DBF"))->recordCount(), 1u);
}

TEST_F(IndexRebuildTest, AMissingTableIsSaidAndTheOthersGoOn) {
  fs::remove(live("REPLIST.DBF"));
  IndexRebuild dialog(s.rt());
  auto outcomes = dialog.start();
  EXPECT_EQ(outcomes[6], LineOutcome::Missing);
  EXPECT_EQ(outcomes[7], LineOutcome::Rebuilt);
  ASSERT_EQ(s.ws.messages.shown.size(), 1u);
  EXPECT_EQ(s.ws.messages.shown[0].text, tis("ไม่พบแฟ้มตารางรหัสรายงาน"));
  EXPECT_EQ(s.ws.messages.shown[0].title, tis("ส่วนบำรุงรักษาแฟ้มข้อมูล"));
}

}  // namespace
}  // namespace kelvo::test
