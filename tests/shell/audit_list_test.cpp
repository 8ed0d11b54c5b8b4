/*
 * Tests the audit trail list. The fixture records five audit entries in a temporary directory, one
 * a day at 09:00 over five days, then closes the table. Each test calls runAuditList with a
 * scripted view whose during callback works on the open list. The view answers the period dialog
 * and the save-file chooser from fields set beforehand, and ws.messages answers yes/no questions
 * in the order they were queued. The cases cover searching, saving a period to a text file,
 * deleting by period, the preview report, a report that runs over several pages, and the right
 * needed for maintenance.
 */
#include "shell/audit_list.h"

#include <gtest/gtest.h>

#include "core/cp874.h"
#include "core/text.h"
#include "printing/printers.h"
#include "shell/audit_trail.h"
#include "storage/expr/expressions.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"
#include "tests/support/recording_printers.h"
#include "tests/support/scripted_services.h"
#include "tests/support/temp_dir.h"

namespace kelvo {
namespace {

// The test's operator: answers the period dialog and the file chooser from what the test set.
class ScriptedAuditView final : public AuditListView {
 public:
  // Without a during callback, the list only opens and closes.
  void run(AuditList& list) override {
    if (during) during(list);
  }
  // The caption is recorded on every call. With no period set, the answer is false, as if the
  // dialog were cancelled.
  bool askPeriod(const std::string& caption, Date& f, Date& t) override {
    captions.push_back(caption);
    if (!period) return false;
    f = period->first;
    t = period->second;
    return true;
  }
  // Keeps the caption, directory, filter name and pattern in that order. It returns file, where
  // nullopt acts as a cancelled chooser.
  std::optional<std::string> chooseSaveFile(const std::string& caption, const std::string& dir,
                                            const std::string& filterName, const std::string& pattern) override {
    chooser = {caption, dir, filterName, pattern};
    return file;
  }
  void refresh() override { ++refreshes; }

  std::function<void(AuditList&)> during;
  std::optional<std::pair<Date, Date>> period;
  std::optional<std::string> file;
  std::vector<std::string> captions;
  std::array<std::string, 4> chooser;
  int refreshes = 0;
};

Date day(int d) { return *Date::fromYmd(2026, 12, d); }

class AuditListTest : public ::testing::Test {
 protected:
  AuditListTest() {
    Runtime& rt = ws.rt;
    installExpressions(rt);
    auto set = [&rt](const char* n, std::string v) { rt.vars().setPublic(n, Value::text(std::move(v))); };
    set("CDRV2", dir.prefix());
    set("CDRV3", dir.prefix());
    set("CUSER", "OPER1");
    set("CSOUND", "N");
    // CTRUSTEE holds one character per right. Positions 2 and 3 get '\x02', and
    // MaintenanceButtonsNeedRightFour drops position 3.
    std::string rights(14, ' ');
    rights[2] = rights[3] = '\x02';
    set("CTRUSTEE", rights);
    for (int i = 1; i <= 3; ++i) {
      set(("CFONT" + std::to_string(i)).c_str(), "EucrosiaUPC");
      set(("CWIDTH" + std::to_string(i)).c_str(), "0");
      set(("CHEIGHT" + std::to_string(i)).c_str(), "-10");
    }
    set("CPEN1", "1");
    for (const char* m : {"LMARGIN", "RMARGIN", "TMARGIN", "BMARGIN"}) set(m, "0.5");
    // The index key DTOS(DATE)+TIME keeps the entries in date-then-time order.
    createTable(rt, *findTable("Audit"), dir.prefix());
    EXPECT_TRUE(OPEN(rt, dir.prefix(), "Audit", "DTOS(DATE)+TIME", false, "Audit", "Audit"));
    const char* descr[] = {"TRUCK", "Adj.W.", "PRICE", "Adj.W.", "W2"};
    // The tickets run from 0000000001 to 0000000005. The entries of the 2nd and 4th days carry
    // "Adj.W.", which the search tests rely on.
    for (int i = 0; i < 5; ++i) {
      ws.clock.set(ManualClock::at(2026, 12, 12 + i, 9, 0, 0));
      recordAuditEntry(rt, "000000000" + std::to_string(i + 1), "old" + std::to_string(i), "new", descr[i]);
    }
    // The clock stops at day 16, 08:00, the print time the report shows. The table is then closed
    // so that runAuditList opens it itself.
    ws.clock.set(ManualClock::at(2026, 12, 16, 8, 0, 0));
    workAreas(rt).closeAll();
    printing::printers(rt).use(&printers);
  }
  // Reads DESCRIP in record order without an index, then closes again so the next run starts with
  // nothing open.
  std::vector<std::string> descriptions() {
    std::vector<std::string> out;
    workAreas(ws.rt).closeAll();
    EXPECT_TRUE(NET_USE(ws.rt, dir.prefix() + "Audit", false, 1));
    WorkArea& a = workAreas(ws.rt).current();
    for (a.goTo(1); !a.eof(); a.skip()) out.emplace_back(rtrimBlanks(a.field("DESCRIP").asText()));
    workAreas(ws.rt).closeAll();
    return out;
  }

  test::TempDir dir;
  test::TestWorkstation ws;
  test::RecordingPrinters printers;
  ScriptedAuditView view;
};

TEST_F(AuditListTest, FindGoesForwardWithoutWrappingAndIgnoresCase) {
  std::vector<std::string> found;
  view.during = [&](AuditList& list) {
    EXPECT_EQ(list.row()[2], "0000000001");
    // The search text is trimmed and matched case-insensitively. It moves from ticket 1 to the
    // next "Adj.W." entry, ticket 2, then to ticket 4.
    EXPECT_TRUE(list.find("  adj "));
    found.push_back(list.row()[2]);
    EXPECT_TRUE(list.find("ADJ"));
    found.push_back(list.row()[2]);
    EXPECT_FALSE(list.find("adj"));  // no wrap-around: stays on the last match
    found.push_back(list.row()[2]);
    // Column 2 of a row holds the ticket number.
    EXPECT_TRUE(list.find("16/12/2026"));  // the date as shown is searched too
    EXPECT_EQ(list.row()[2], "0000000005");
  };
  ASSERT_TRUE(runAuditList(ws.rt, view));
  EXPECT_EQ(found, (std::vector<std::string>{"0000000002", "0000000004", "0000000004"}));
  // The failed search shows this message, and it is the first message of the run.
  EXPECT_EQ(ws.messages.shown.at(0).text, tis("ไม่พบข้อมูลตามที่ระบุ !"));
  EXPECT_EQ(ws.messages.shown.at(0).title, tis("  ส่วนการค้นหาข้อมูลการแก้ไข"));
  EXPECT_EQ(workAreas(ws.rt).areaOf("AUDIT"), 0);  // closed with the list
}

TEST_F(AuditListTest, FindFromTheLastEntryReportsNothingFound) {
  view.during = [&](AuditList& list) {
    list.bottom();
    // Searching only looks forward, and TRUCK matches only the first entry, so searching from the
    // last row finds nothing.
    EXPECT_FALSE(list.find("TRUCK"));
    EXPECT_EQ(list.row()[2], "0000000005");
  };
  ASSERT_TRUE(runAuditList(ws.rt, view));
  EXPECT_EQ(ws.messages.shown.size(), 1u);
}

TEST_F(AuditListTest, SaveWritesThePeriodAndAsksBeforeOverwriting) {
  view.period = {day(13), day(14)};
  // The chooser's pattern is built from the clock's day, which gives 16122026.TXT.
  view.file = dir.prefix() + "16122026.TXT";
  view.during = [&](AuditList& list) { list.save(); };
  ASSERT_TRUE(runAuditList(ws.rt, view));
  EXPECT_EQ(view.captions.at(0), tis("  สำเนาบันทึกการแก้ไข"));
  EXPECT_EQ(view.chooser[1], dir.prefix());
  EXPECT_EQ(view.chooser[2], "Audit trail");
  EXPECT_EQ(view.chooser[3], "16122026.TXT");
  std::string bytes = test::readFile(dir / "16122026.TXT");
  // The period day(13)..day(14) covers the entries of tickets 2 and 3, so two lines are written.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 2);
  EXPECT_EQ(ws.messages.shown.back().text, tis("ทำสำเนาบันทึกการแก้ไขแล้ว !"));
  // The file exists now: No keeps it as it was.
  view.period = {day(12), day(16)};
  ws.messages.answers.push_back(false);
  ASSERT_TRUE(runAuditList(ws.rt, view));
  EXPECT_EQ(ws.messages.shown.back().kind, "yesno");
  EXPECT_EQ(ws.messages.shown.back().text, tis("บันทึกทับแฟ้ม ") + view.file.value() + tis(" เดิม ?"));
  EXPECT_EQ(test::readFile(dir / "16122026.TXT"), bytes);
  ws.messages.answers.push_back(true);
  ASSERT_TRUE(runAuditList(ws.rt, view));
  bytes = test::readFile(dir / "16122026.TXT");
  // After Yes, the file holds all five entries of day(12)..day(16).
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 5);
}

TEST_F(AuditListTest, DeleteByPeriodPacksAfterTheQuestion) {
  view.period = {day(13), day(14)};
  view.during = [&](AuditList& list) { list.remove(); };
  ws.messages.answers.push_back(false);
  ASSERT_TRUE(runAuditList(ws.rt, view));
  EXPECT_EQ(descriptions().size(), 5u);
  ws.messages.answers.push_back(true);
  ASSERT_TRUE(runAuditList(ws.rt, view));
  // Deleting day(13)..day(14) removes ticket 2 ("Adj.W.") and ticket 3 ("PRICE"), leaving ticket
  // 1, ticket 4 and ticket 5.
  EXPECT_EQ(descriptions(), (std::vector<std::string>{"TRUCK", "Adj.W.", "W2"}));
  EXPECT_EQ(ws.messages.shown.back().text, tis("ทำการลบบันทึกข้อมูลการแก้ไขแล้ว !"));
  // The index was rebuilt: the list still finds the entries in order.
  view.during = [&](AuditList& list) {
    list.bottom();
    EXPECT_EQ(list.row()[2], "0000000005");
  };
  ASSERT_TRUE(runAuditList(ws.rt, view));
}

TEST_F(AuditListTest, DeleteWhileAnotherWorkstationHasTheTableDeletesNothing) {
  test::TestWorkstation other;
  installExpressions(other.rt);
  // The second workstation holds the Audit table open through the whole delete.
  ASSERT_TRUE(NET_USE(other.rt, dir.prefix() + "Audit", false, 1));
  view.period = {day(12), day(16)};
  view.during = [&](AuditList& list) { list.remove(); };
  ws.messages.answers.push_back(true);
  ASSERT_TRUE(runAuditList(ws.rt, view));
  workAreas(other.rt).closeAll();
  EXPECT_EQ(descriptions().size(), 5u);
}

TEST_F(AuditListTest, ReportOfAPeriodGoesToThePreview) {
  view.period = {day(13), day(15)};
  view.during = [&](AuditList& list) { list.report(); };
  ASSERT_TRUE(runAuditList(ws.rt, view));
  ASSERT_EQ(printers.jobs.size(), 1u);
  EXPECT_TRUE(printers.jobs[0].request.preview);
  EXPECT_EQ(printers.jobs[0].request.document, "Audit trail");
  const auto& page = printers.jobs[0].document->pages().at(0);
  std::vector<std::string> texts;
  for (auto* t : printing::texts(page)) texts.push_back(t->text);
  auto has = [&](const std::string& s) { return std::find(texts.begin(), texts.end(), s) != texts.end(); };
  // The report title carries the period, and the print line carries the clock's day and time.
  EXPECT_TRUE(has(tis("รายงานบันทึกการแก้ไขข้อมูล ช่วงวันที่ 13/12/2026 ถึง 15/12/2026")));
  EXPECT_TRUE(has(tis("วันที่ 16/12/2026 , 08:00:00")));
  EXPECT_TRUE(has(tis("หน้า 1")));
  // Only the entries inside day(13)..day(15) are printed, which are tickets 2, 3 and 4.
  EXPECT_TRUE(has("0000000002") && has("0000000003") && has("0000000004"));
  EXPECT_FALSE(has("0000000001") || has("0000000005"));
  // Cancel prints nothing.
  view.period.reset();
  ASSERT_TRUE(runAuditList(ws.rt, view));
  EXPECT_EQ(printers.jobs.size(), 1u);
}

TEST_F(AuditListTest, ALongReportRunsOverPagesEachWithItsNumber) {
  workAreas(ws.rt).closeAll();
  ASSERT_TRUE(OPEN(ws.rt, dir.prefix(), "Audit", "DTOS(DATE)+TIME", false, "Audit", "Audit"));
  for (int i = 0; i < 150; ++i) {
    // Each entry is one second after the last, all on day 16 after the fixture's 08:00 clock.
    ws.clock.advance(std::chrono::seconds(1));
    recordAuditEntry(ws.rt, "1", "a", std::to_string(i), "x");
  }
  printing::Document doc("Audit trail", 300, 300);
  printing::ApproximateMetrics m;
  // 2480 by 3508 is an A4 page at 300 dots per inch, matching the document's resolution.
  std::size_t n = recordAuditReport(ws.rt, *workAreas(ws.rt).find("AUDIT"), day(16), day(16), doc, m, 2480, 3508);
  // The count is 151: the 150 new entries plus ticket 5 of the fixture, made on day 16 at 09:00.
  EXPECT_EQ(n, 151u);  // with the fixture's entry of that day
  ASSERT_GT(doc.pages().size(), 1u);
  auto last = printing::texts(doc.pages().back());
  bool numbered = false;
  for (auto* t : last) numbered |= t->text == tis("หน้า ") + std::to_string(doc.pages().size());
  EXPECT_TRUE(numbered);
  for (const auto& p : doc.pages())
    for (auto* t : printing::texts(p)) EXPECT_LE(t->y, 3508 - 150);
}

TEST_F(AuditListTest, MaintenanceButtonsNeedRightFour) {
  // Only position 2 carries '\x02' now, and without position 3 the maintenance actions are
  // refused.
  ws.rt.vars().setPublic("CTRUSTEE", Value::text(std::string(2, ' ') + "\x02"));
  view.during = [](AuditList& list) { EXPECT_FALSE(list.maintenanceAllowed()); };
  ASSERT_TRUE(runAuditList(ws.rt, view));
}

}  // namespace
}  // namespace kelvo
