// The line-program reports on a small site: the weighing report's selection, groups,
// blocks and accumulators; the pending-vehicle report; the code table report.
#include <gtest/gtest.h>

#include "reports/line_reports.h"
#include "reports/weighing_selection.h"
#include "tests/reports/site_fixture.h"

namespace kelvo::test {
namespace {

using reports::WeighingSelection;

// Selection boundaries, one weighing at a time against a selection of the 15th and 16th,
// all day or between two moments.
struct SelectCase {
  // Used as the case label through PrintTo.
  const char* name;
  Weighing w;
  bool selected;
  // By default the times cover the whole day on both limit days.
  const char* timBeg = "00:00:00";
  const char* timEnd = "24:00:00";
};
void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.name; }

class Selection : public SiteTest, public ::testing::WithParamInterface<SelectCase> {};

// Builds a weighing with only the out day and time set.
Weighing at(Date d, const char* time) {
  Weighing w;
  w.dayout = d;
  w.tmout = time;
  return w;
}
// Changes a copy and returns it, so each case starts from its own weighing.
Weighing with(Weighing w, void (*change)(Weighing&)) {
  change(w);
  return w;
}

// The same record is checked two ways. selected() on the open work area is combined with the
// deletion flag, while RecordSelector works on the raw record bytes alone. Both must give the
// expected answer.
TEST_P(Selection, FollowsTheRules) {
  addWeighings({GetParam().w});
  ASSERT_TRUE(reports::openReportTables(rt(), true));
  WeighingSelection s = reports::defaultSelection(rt());
  s.dayBeg = day(15);
  s.dayEnd = day(16);
  s.timBeg = GetParam().timBeg;
  s.timEnd = GetParam().timEnd;
  WorkArea& w = *workAreas(rt()).find("WDATA");
  w.goTop();
  ASSERT_FALSE(w.eof());
  EXPECT_EQ(reports::selected(s, w) && !w.deleted(), GetParam().selected);
  // The block reader agrees with the record reader.
  std::string rec(static_cast<std::size_t>(w.table().recordLength()), ' ');
  w.table().readRecord(w.recno(), rec.data());
  EXPECT_EQ(reports::RecordSelector(s, w)(rec.data()), GetParam().selected);
}

// Days are inclusive. A pending status "1" and deletion both exclude. The default company range
// ends at C003. A truck starting with high bytes stays inside the default truck range. The start
// time applies to the first day and the end time to the last, so 01:00 on the 15th falls outside a
// 22:00 to 02:00 shift.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, Selection,
    ::testing::Values(
        SelectCase{"StartOfTheFirstDay", at(SiteTest::day(15), "00:00:00"), true},
        SelectCase{"LastSecondOfTheEndDay", at(SiteTest::day(16), "23:59:59"), true},
        SelectCase{"MidnightAfterTheEndDay", at(SiteTest::day(17), "00:00:00"), false},
        SelectCase{"DayBeforeTheStart", at(SiteTest::day(14), "23:59:59"), false},
        SelectCase{"Pending", with(at(SiteTest::day(16), "10:00:00"), [](Weighing& w) { w.stat = "1"; }), false},
        SelectCase{"Deleted", with(at(SiteTest::day(16), "10:00:00"), [](Weighing& w) { w.deleted = true; }), false},
        SelectCase{"LastCompany", with(at(SiteTest::day(16), "10:00:00"), [](Weighing& w) { w.company = "C003"; }),
                   true},
        SelectCase{"CompanyAfterTheLast", with(at(SiteTest::day(16), "10:00:00"), [](Weighing& w) { w.company = "C004"; }),
                   false},
        SelectCase{"ThaiRegistration", with(at(SiteTest::day(16), "10:00:00"), [](Weighing& w) { w.truck = "\xA1\xA2 1234"; }),
                   true},
        // From the 15th at 06:00 to the 16th at 17:30: both moments belong to the period.
        SelectCase{"ExactlyAtTheStartMoment", at(SiteTest::day(15), "06:00:00"), true, "06:00:00", "17:30:00"},
        SelectCase{"ASecondBeforeTheStartMoment", at(SiteTest::day(15), "05:59:59"), false, "06:00:00", "17:30:00"},
        SelectCase{"ExactlyAtTheEndMoment", at(SiteTest::day(16), "17:30:00"), true, "06:00:00", "17:30:00"},
        SelectCase{"ASecondAfterTheEndMoment", at(SiteTest::day(16), "17:30:01"), false, "06:00:00", "17:30:00"},
        // A night shift from the 15th at 22:00 to the 16th at 02:00, across midnight.
        SelectCase{"LastSecondBeforeMidnight", at(SiteTest::day(15), "23:59:59"), true, "22:00:00", "02:00:00"},
        SelectCase{"MidnightInsideTheShift", at(SiteTest::day(16), "00:00:00"), true, "22:00:00", "02:00:00"},
        SelectCase{"EndOfTheShift", at(SiteTest::day(16), "02:00:00"), true, "22:00:00", "02:00:00"},
        SelectCase{"ASecondAfterTheShift", at(SiteTest::day(16), "02:00:01"), false, "22:00:00", "02:00:00"},
        SelectCase{"TheEndTimeOnTheFirstDay", at(SiteTest::day(15), "01:00:00"), false, "22:00:00", "02:00:00"}));

// The defaults run from C001 to C003 across all trucks, on day 16. compareLimit ignores trailing
// blanks ("C001      " equals "C001"), and the shorter "C00" sorts before "C001".
TEST_F(SiteTest, TimesApplyToTheirOwnDayAndTicketRangesIncludeTheirLimits) {
  addWeighings({});
  ASSERT_TRUE(reports::openReportTables(rt(), true));
  WeighingSelection s = reports::defaultSelection(rt());
  EXPECT_EQ(s.comBeg.substr(0, 4), "C001");
  EXPECT_EQ(s.comEnd.substr(0, 4), "C003");
  EXPECT_EQ(s.truEnd, reports::thaiNines());
  EXPECT_EQ(s.dayBeg, day(16));
  EXPECT_EQ(reports::compareLimit("0000000005", "0000000005"), 0);
  EXPECT_EQ(reports::compareLimit("C001      ", "C001"), 0);
  EXPECT_EQ(reports::compareLimit("C00", "C001"), -1);
  EXPECT_EQ(reports::compareLimit("C002      ", "C001      "), 1);
}

class WeighingLineReport : public SiteTest {
 protected:
  WeighingLineReport() {
    // Only three weighings fall in the default selection of day 16. The C001/P02 one has 9000 -
    // 1000 = 8000 kg. The deleted one, the pending one and the one on day 15 are left out.
    addWeighings({
        {"2", "70-1", "C002", "0000000001", "0000000011", day(16), "09:00:00", 15000, 5000},
        {"2", "70-2", "C001", "0000000002", "0000000012", day(16), "09:10:00", 12000, 2000},
        {"2", "70-3", "C001", "0000000003", "0000000013", day(16), "09:20:00", 8000, 3000, true},
        {"2", "70-4", "C001", "0000000004", "0000000014", day(16), "09:30:00", 9000, 1000, false, "P02"},
        {"1", "70-5", "C003", "0000000005", "", {}, "", 9000, 0},
        {"2", "70-6", "C003", "0000000006", "0000000016", day(15), "23:00:00", 6000, 1000},
    });
    // The index orders by company, product and ticket. The group breaks on the company, and the
    // block breaks on company plus product.
    writeDefinition("DDAILY.txt",
                    "I,INDEX WDATA->COMPANY+WDATA->PRODUCT+WDATA->TICKET2\r\n"
                    "I,GROUP WDATA->COMPANY\r\n"
                    "I,BLOCK WDATA->COMPANY+WDATA->PRODUCT\r\n"
                    "H,LF,SAYR1,00000,'page '+LTRIM(STR(NPAGE))+'/'+LTRIM(STR(NPGNO))\r\n"
                    "G,LF,SAYR1,00000,'group '+TRIM(COMPANY->NAME)\r\n"
                    "B,LF,SAYR1,00000,'block '+TRIM(WDATA->PRODUCT)\r\n"
                    "D,LF,SAYR1,00000,TRIM(WDATA->TICKET2)+STR(NNET,7)+STR(NGTOTAL,10,2)\r\n"
                    "D,SM,     ,00100,NNET\r\n"
                    "E,LF,SAYR1,00000,'end block'+STR(CSUB[1],7)\r\n"
                    "S,LF,SAYR1,00000,'end group'+STR(CSUM[1],7)+STR(NSUM,3)\r\n"
                    "T,LF,SAYR1,00000,'total'+STR(CTOT[1],7)+STR(NITEM,3)\r\n");
    EXPECT_TRUE(reports::openReportTables(rt(), true));
    sel = reports::defaultSelection(rt());
    sel.reportCode = "DDAILY  ";
  }
  reports::ReportOutcome run() {
    // The scope removes the published selection variables when the run returns.
    VariableScope scope(rt().vars());
    reports::publishSelection(scope, sel);
    return reports::produceLineReport(rt(), sel, canvas, nullptr);
  }
  WeighingSelection sel;
};

// C001 (North Co) sorts first and has two blocks: P01 with 10000 and P02 with 8000. That makes its
// group total 18000 over 2 items, and C002 adds 10000 for a grand total of 28000 over 3.
TEST_F(WeighingLineReport, GroupsBlocksDetailAndTotals) {
  auto out = run();
  EXPECT_TRUE(out.ran);
  EXPECT_EQ(out.items, 3);
  EXPECT_EQ(out.pages, 1);
  // Amounts: per ton at 100 with 7% on top: 10000 kg gives 10 t, 1000.00 + 70.00.
  EXPECT_EQ(canvas.texts(), (std::vector<std::string>{
                                "page 1/1", "group North Co", "block P01", "0000000012  10000   1070.00",
                                "end block  10000", "block P02", "0000000014   8000    856.00", "end block   8000",
                                "end group  18000  2", "group South Co", "block P01", "0000000011  10000   1070.00",
                                "end block  10000", "end group  10000  1", "total  28000  3"}));
  // The temporary index file name carries the user code.
  EXPECT_TRUE(std::filesystem::exists(dir / "work" / "DDAILY_TEST.ntx")) << "the temporary index carries the user";
  EXPECT_TRUE(ws.messages.shown.empty());
}

TEST_F(WeighingLineReport, NewPagePerGroupWithoutTheFooter) {
  // With eject set, each group starts a new page. The footer line is never drawn here.
  sel.eject = true;
  writeDefinition("DDAILY.txt",
                  "I,INDEX WDATA->COMPANY+WDATA->TICKET2\r\nI,GROUP WDATA->COMPANY\r\nI,BLOCK WDATA->COMPANY\r\n"
                  "H,LF,SAYR1,00000,'page '+LTRIM(STR(NPAGE))+'/'+LTRIM(STR(NPGNO))\r\n"
                  "D,LF,SAYR1,00000,TRIM(WDATA->TICKET2)\r\nF,LF,SAYR1,00000,'foot'\r\n");
  auto out = run();
  EXPECT_EQ(out.pages, 2);
  EXPECT_EQ(canvas.texts(),
            (std::vector<std::string>{"page 1/1", "0000000012", "0000000014", "page 2/1", "0000000011"}));
}

TEST_F(WeighingLineReport, GroupKeysCompareExactly) {
  // "C00" follows "C001": with a prefix comparison it would read as the same group.
  addWeighings({{"2", "70-9", "C00", "0000000009", "0000000010", day(16), "11:00:00", 2000, 1000}});
  // The company range starts at "C00" so that the new weighing is selected.
  sel.comBeg = "C00";
  // The IIF key sorts C001 first and then C00 and C002 by ticket (10 before 11). The group must
  // still break between C00 and C002.
  writeDefinition("DDAILY.txt",
                  "I,INDEX IIF(TRIM(WDATA->COMPANY)=='C001','1','2')+WDATA->TICKET2\r\n"
                  "I,GROUP TRIM(WDATA->COMPANY)\r\nI,BLOCK TRIM(WDATA->COMPANY)\r\n"
                  "G,LF,SAYR1,00000,'group '+TRIM(WDATA->COMPANY)\r\nD,LF,SAYR1,00000,TRIM(WDATA->TICKET2)\r\n");
  run();
  EXPECT_EQ(canvas.texts(), (std::vector<std::string>{"group C001", "0000000012", "0000000014", "group C00",
                                                      "0000000010", "group C002", "0000000011"}));
}

TEST_F(WeighingLineReport, ConditionOfTheDefinitionAndNoData) {
  // No weighing exceeds 99000, so nothing is selected and the header is never drawn.
  writeDefinition("DDAILY.txt",
                  "I,INDEX WDATA->TICKET2\r\nI,GROUP WDATA->COMPANY\r\nI,BLOCK WDATA->COMPANY\r\n"
                  "I,CONDI WDATA->W1 > 99000\r\nH,LF,SAYR1,00000,'head'\r\nD,LF,SAYR1,00000,WDATA->TICKET2\r\n");
  auto out = run();
  EXPECT_EQ(out.items, 0);
  EXPECT_EQ(out.pages, 0);
  EXPECT_TRUE(canvas.ops.empty()) << "no page with only a header";
  ASSERT_EQ(ws.messages.shown.size(), 1u);
  EXPECT_EQ(toUtf8(ws.messages.shown[0].text), "ไม่มีข้อมูลตามรายการที่ระบุ");
  EXPECT_EQ(toUtf8(ws.messages.shown[0].title), "  ส่วนจัดทำรายงาน");
}

TEST_F(WeighingLineReport, MissingDefinitionOrOrderingStopsWithItsMessage) {
  struct Case {
    const char* file;
    const char* text;
    const char* message;
  };
  // The first case has no DDAILY file. The second lacks the BLOCK setting. Each must stop with one
  // message and no drawing.
  const Case cases[] = {
      {"OTHER.txt", "", "ไม่พบแฟ้มรูปแบบรายงาน DDAILY"},
      {"DDAILY.txt", "I,INDEX WDATA->TICKET2\r\nI,GROUP WDATA->COMPANY\r\nD,LF,SAYR1,00000,'x'\r\n",
       "ไม่พบเงื่อนไขการจัดลำดับข้อมูล"},
  };
  for (const Case& c : cases) {
    // Removing DDAILY.txt first keeps the previous case's file from being found.
    std::filesystem::remove(dir / "DDAILY.txt");
    writeDefinition(c.file, c.text);
    ws.messages.shown.clear();
    auto out = run();
    EXPECT_FALSE(out.ran) << c.message;
    ASSERT_EQ(ws.messages.shown.size(), 1u) << c.message;
    EXPECT_EQ(toUtf8(ws.messages.shown[0].text), c.message);
    EXPECT_TRUE(canvas.ops.empty());
  }
}

TEST_F(WeighingLineReport, DefinitionLinesCannotChangeTables) {
  // Each definition reaches a table-changing function at a different point of the report.
  const char* const kOrder = "I,INDEX WDATA->TICKET2\r\nI,GROUP WDATA->COMPANY\r\nI,BLOCK WDATA->COMPANY\r\n";
  struct Case {
    std::string text;
    const char* where;  // how the refusal names the place
  } cases[] = {
      {std::string(kOrder) + "D,LF,SAYR1,00000,IIF(ADD_REC(0),'added','no')\r\n", "DDAILY.txt line 4"},
      {std::string(kOrder) + "H,LF,SAYR1,00000,'head'\r\nD,LF,SAYR1,00000,FIELDPUT('TRUCK','CHANGED')\r\n",
       "DDAILY.txt line 5"},
      {"I,INDEX WDATA->TICKET2\r\nI,GROUP WDATA->COMPANY+FIELDPUT('TRUCK','CHANGED')\r\n"
       "I,BLOCK WDATA->COMPANY\r\nD,LF,SAYR1,00000,'x'\r\n",
       "DDAILY.txt"},
      {std::string(kOrder) + "I,CONDI ADD_REC(0)\r\nD,LF,SAYR1,00000,'x'\r\n", "DDAILY.txt"},
  };
  WorkArea& wdata = *workAreas(rt()).find("WDATA");
  const std::uint32_t records = wdata.reccount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    writeDefinition("DDAILY.txt", c.text);
    try {
      run();
      ADD_FAILURE() << "the definition ran";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.description().genCode, gencode::kReadOnly) << e.what();
      const std::string& f = e.description().fileName;
      ASSERT_GE(f.size(), std::string(c.where).size()) << f;
      EXPECT_EQ(f.substr(f.size() - std::string(c.where).size()), c.where);
    }
    // Neither the record count nor any TRUCK field may change.
    EXPECT_EQ(wdata.reccount(), records);
    for (std::uint32_t r = 1; r <= records; ++r) {
      wdata.goTo(r);
      EXPECT_NE(wdata.field("TRUCK").asText().substr(0, 7), "CHANGED") << r;
    }
  }
}

TEST_F(SiteTest, PendingVehiclesInOrderOfRegistration) {
  // Only 70-9 and 70-1 are pending and not deleted. 70-0 has weighed out and 70-5 is deleted.
  addWeighings({{"1", "70-9", "C001", "0000000001", "", {}, "", 9000, 0},
                {"2", "70-0", "C001", "0000000002", "0000000002", day(16), "10:00:00"},
                {"1", "70-1", "C002", "0000000003", "", {}, "", 8000, 0},
                {"1", "70-5", "C002", "0000000004", "", {}, "", 8000, 0, true}});
  writeDefinition("inproc.txt",
                  "H,LF,SAYR1,00000,CREPNAME\r\nD,LF,SAYR1,00000,TRIM(WDATA->TRUCK)+' '+TRIM(COMPANY->NAME)\r\n"
                  "T,LF,SAYR1,00000,'trucks'+STR(NITEM,3)\r\n");
  auto out = reports::produceInProcessReport(rt(), canvas);
  EXPECT_EQ(out.items, 2);
  // Registration order puts 70-1 before 70-9, and the header shows the report's title from
  // CREPNAME.
  EXPECT_EQ(canvas.texts(), (std::vector<std::string>{tis("รายงานข้อมูลรถรอการชั่งออก"), "70-1 South Co",
                                                      "70-9 North Co", "trucks  2"}));
  EXPECT_FALSE(workAreas(rt()).find("WDATA")) << "closes its tables";
}

TEST_F(SiteTest, NoPendingVehicleGivesTheMessageAndNoPage) {
  addWeighings({{"2", "70-0", "C001", "0000000002", "0000000002", day(16), "10:00:00"}});
  writeDefinition("inproc.txt", "H,LF,SAYR1,00000,'head'\r\nD,LF,SAYR1,00000,WDATA->TRUCK\r\n");
  auto out = reports::produceInProcessReport(rt(), canvas);
  EXPECT_EQ(out.pages, 0);
  EXPECT_TRUE(canvas.ops.empty());
  ASSERT_EQ(ws.messages.shown.size(), 1u);
  EXPECT_EQ(toUtf8(ws.messages.shown[0].text), "ไม่มีข้อมูลรถค้างชั่ง !");
  EXPECT_EQ(toUtf8(ws.messages.shown[0].title), "  รายงานข้อมูลรถรอชั่งออก");
}

TEST_F(SiteTest, CodeTableReportPrintsTheRangeWithoutDeletedRecords) {
  // The {1} argument marks C004 (Gone Co) so that it is not printed.
  addCodes("Company", {{"C004", "Gone Co"}, {"C005", "West Co"}}, {1});
  writeDefinition("COD02.txt",
                  "H,LF,SAYR1,00000,TRIM(CREPNAME)\r\nD,LF,SAYR1,00000,TRIM(WDATA->CODE)+' '+TRIM(WDATA->NAME)\r\n"
                  "T,LF,SAYR1,00000,'count'+STR(NITEM,3)\r\n");
  std::string file;
  int number = 0;
  // COD02 maps to the Company table, number 1, while DAILY is not a code report.
  ASSERT_TRUE(reports::codeReportTable("COD02", file, number));
  EXPECT_EQ(file, "Company");
  EXPECT_EQ(number, 1);
  EXPECT_FALSE(reports::codeReportTable("DAILY", file, number));
  reports::CodeReportChoice c{"COD02   ", "Companies", "C002", "C005"};
  auto out = reports::produceCodeTableReport(rt(), c, canvas, nullptr);
  // C002 to C005 without C004 gives three lines.
  EXPECT_EQ(out.items, 3);
  EXPECT_EQ(canvas.texts(),
            (std::vector<std::string>{"Companies", "C002 South Co", "C003 East Co", "C005 West Co", "count  3"}));
  // An empty range prints nothing and opens no page.
  canvas.ops.clear();
  // A start after the end selects nothing, so no page is opened.
  c.codeBeg = "C005";
  c.codeEnd = "C001";
  out = reports::produceCodeTableReport(rt(), c, canvas, nullptr);
  EXPECT_EQ(out.pages, 0);
  EXPECT_TRUE(canvas.ops.empty());
}

}  // namespace
}  // namespace kelvo::test
