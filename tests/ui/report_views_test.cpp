// The report dialogs as an operator uses them from the keyboard: real key presses on the real
// dialogs (offscreen), the code table browser as the look-up, and the report that OK prints
// read back from the recorded document.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "core/text.h"
#include "printing/printers.h"
#include "reports/popcode_lookup.h"
#include "tests/reports/site_fixture.h"
#include "tests/support/recording_printers.h"
#include "tests/ui/browser_steps.h"
#include "ui/code_table_views.h"
#include "ui/masked_field.h"
#include "ui/report_views.h"

namespace kelvo::test {
namespace {

class ReportViews : public SiteTest {
 protected:
  ReportViews() {
    printing::printers(rt()).use(&printers);
    addWeighings({{"2", "70-1", "C001", "0000000001", "0000000011", day(15)},
                  {"2", "70-2", "C002", "0000000002", "0000000012", day(16)},
                  {"2", "70-3", "C003", "0000000003", "0000000013", day(16)},
                  {"2", "70-4", "C002", "0000000004", "0000000014", day(18)}});
    writeDefinition("DDAILY.txt",
                    "I,INDEX WDATA->TICKET2\r\nI,GROUP WDATA->COMPANY\r\nI,BLOCK WDATA->COMPANY\r\n"
                    "D,LF,SAYR1,00000,WDATA->TICKET2\r\n");
    writeDefinition("COD02.txt", "D,LF,SAYR1,00000,WDATA->CODE\r\n");
  }

  // The texts of every page the report printed.
  std::vector<std::string> printed() const {
    std::vector<std::string> out;
    for (const printing::Document* d : printers.delivered())
      for (const printing::Page& p : d->pages())
        for (const printing::TextOp* t : printing::texts(p)) out.push_back(std::string(trimBlanks(t->text)));
    return out;
  }

  RecordingPrinters printers;
  ui::QtCodeTableWindows browsers;
  reports::PopcodeLookup lookup{browsers};
};

// Runs `operatorActs` in the dialog that is about to open, once it shows.
void whenDialogOpens(std::function<void(QDialog&)> operatorActs, bool& ran) {
  ran = false;
  QTimer::singleShot(0, [operatorActs, &ran] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(d);
    EXPECT_TRUE(QTest::qWaitForWindowActive(d));
    operatorActs(*d);
    ran = true;
    if (d->isVisible()) d->reject();
  });
}

// The search text typed and the search button clicked.
BrowserStep searchFor(const char* text) {
  return [text](ui::CodeBrowserDialog& b) {
    auto* search = b.findChild<ui::MaskedField*>("search");
    search->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(search, QString::fromUtf8(text));
    QTest::mouseClick(b.findChild<QPushButton*>("find"), Qt::LeftButton);
  };
}

std::string shown(ui::MaskedField* f) { return std::string(rtrimBlanks(f->text874())); }
QWidget* focusIn(QDialog& d) { return d.focusWidget() ? d.focusWidget() : &d; }
std::string focusName(QDialog& d) { return focusIn(d)->objectName().toStdString(); }
template <class W>
W* child(QDialog& d, const char* name) {
  W* w = d.findChild<W*>(name);
  EXPECT_TRUE(w) << name;
  return w;
}

// The whole selection from the keyboard: the report code, both dates typed as dd/mm/yyyy,
// the company range picked with F2 (one by the browser's search, one by its arrow keys),
// Escape in a look-up keeping what the entry held, and OK printing what was picked.
TEST_F(ReportViews, SelectionTypedAndPickedFromTheKeyboard) {
  ui::QtReportWindow window;
  bool ran = false;
  whenDialogOpens(
      [&](QDialog& d) {
        auto* report = child<ui::MaskedField>(d, "report");
        report->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(report, "ddaily");

        auto* dayBeg = child<ui::MaskedField>(d, "dayBeg");
        dayBeg->setFocus(Qt::TabFocusReason);
        QTest::keyClick(dayBeg, Qt::Key_Home);
        QTest::keyClicks(dayBeg, "16122026");
        auto* dayEnd = child<ui::MaskedField>(d, "dayEnd");
        dayEnd->setFocus(Qt::TabFocusReason);
        QTest::keyClick(dayEnd, Qt::Key_Home);
        QTest::keyClicks(dayEnd, "18122026");

        // The entry holds the first company; emptied, F2 browses the whole table.
        auto* comBeg = child<ui::MaskedField>(d, "comBeg");
        comBeg->setFocus(Qt::TabFocusReason);
        QTest::keyClick(comBeg, Qt::Key_Backspace);
        bool opened = false;
        whenBrowserOpens({searchFor("SOUTH"), browserKey(Qt::Key_Return)}, opened);
        QTest::keyClick(comBeg, Qt::Key_F2);
        EXPECT_TRUE(opened) << "F2 opens the company table on the entry";
        EXPECT_EQ(shown(comBeg), "C002");
        EXPECT_EQ(focusName(d), "comEnd") << "a picked code moves on";

        auto* comEnd = child<ui::MaskedField>(d, "comEnd");
        comEnd->selectAll();
        QTest::keyClicks(comEnd, "C0");
        whenBrowserOpens({browserKey(Qt::Key_Escape)}, opened);
        QTest::keyClick(comEnd, Qt::Key_F2);
        EXPECT_TRUE(opened);
        EXPECT_EQ(shown(comEnd), "C0") << "Escape keeps what the entry held";
        EXPECT_EQ(focusName(d), "comEnd");

        whenBrowserOpens({browserKey(Qt::Key_Down), browserKey(Qt::Key_Return)}, opened);
        QTest::keyClick(comEnd, Qt::Key_F2);
        EXPECT_TRUE(opened);
        EXPECT_EQ(shown(comEnd), "C002");

        QTest::mouseClick(child<QPushButton>(d, "ok"), Qt::LeftButton);
        EXPECT_FALSE(d.isVisible()) << "OK prints and closes";
      },
      ran);
  reports::runWeighingReport(rt(), window, lookup);
  EXPECT_TRUE(ran);
  // Company C002 from the 16th to the 18th: tickets 12 and 14, not 11 (the 15th) or 13 (C003).
  EXPECT_EQ(printed(), (std::vector<std::string>{"0000000012", "0000000014"}));
}

// A date that does not exist keeps the dialog open on it, with nothing printed; the labels
// show their accelerator letters, never a literal "&".
TEST_F(ReportViews, ImpossibleDateKeepsTheDialogOpen) {
  ui::QtReportWindow window;
  bool ran = false;
  whenDialogOpens(
      [&](QDialog& d) {
        QTest::keyClicks(child<ui::MaskedField>(d, "report"), "DDAILY");
        auto* dayBeg = child<ui::MaskedField>(d, "dayBeg");
        dayBeg->setFocus(Qt::TabFocusReason);
        QTest::keyClick(dayBeg, Qt::Key_Home);
        QTest::keyClicks(dayBeg, "31022026");
        QTest::mouseClick(child<QPushButton>(d, "ok"), Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(focusName(d), "dayBeg");
        for (QLabel* l : d.findChildren<QLabel*>()) {
          if (l->text().contains('&')) {
            EXPECT_TRUE(l->buddy()) << l->text().toStdString() << " shows its '&'";
          }
        }
      },
      ran);
  reports::runWeighingReport(rt(), window, lookup);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(printers.jobs.empty());
}

// The code table report from the keyboard: F2 on the empty report entry lists the reports,
// the company list is picked, the range is set from the table, F2 on the range's first
// entry picks a company there, and OK prints the companies from it on.
TEST_F(ReportViews, CodeTableReportPickedWithF2) {
  ui::QtCodeReportWindow window;
  bool ran = false;
  whenDialogOpens(
      [&](QDialog& d) {
        auto* report = child<ui::MaskedField>(d, "report");
        report->setFocus(Qt::TabFocusReason);
        bool opened = false;
        whenBrowserOpens({searchFor("COMPANIES"), browserKey(Qt::Key_Return)}, opened);
        QTest::keyClick(report, Qt::Key_F2);
        EXPECT_TRUE(opened) << "F2 opens the report list on an empty entry";
        EXPECT_EQ(shown(report), "COD02");
        EXPECT_TRUE(report->isReadOnly());
        auto* beg = child<ui::MaskedField>(d, "codeBeg");
        EXPECT_EQ(shown(beg), "C001");
        EXPECT_EQ(shown(child<ui::MaskedField>(d, "codeEnd")), "C003");

        beg->setFocus(Qt::TabFocusReason);
        whenBrowserOpens({browserKey(Qt::Key_Down), browserKey(Qt::Key_Return)}, opened);
        QTest::keyClick(beg, Qt::Key_F2);
        EXPECT_TRUE(opened) << "F2 on the range browses the chosen table";
        EXPECT_EQ(shown(beg), "C002");

        report->setFocus(Qt::TabFocusReason);
        whenBrowserOpens({browserKey(Qt::Key_Return)}, opened);
        QTest::keyClick(report, Qt::Key_F2);
        EXPECT_FALSE(opened) << "the report, once chosen, is not browsed again";

        QTest::mouseClick(child<QPushButton>(d, "ok"), Qt::LeftButton);
      },
      ran);
  reports::runCodeTableReport(rt(), window, lookup);
  EXPECT_TRUE(ran);
  EXPECT_EQ(printed(), (std::vector<std::string>{"C002", "C003"}));
}

}  // namespace
}  // namespace kelvo::test
