// The report dialogs' rules: the report code entry refuses code table reports, the code
// table dialog takes only COD01..COD07 and sets the range from the chosen table, and OK
// prints through the printer the report asks for.
#include <gtest/gtest.h>

#include "printing/printers.h"
#include "reports/popcode_lookup.h"
#include "reports/report_dialogs.h"
#include "tests/codetables/code_site.h"
#include "tests/reports/site_fixture.h"
#include "tests/support/recording_printers.h"

namespace kelvo::test {
namespace {

// Stands in for the operator of the weighing report dialog: run hands the dialog to script, so
// script must be set before the report command runs, or calling the empty std::function throws.
struct ScriptedReportWindow final : reports::ReportWindow {
  std::function<void(reports::ReportDialog&)> script;
  void run(reports::ReportDialog& d) override { script(d); }
};

struct ScriptedCodeWindow final : reports::CodeReportWindow {
  std::function<void(reports::CodeReportDialog&)> script;
  void run(reports::CodeReportDialog& d) override { script(d); }
};

class Dialogs : public SiteTest {
 protected:
  // Each report command in these tests prints into printers, so a test can count the jobs and read
  // their requests.
  Dialogs() {
    printing::printers(rt()).use(&printers);
    // One weighing for C002 has an out day, a second ticket and both weights. The other, for C003,
    // has no out day, no second ticket and a zero second weight. The daily report and the pending
    // report are each expected to print one item.
    addWeighings({{"2", "70-1", "C002", "0000000001", "0000000011", day(16), "09:00:00", 15000, 5000},
                  {"1", "70-5", "C003", "0000000005", "", {}, "", 9000, 0}});
    // DDAILY's definition names an index, group and block expression over WDATA and prints TICKET2
    // on each detail line.
    writeDefinition("DDAILY.txt",
                    "I,INDEX WDATA->TICKET2\r\nI,GROUP WDATA->COMPANY\r\nI,BLOCK WDATA->COMPANY\r\n"
                    "D,LF,SAYR1,00000,WDATA->TICKET2\r\n");
    // COD02 prints each CODE of its table, and inproc.txt prints TRUCK.
    writeDefinition("COD02.txt", "D,LF,SAYR1,00000,WDATA->CODE\r\n");
    writeDefinition("inproc.txt", "D,LF,SAYR1,00000,WDATA->TRUCK\r\n");
  }
  RecordingPrinters printers;
  // The look-up used where no browser must open. The browsing test swaps in PopcodeLookup.
  reports::ExistingCodeLookup lookup;
};

TEST_F(Dialogs, ReportCodeEntryRefusesCodeTableReportsAndUnknownCodes) {
  ScriptedReportWindow w;
  w.script = [&](reports::ReportDialog& d) {
    // The company range starts at the first and ends at the last company code. The codes come
    // padded, so only their first four characters are compared.
    EXPECT_EQ(d.selection().comBeg.substr(0, 4), "C001");
    EXPECT_EQ(d.selection().comEnd.substr(0, 4), "C003");
    // The fourth label comes from CTABLE, which SiteTest sets to "Project".
    EXPECT_EQ(d.fourthLabel(), "&Project");
    // A code table report is refused even when typed in lower case, and the refusal shows the
    // message checked below.
    EXPECT_FALSE(d.reportCodeLeft("cod02"));
    ASSERT_EQ(ws.messages.shown.size(), 1u);
    EXPECT_EQ(toUtf8(ws.messages.shown[0].text), "การเลือกรหัสรายงานไม่ถูกต้อง");
    EXPECT_EQ(toUtf8(ws.messages.shown[0].title), "  ส่วนจัดทำรายงาน");
    EXPECT_FALSE(d.reportCodeLeft("NOSUCH"));
    EXPECT_TRUE(d.reportCodeLeft("dDaily"));
    // An accepted report code is stored upper case and padded with blanks to eight characters.
    EXPECT_EQ(d.selection().reportCode, "DDAILY  ");
    std::string code = "c002";
    // codeLeft upper-cases a known code in the string it is given. With ExistingCodeLookup, C999
    // is refused and no window opens.
    EXPECT_TRUE(d.codeLeft(1, code));
    EXPECT_EQ(code.substr(0, 4), "C002");
    code = "C999";
    EXPECT_FALSE(d.codeLeft(1, code));
    // Eject takes Y in either case and refuses anything else.
    EXPECT_FALSE(d.ejectLeft("X"));
    EXPECT_TRUE(d.ejectLeft("y"));
    auto out = d.ok(nullptr);
    EXPECT_EQ(out.items, 1);
  };
  reports::runWeighingReport(rt(), w, lookup);
  ASSERT_EQ(printers.jobs.size(), 1u);
  EXPECT_EQ(printers.jobs[0].request.printer, "REPORT");
  EXPECT_EQ(printers.delivered().size(), 1u);
  EXPECT_FALSE(workAreas(rt()).find("WDATA")) << "the command closes its tables";
}

// Pressing OK with the report code left empty gives zero pages, and nothing reaches a printer.
TEST_F(Dialogs, EmptyReportCodeProducesNothing) {
  ScriptedReportWindow w;
  w.script = [&](reports::ReportDialog& d) { EXPECT_EQ(d.ok(nullptr).pages, 0); };
  reports::runWeighingReport(rt(), w, lookup);
  EXPECT_TRUE(printers.jobs.empty());
}

TEST_F(Dialogs, CodeTableReportChoosesItsTableAndRange) {
  ScriptedCodeWindow w;
  w.script = [&](reports::CodeReportDialog& d) {
    // The report code can be typed into only until a valid code table report is chosen.
    EXPECT_TRUE(d.reportEditable());
    EXPECT_FALSE(d.reportCodeLeft("DDAILY"));
    EXPECT_EQ(d.choice().reportCode, std::string(8, ' ')) << "cleared";
    EXPECT_EQ(toUtf8(ws.messages.shown.back().title), "  ส่วนจัดทำรายงานตารางรหัส");
    EXPECT_TRUE(d.reportCodeLeft("COD02"));
    EXPECT_FALSE(d.reportEditable());
    // COD02 selects table 1 and takes its name from the Replist row. Its range defaults to the
    // first and last company codes, C001 and C003.
    EXPECT_EQ(d.table(), 1);
    EXPECT_EQ(d.choice().reportName.substr(0, 9), "Companies");
    EXPECT_EQ(d.choice().codeBeg.substr(0, 4), "C001");
    EXPECT_EQ(d.choice().codeEnd.substr(0, 4), "C003");
    std::string code = "p01";
    EXPECT_FALSE(d.codeLeft(code)) << "the range browses the company table";
    code = "c002";
    EXPECT_TRUE(d.codeLeft(code));
    // codeLeft only checks and normalises the string, so the test stores it in the range itself.
    // With the range C002..C003, two companies are printed.
    d.choice().codeBeg = code;
    EXPECT_EQ(d.ok(nullptr).items, 2);
  };
  reports::runCodeTableReport(rt(), w, lookup);
  ASSERT_EQ(printers.delivered().size(), 1u);
}

// The program's look-up: the code table browser opens for a code that is not in the table.
TEST_F(Dialogs, CodeFieldsBrowseTheCodeTableForAnUnknownCode) {
  // Each browser the look-up opens runs the next queued step in browserSteps, and browsersShown
  // counts the openings.
  ScriptedCodeWindows browsers;
  reports::PopcodeLookup popcode(browsers);
  std::vector<std::string> shownOn;
  // Queues a step that notes the CODE of the record the browser opens on, then acts on the
  // browser.
  auto choose = [&](std::function<void(CodeBrowser&)> action) {
    browsers.browserSteps.push_back([&shownOn, action](CodeBrowser& b) {
      shownOn.push_back(trimmed(b.area().field("CODE")));
      action(b);
    });
  };
  ScriptedReportWindow w;
  w.script = [&](reports::ReportDialog& d) {
    std::string code = "c002";
    EXPECT_TRUE(d.codeLeft(1, code));
    EXPECT_EQ(code.substr(0, 4), "C002");
    EXPECT_EQ(browsers.browsersShown, 0) << "an existing code needs no window";
    code = "C00";
    // "C00" is not a code, so a browser opens. Moving to the bottom and pressing OK takes the last
    // code, C003.
    choose([](CodeBrowser& b) {
      b.bottom();
      b.ok();
    });
    EXPECT_TRUE(d.codeLeft(1, code));
    EXPECT_EQ(code.substr(0, 4), "C003") << "the code chosen in the browser";
    code = "ZZ";
    choose([](CodeBrowser& b) { b.escape(); });
    EXPECT_FALSE(d.codeLeft(1, code));
    EXPECT_EQ(code, "ZZ") << "Escape keeps what was typed";
    // "dd" is not a report code either. The Replist browser opens on DDAILY, and OK takes it.
    choose([](CodeBrowser& b) { b.ok(); });
    EXPECT_TRUE(d.reportCodeLeft("dd"));
    EXPECT_EQ(d.selection().reportCode, "DDAILY  ");
    EXPECT_EQ(workAreas(rt()).currentAlias(), "WDATA") << "the dialog's table is current again";
  };
  reports::runWeighingReport(rt(), w, popcode);
  // The two company browsers opened on C001, and the report browser opened on DDAILY.
  EXPECT_EQ(shownOn, (std::vector<std::string>{"C001", "C001", "DDAILY"}));

  ScriptedCodeWindow codes;
  codes.script = [&](reports::CodeReportDialog& d) {
    choose([](CodeBrowser& b) { b.ok(); });
    // "COD" opens the Replist browser, and OK takes the code table report that selects table 1.
    EXPECT_TRUE(d.reportCodeLeft("COD"));
    EXPECT_EQ(d.table(), 1);
    std::string code = "C";
    choose([](CodeBrowser& b) { b.bottom(); b.ok(); });
    EXPECT_TRUE(d.codeLeft(code));
    EXPECT_EQ(code.substr(0, 4), "C003");
  };
  reports::runCodeTableReport(rt(), codes, popcode);
  // The count runs across both dialogs: three browsers in the first and two in the second make
  // five.
  EXPECT_EQ(browsers.browsersShown, 5);
  // The company browser for "C" opened on C001 before moving to the bottom.
  EXPECT_EQ(shownOn.back(), "C001");
}

TEST_F(Dialogs, PendingReportPrintsOnTheReportPrinter) {
  // The pending report runs without a dialog and prints the one weighing counted by its
  // definition.
  auto out = reports::printPendingReport(rt());
  EXPECT_EQ(out.items, 1);
  ASSERT_EQ(printers.jobs.size(), 1u);
  EXPECT_EQ(printers.jobs[0].request.document, "IN-PROCESS KELVO Report");
}

}  // namespace
}  // namespace kelvo::test
