// The column reports: reading the definition, the report data table, the layout with
// groups, group and page totals and the grand total, the summary form, the table form, and
// the whole report through the printing layer.
#include <gtest/gtest.h>

#include "printing/printers.h"
#include "reports/column_report.h"
#include "reports/line_reports.h"
#include "tests/reports/site_fixture.h"
#include "tests/support/recording_printers.h"

namespace kelvo::test {
namespace {

using reports::ColumnDefinition;

std::vector<reports::DefinitionLine> numbered(const std::vector<std::string>& texts) {
  std::vector<reports::DefinitionLine> out;
  for (const std::string& t : texts) out.push_back({static_cast<int>(out.size()) + 1, t});
  return out;
}

// Removes trailing spaces only, so a field value can be compared with a plain name such as "North
// Co".
std::string rtrimCopy(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The daily definition used by the fixture below, with CRLF line endings. In each CD line, the
// digit after CD is the column's kind and the next two digits are its number. The tests show what
// the kinds do: kind 3 columns are totalled per group and overall, kind 2 are printed but not
// totalled, and kind 0 is left out of the report.
const char* const kDaily =
    "INDEX COMPANY+TICKET2\r\n"
    "GROUP COMPANY\r\n"
    "GHEAD 'Customer '+TRIM(COMNAME)\r\n"
    "GFOOT Subtotal\r\n"
    "HEAD1 'Daily'\r\n"
    "CT 01 Ticket\r\n"
    "CD101 TICKET2\r\n"
    "CT 02 Net\r\n"
    "CD302 NET\r\n"
    "CP 02 999,999\r\n"
    "CSZ02 8\r\n"
    "CT 03 Grand\r\n"
    "CD203 GTOTAL\r\n"
    "CP 03 999,999.99\r\n"
    "CT 04 Hidden\r\n"
    "CD004 TRUCK\r\n";

// Keys take effect in file order. The early GHEAD is replaced because GROUP resets the heading to
// the group name. Lower-case "index" is accepted and the unknown XX line is ignored. A column
// without CP or CSZ gets width 10 and the long default picture. HEAD2 is evaluated while the
// definition is read, and each CT title is published as a CTITLEnn variable.
TEST_F(ReportTest, ColumnDefinitionKeysInFileOrder) {
  std::string problem;
  ColumnDefinition d = reports::readColumnDefinition(
      rt(),
      numbered({"GHEAD 'too early'", "index COMPANY", "GROUP PRODUCT", "CT 01 Ticket", "CD101 TICKET2", "CT 02 Net",
                "CD302 NET", "CP 02 999,999", "CSZ02 8", "XX 01 ignored", "HEAD2 'Site '+'B'"}),
      "d.txt", false, problem);
  EXPECT_EQ(problem, "");
  EXPECT_EQ(d.index, "COMPANY");
  EXPECT_EQ(d.group, "PRODUCT");
  EXPECT_EQ(d.groupHead, "PRODUCT") << "GROUP resets the heading";
  EXPECT_EQ(d.groupFoot, "Subtotal");
  EXPECT_EQ(d.head2, "Site B");
  ASSERT_EQ(d.columns.size(), 2u);
  EXPECT_EQ(d.columns[0].kind, '1');
  EXPECT_EQ(d.columns[0].width, 10);
  EXPECT_EQ(d.columns[0].picture, "999,999,999,999.99");
  EXPECT_EQ(d.columns[1].kind, '3');
  EXPECT_EQ(d.columns[1].width, 8);
  EXPECT_EQ(d.columns[1].picture, "999,999");
  EXPECT_EQ(rt().vars().text("CTITLE02"), "Net");
}

// Each case lacks one required piece, and the problem text names the first one missing: INDEX,
// GROUP, a CT for a CD that has none, a gap in the column numbers (CT03 without CT02), or any
// column at all (CD01).
TEST_F(ReportTest, ColumnDefinitionsThatCannotRun) {
  struct Case {
    std::vector<std::string> lines;
    const char* problem;
  };
  const Case cases[] = {
      {{"GROUP A", "CT 01 x", "CD101 A"}, "INDEX"},
      {{"INDEX A", "CT 01 x", "CD101 A"}, "GROUP"},
      {{"INDEX A", "GROUP A", "CT 01 x", "CD101 A", "CD102 B"}, "CT02"},
      {{"INDEX A", "GROUP A", "CT 01 x", "CD101 A", "CT 03 y", "CD103 B"}, "CT02"},
      {{"INDEX A", "GROUP A"}, "CD01"},
  };
  for (const Case& c : cases) {
    std::string problem;
    reports::readColumnDefinition(rt(), numbered(c.lines), "d.txt", false, problem);
    EXPECT_EQ(problem, c.problem);
  }
  // An expression that cannot be parsed is thrown as a RuntimeError rather than reported through
  // the problem text.
  std::string problem;
  EXPECT_THROW(reports::readColumnDefinition(rt(), numbered({"INDEX A", "GROUP A", "CT 01 x", "CD101 SUBSTR(A,"}),
                                             "d.txt", false, problem),
               RuntimeError);
}

// Of the six weighings, the default selection copies three, those with second tickets 11, 12 and
// 14, as the detail test shows. The other three are the flagged one, the one with only a first
// weighing, and the one on day 17.
class ColumnReport : public SiteTest {
 protected:
  ColumnReport() {
    addWeighings({
        {"2", "70-1", "C002", "0000000001", "0000000011", day(16), "09:00:00", 15000, 5000},
        {"2", "70-2", "C001", "0000000002", "0000000012", day(16), "09:10:00", 12000, 2000},
        {"2", "70-3", "C001", "0000000003", "0000000013", day(16), "09:20:00", 8000, 3000, true},
        {"2", "70-4", "C001", "0000000004", "0000000014", day(16), "09:30:00", 9000, 1000, false, "P02"},
        {"1", "70-5", "C003", "0000000005", "", {}, "", 9000, 0},
        {"2", "70-6", "C003", "0000000006", "0000000016", day(17), "00:00:00", 6000, 1000},
    });
    writeDefinition("DAILY.txt", kDaily);
    EXPECT_TRUE(reports::openReportTables(rt(), true));
    sel = reports::defaultSelection(rt());
    // The report code is padded with spaces to eight characters.
    sel.reportCode = "DAILY   ";
  }
  // Fills REPDATA in the definition's INDEX order and then lays the report out on the recording
  // canvas. Every caller expects the same three records to be copied.
  reports::ReportOutcome layout(ColumnDefinition& def, reports::ColumnReportRows* rows = nullptr) {
    const long copied = reports::fillReportData(rt(), sel, def.index, nullptr);
    EXPECT_EQ(copied, 3);
    return reports::layoutColumnReport(rt(), def, sel, "Daily weighings", canvas, nullptr, rows);
  }
  ColumnDefinition definition(const std::string& code) {
    auto loaded = reports::loadDefinition(rt(), code + ".txt");
    std::string problem;
    // A code starting with 'S' asks for the summary form, as with SDAILY.
    ColumnDefinition d = reports::readColumnDefinition(rt(), loaded.lines, loaded.file, code[0] == 'S', problem);
    EXPECT_EQ(problem, "");
    return d;
  }
  reports::WeighingSelection sel;
};

// The first record in COMPANY+TICKET2 order is customer C001's ticket 12. Its NET is 12000 - 2000
// = 10000, and the related COMPANY work area is positioned on that customer.
TEST_F(ColumnReport, ReportDataHoldsTheSelectedWeighingsWithNamesAndAmounts) {
  ColumnDefinition d = definition("DAILY");
  ASSERT_EQ(reports::fillReportData(rt(), sel, d.index, nullptr), 3);
  WorkArea& data = workAreas(rt()).current();
  EXPECT_EQ(data.alias(), "REPDATA");
  EXPECT_EQ(data.table().fields().size(), 37u);
  EXPECT_EQ(data.field("TICKET2").asText(), "0000000012") << "in INDEX order";
  EXPECT_EQ(rtrimCopy(data.field("COMNAME").asText()), "North Co");
  EXPECT_EQ(rtrimCopy(data.field("STFNAME").asText()), "Tester");
  EXPECT_EQ(data.field("NET").num(), 10000);
  EXPECT_EQ(data.field("GTOTAL").num(), 1070);
  EXPECT_EQ(rtrimCopy(workAreas(rt()).find("COMPANY")->field("NAME").asText()), "North Co") << "related";
  EXPECT_TRUE(std::filesystem::exists(dir / "work" / "D_TEST.DBF"));
}

// Weighings the report's own index ties (one customer, INDEX COMPANY) come out in the
// chronological order WData is read in, not in their record order: here a restore put the
// oldest weighing last.
TEST_F(SiteTest, TiedRecordsKeepTheChronologicalOrderNotTheRecordOrder) {
  // In record order the tickets are 3, 1, 2, on days 17, 15, 16. All share one customer, so only
  // the date order can put them in sequence.
  addWeighings({
      {"2", "70-1", "C001", "0000000003", "0000000013", day(17), "09:00:00", 9000, 1000},
      {"2", "70-2", "C001", "0000000001", "0000000011", day(15), "09:00:00", 9000, 1000},
      {"2", "70-3", "C001", "0000000002", "0000000012", day(16), "09:00:00", 9000, 1000},
  });
  ASSERT_TRUE(reports::openReportTables(rt(), true));
  reports::WeighingSelection sel = reports::defaultSelection(rt());
  sel.dayBeg = day(15);
  sel.dayEnd = day(17);
  ASSERT_EQ(reports::fillReportData(rt(), sel, "COMPANY", nullptr), 3);
  WorkArea& data = workAreas(rt()).current();
  std::vector<std::string> tickets;
  for (data.goTop(); !data.eof(); data.skip(1)) tickets.push_back(data.field("TICKET1").asText());
  EXPECT_EQ(tickets, (std::vector<std::string>{"0000000001", "0000000002", "0000000003"}));
}

// C001 (North Co) has nets 10000 and 8000, giving a subtotal of 18,000 over 2 items. C002 adds
// 10000, giving a grand total of 28,000. C001's kind 2 amounts are 1,070.00 and 856.00; their sum,
// 1,926.00, must not appear, because kind 2 is not totalled.
TEST_F(ColumnReport, DetailFormWithGroupsAndTotals) {
  ColumnDefinition d = definition("DAILY");
  auto out = layout(d);
  EXPECT_EQ(out.items, 3);
  EXPECT_EQ(out.pages, 1);
  std::vector<std::string> t = canvas.texts();
  auto has = [&](const std::string& s) { return std::find(t.begin(), t.end(), s) != t.end(); };
  EXPECT_TRUE(has("Daily weighings"));
  EXPECT_TRUE(has("Daily")) << "HEAD1";
  EXPECT_TRUE(has("Customer North Co"));
  EXPECT_TRUE(has("Customer South Co"));
  // Group footers: the text, the count and the totals of kind 3 only.
  EXPECT_TRUE(has("Subtotal  2" + tis(" รายการ")));
  EXPECT_TRUE(has("Subtotal  1" + tis(" รายการ")));
  EXPECT_TRUE(has("18,000"));
  EXPECT_TRUE(has("28,000")) << "the grand total";
  EXPECT_TRUE(has(tis("ยอดรวมทั้งหมด  ")));
  EXPECT_FALSE(has("1,926.00")) << "kind 2 is not totalled";
  EXPECT_TRUE(has("856.00"));
  EXPECT_FALSE(has("Hidden")) << "kind 0 leaves the column out";
  // Detail lines in INDEX order.
  auto at = [&](const std::string& s) { return std::find(t.begin(), t.end(), s) - t.begin(); };
  // Both C001 tickets, 12 and 14, come before C002's ticket 11.
  EXPECT_LT(at("0000000012"), at("0000000014"));
  EXPECT_LT(at("0000000014"), at("0000000011"));
}

// The page is short and the bottom margin is set, so the body holds only a few lines. With eject
// set, each group starts a new page. The grand total is printed once, and each group heading is
// printed only once.
TEST_F(ColumnReport, RunningTotalsAtEachPageFootAndTheGrandTotalOnTheLast) {
  canvas.geo = {1900, 4800, 600, 600};  // a short page: a few body lines each
  rt().vars().setPublic("BMARGIN", Value::text("0.2"));
  sel.eject = true;
  ColumnDefinition d = definition("DAILY");
  auto out = layout(d);
  EXPECT_GE(out.pages, 2);
  std::vector<std::string> t = canvas.texts();
  EXPECT_EQ(std::count(t.begin(), t.end(), tis("ยอดรวมทั้งหมด  ")), 1);
  // A new page per group, and none after the last group.
  EXPECT_EQ(canvas.ops.back(), "end");
  // Each "page" op on the canvas matches one counted page, and the last op ends the document with
  // no blank page after it.
  EXPECT_EQ(std::count(canvas.ops.begin(), canvas.ops.end(), "page"), out.pages);
  EXPECT_EQ(std::count(t.begin(), t.end(), "Customer South Co"), 1);
}

// The summary form prints no detail lines, only one line per group. Each line is labelled with the
// group's value, indented by two spaces. Only the totalled Net column appears, beside an empty
// label heading.
TEST_F(ColumnReport, SummaryFormOneLinePerGroupLabelledByTheGroup) {
  writeDefinition("SDAILY.txt", kDaily);
  std::string text(kDaily);
  ColumnDefinition d = definition("SDAILY");
  sel.reportCode = "SDAILY  ";
  reports::ColumnReportRows rows;
  auto out = layout(d, &rows);
  EXPECT_EQ(out.items, 3);
  std::vector<std::string> t = canvas.texts();
  auto has = [&](const std::string& s) { return std::find(t.begin(), t.end(), s) != t.end(); };
  // The default footer "Subtotal" is a text: the group's value labels the line.
  EXPECT_TRUE(has("  C001"));
  EXPECT_TRUE(has("  C002"));
  EXPECT_FALSE(has("0000000012")) << "no detail lines";
  // One row a group, then the report's total, each marked.
  ASSERT_EQ(rows.rows.size(), 3u);
  // C001's line carries its subtotal of 18,000. The third row is the report's total.
  EXPECT_EQ(rows.rows[0], (reports::TableRow{"C001", "18,000"}));
  EXPECT_EQ(rows.rows[2].at(0), tis("ยอดรวมทั้งหมด"));
  EXPECT_EQ(rows.kinds, (std::vector<reports::RowKind>{reports::RowKind::Subtotal, reports::RowKind::Subtotal,
                                                       reports::RowKind::Total}));
  EXPECT_EQ(rows.header, (reports::TableRow{"", "Net"}));
  // With a GFOOT expression the label is its value.
  writeDefinition("SDAILY.txt", std::string(kDaily) + "GFOOT TRIM(COMNAME)\r\n");
  ColumnDefinition named = definition("SDAILY");
  // The ops are cleared so the texts come only from the second layout. `has` captures `t` by
  // reference, so reassigning `t` makes it search the new texts.
  canvas.ops.clear();
  layout(named);
  t = canvas.texts();
  EXPECT_TRUE(has("  North Co"));
}

TEST_F(ColumnReport, TableFormRowsAreTheColumnsAsPrinted) {
  ColumnDefinition d = definition("DAILY");
  reports::ColumnReportRows rows;
  layout(d, &rows);
  EXPECT_EQ(rows.header, (reports::TableRow{"Ticket", "Net", "Grand"}));
  // The records of each customer, the customer's totals, and the report's at the end.
  using K = reports::RowKind;
  // The rows are C001's tickets 12 and 14 and its subtotal, then C002's ticket 11 and its
  // subtotal, then the total. A subtotal row leaves the kind 2 column empty.
  ASSERT_EQ(rows.kinds, (std::vector<K>{K::Detail, K::Detail, K::Subtotal, K::Detail, K::Subtotal, K::Total}));
  ASSERT_EQ(rows.rows.size(), 6u);
  EXPECT_EQ(rows.rows[0], (reports::TableRow{"0000000012", "10,000", "1,070.00"}));
  EXPECT_EQ(rows.rows[2], (reports::TableRow{"Subtotal  2" + tis(" รายการ"), "18,000", ""}));
  EXPECT_EQ(rows.rows[5].at(0), tis("ยอดรวมทั้งหมด"));
  // Cells containing commas are quoted and lines end in CRLF. When kinds are passed, a leading
  // "row" column holds each kind in lower case, and an empty last cell leaves a trailing comma.
  EXPECT_EQ(reports::csvText(rows.header, {rows.rows[0]}), "Ticket,Net,Grand\r\n0000000012,\"10,000\",\"1,070.00\"\r\n");
  EXPECT_EQ(reports::csvText(rows.header, {rows.rows[0], rows.rows[2]}, {K::Detail, K::Subtotal}),
            "row,Ticket,Net,Grand\r\ndetail,0000000012,\"10,000\",\"1,070.00\"\r\nsubtotal,Subtotal  2 " +
                std::string("รายการ") + ",\"18,000\",\r\n");
}

TEST_F(ColumnReport, DefinitionExpressionsCannotChangeTables) {
  // A heading is evaluated as the definition is read, a column for every record.
  std::string problem;
  try {
    reports::readColumnDefinition(rt(), numbered({"INDEX TICKET2", "GROUP COMPANY", "HEAD1 IIF(ADD_REC(0),'a','b')",
                                                  "CT 01 T", "CD101 TICKET2"}),
                                  "C:\\KELVO\\DAILY.txt", false, problem);
    ADD_FAILURE() << "the heading ran";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.description().genCode, gencode::kReadOnly);
    EXPECT_EQ(e.description().fileName, "C:\\KELVO\\DAILY.txt line 3");
  }
  writeDefinition("DAILY.txt", "INDEX COMPANY+TICKET2\r\nGROUP COMPANY\r\nCT 01 Ticket\r\nCD101 FIELDPUT('TRUCK','X')\r\n");
  ColumnDefinition d = definition("DAILY");
  try {
    layout(d);
    ADD_FAILURE() << "the column ran";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.description().genCode, gencode::kReadOnly);
    EXPECT_NE(e.description().fileName.find("DAILY.txt"), std::string::npos) << e.description().fileName;
  }
  WorkArea& data = *workAreas(rt()).find("REPDATA");
  // No record's TRUCK was overwritten with "X".
  for (data.goTop(); !data.eof(); data.skip()) EXPECT_EQ(data.field("TRUCK").asText().substr(0, 3), "70-");
}

// Day 1 matches no weighing. The result is zero pages, nothing delivered to the printers and a
// single message to the operator.
TEST_F(ColumnReport, NothingSelectedNoPageNoPreview) {
  RecordingPrinters printers;
  printing::printers(rt()).use(&printers);
  sel.dayBeg = sel.dayEnd = day(1);
  {
    VariableScope scope(rt().vars());
    reports::publishSelection(scope, sel);
    auto out = reports::produceColumnReport(rt(), sel, "Daily", nullptr, nullptr);
    EXPECT_EQ(out.pages, 0);
  }
  EXPECT_TRUE(printers.delivered().empty());
  ASSERT_EQ(ws.messages.shown.size(), 1u);
  EXPECT_EQ(toUtf8(ws.messages.shown[0].text), "ไม่มีข้อมูลตามรายการที่ระบุ");
}

// The report goes out as one job with an empty printer name and preview set. REPDATA is no longer
// open once the report is done.
TEST_F(ColumnReport, WholeReportGoesToThePreviewOfThePrinterSetup) {
  RecordingPrinters printers;
  printing::printers(rt()).use(&printers);
  VariableScope scope(rt().vars());
  reports::publishSelection(scope, sel);
  auto out = reports::produceColumnReport(rt(), sel, "Daily", nullptr, nullptr);
  EXPECT_EQ(out.items, 3);
  ASSERT_EQ(printers.jobs.size(), 1u);
  EXPECT_EQ(printers.jobs[0].request.printer, "");
  EXPECT_EQ(printers.jobs[0].request.document, "KELVO Report");
  EXPECT_TRUE(printers.jobs[0].request.preview);
  ASSERT_EQ(printers.delivered().size(), 1u);
  EXPECT_FALSE(workAreas(rt()).find("REPDATA")) << "the report data table is closed after the report";
}

}  // namespace
}  // namespace kelvo::test
