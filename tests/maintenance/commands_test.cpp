// The backup, purge and restore commands as the operator meets them: dialogs, questions
// with their sounds and default No, and the closing messages.
#include "maintenance/maintenance_commands.h"
#include "tests/maintenance/maintenance_fixture.h"

namespace kelvo::test {
namespace {

using namespace kelvo::maintenance;
namespace fs = std::filesystem;

// Four weighings: two completed inside the period that every period dialog answers, one completed
// but already marked, and one pending with no weigh-out date.
struct CommandsTest : ::testing::Test {
  MaintenanceSite site;
  SiteStation s{site};
  ScriptedWindows windows;
  void SetUp() override {
    createSite(s, site);
    addWeighings(s, {{"2", "70-1", ymd(2026, 12, 1), "08:00:00", "1", ymd(2026, 12, 1), 3, 1},
                     {"2", "70-2", ymd(2026, 12, 2), "08:00:00", "2", ymd(2026, 12, 2), 3, 1},
                     {"2", "70-3", ymd(2026, 12, 3), "08:00:00", "3", ymd(2026, 12, 3), 3, 1, true},
                     {"1", "70-4", ymd(2026, 12, 3), "08:00:00", "4", Date(), 3, 0}});
    windows.answer = Period{ymd(2026, 12, 1), ymd(2026, 12, 2)};
  }
  std::vector<ShownMessage>& shown() { return s.ws.messages.shown; }
  // Counts the records in WDATA.DBF, marked ones included, so purged weighings must be physically
  // gone to lower the count.
  std::size_t weighings() { return DbfFile::open(s.rt().paths().resolve(site.tables() + "WDATA.DBF"))->recordCount(); }
};

// The target already exists, so the backup asks before overwriting it. The answer no leaves
// "older" in the file; asked[1] is the file dialog, which comes after the period dialog at
// asked[0].
TEST_F(CommandsTest, BackupProposesTodaysFileAndAsksBeforeOverwritingWithNoAsDefault) {
  windows.file = fs::path(site.backup()) / "16122026.dbf";
  writeFile(*windows.file, "older");
  s.ws.messages.answers = {false};  // keep the older file
  backUpWeighings(s.rt(), windows);
  ASSERT_EQ(windows.asked.size(), 2u);
  EXPECT_EQ(windows.asked[1], tis("file   เลือกสร้างแฟ้มสำเนาข้อมูล backup Weighing data 16122026.dbf create"));
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0].kind, "yesno");
  EXPECT_EQ(shown()[0].text, tis("เขียนทับแฟ้ม ") + windows.file->string() + " ?");
  EXPECT_EQ(readFile(*windows.file), "older");

  s.ws.messages.answers = {true};
  // Answered yes, the backup overwrites the file and reports 2, the completed unmarked weighings
  // of the period.
  backUpWeighings(s.rt(), windows);
  EXPECT_EQ(shown().back().kind, "info");
  EXPECT_EQ(shown().back().text, tis("การทำสำเนาข้อมูลเรียบร้อย") + "\n2" + tis(" รายการ"));
}

// The confirmation counts 2 weighings in the period plus 1 already marked, and the last message
// reports all 3 gone, leaving 4 - 3 = 1.
TEST_F(CommandsTest, PurgeAsksTwiceAndItsConfirmationSaysHowManyGo) {
  s.ws.messages.answers = {true, true};
  purgeWeighings(s.rt(), windows);
  ASSERT_EQ(shown().size(), 3u);
  EXPECT_EQ(shown()[0].text, tis("คุณต้องการลบข้อมูล !"));
  EXPECT_EQ(shown()[1].text, tis("คุณยืนยันการสั่งลบข้อมูล !") + "\n" + tis("ข้อมูลการชั่งที่จะลบ ") + "2" + tis(" รายการ") +
                                 "\n" + tis("และรายการที่ถูกลบไว้แล้ว ") + "1" + tis(" รายการ"));
  EXPECT_EQ(shown()[1].title, tis("  ส่วนสั่งลบข้อมูล"));
  EXPECT_EQ(shown()[2].text, tis("การลบข้อมูลการชั่งเรียบร้อย") + "\n3" + tis(" รายการ"));
  EXPECT_EQ(weighings(), 1u) << "only the pending weighing stays";
}

TEST_F(CommandsTest, PurgeAnsweredNoOrCancelledChangesNothing) {
  // A no at the first or at the second question ends the purge, leaving all four records each
  // time.
  for (std::deque<bool> answers : {std::deque<bool>{false}, std::deque<bool>{true, false}}) {
    s.ws.messages.answers = answers;
    purgeWeighings(s.rt(), windows);
    EXPECT_EQ(weighings(), 4u);
  }
  // With the period dialog cancelled, the queued yes is never used and the purge does nothing.
  windows.answer.reset();
  s.ws.messages.answers = {true};
  purgeWeighings(s.rt(), windows);
  EXPECT_EQ(weighings(), 4u);
}

TEST_F(CommandsTest, PurgeSaysSoWhenAnotherWorkstationHoldsTheWeighings) {
  SiteStation other(site);
  // A second workstation opens WDATA, so the purge gets as far as reporting the file in use and
  // removes nothing.
  ASSERT_TRUE(NET_USE(other.rt(), site.tables() + "WDATA", false, 1));
  s.ws.messages.answers = {true, true};
  purgeWeighings(s.rt(), windows);
  EXPECT_EQ(shown().back().text, tis("แฟ้มข้อมูลการชั่งกำลังถูกใช้งาน"));
  EXPECT_EQ(weighings(), 4u);
}

TEST_F(CommandsTest, RestoreReportsWhatItAddedAndUndeleted) {
  fs::path backup = fs::path(site.backup()) / "b.dbf";
  windows.file = backup;
  // No answers are queued: b.dbf does not exist yet, so the backup has no overwrite question to
  // ask.
  s.ws.messages.answers = {};
  backUpWeighings(s.rt(), windows);
  s.ws.messages.answers = {true, true};
  purgeWeighings(s.rt(), windows);
  restoreWeighings(s.rt(), windows);
  EXPECT_EQ(windows.asked.back(), tis("file   เลือกแฟ้มสำเนาข้อมูลการชั่ง backup Weighing data *.dbf open"));
  // The restore adds back the two purged weighings, giving 1 + 2 = 3. It undeletes none, because
  // the marked weighing was never in the backup and the purge has already removed it.
  EXPECT_EQ(shown().back().text, tis("การอ่านข้อมูลเสร็จเรียบร้อย") + "\n" + tis("เพิ่ม ") + "2" +
                                     tis(" รายการ, ยกเลิกการลบ ") + "0" + tis(" รายการ"));
  EXPECT_EQ(weighings(), 3u);
}

}  // namespace
}  // namespace kelvo::test
