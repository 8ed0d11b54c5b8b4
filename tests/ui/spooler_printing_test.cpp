// Tickets and reports printed from the window's presenters through a real CUPS spooler,
// started privately for this test program, with cups-pdf queues: the PDF the queue writes
// is read back and compared with what `kelvo-admin ticket --pdf` and `kelvo-admin report
// --pdf` write for the same weighing. One spooler serves every test of the suite.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QImage>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/cp874.h"
#include "printing/printers.h"
#include "reports/report_dialogs.h"
#include "shell/users.h"
#include "tests/support/pdf_text.h"
#include "tests/support/private_spooler.h"
#include "tests/support/process.h"
#include "tests/support/test_metafiles.h"
#include "tests/weighing/window_site.h"
#include "tickets/ticket_functions.h"
#include "reports/report_functions.h"
#include "ui/qt_printing.h"

namespace kelvo::test {
namespace {

namespace fs = std::filesystem;

// The ticket: texts in the three ticket fonts (digits and Latin, which pdftotext reads
// back faithfully), a rule, and a classic and an enhanced metafile logo in the top right.
const char* kTicketScript =
    "FONT3 00150 00050 'NO '+WDATA->TICKET1\r\n"
    "SAYC2 00250 00400 WDATA->TRUCK\r\n"
    "SAYL1 00330 00740 LTRIM(STR(WDATA->W1))+' KG'\r\n"
    "LINE2 00300 00050 00300 00750\r\n"
    "WMFIM logo.wmf\r\n"
    "WMFIM LOGO.EMF\r\n"
    "RAWIM form.ps\r\n";

// The pending-vehicle report: a heading and one line per truck on site.
const char* kPendingReport =
    "H,LF,SAYR2,00100,'PENDING TRUCKS'\r\n"
    "D,LF,SAYR1,00100,WDATA->TICKET1\r\n"
    "D,NF,SAYL1,00500,WDATA->TRUCK\r\n";

class SpoolerPrinting : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    spooler_ = new PrivateSpooler;
    if (spooler_->running()) {
      spooler_->addPdfQueue("KELVO-TICKET");
      spooler_->addPdfQueue("REPORT");
    }
  }
  static void TearDownTestSuite() {
    delete spooler_;
    spooler_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(spooler_->running()) << spooler_->problem();
    spooler_->newPdfs(30);  // whatever an earlier test left is not this test's
    writeFile(site.dir / "ticket1.txt", std::string(kTicketScript) + "\x1a");
    writeFile(site.dir / "inproc.txt", std::string(kPendingReport) + "\x1a");
    writeFile(site.dir / "logo.wmf", blackBoxWmf(8640, 0, 10080, 1440));      // 6 to 7 inches
    writeFile(site.dir / "LOGO.EMF", blackBoxEmf(17780, 0, 19812, 2032));     // 7 to 7.8 inches
    // Raw data for the printer: PostScript, which the PDF queue turns into a page of its own.
    writeFile(site.dir / "form.ps",
              "%!PS\n/Helvetica findfont 24 scalefont setfont 72 720 moveto (RAWFORM) show showpage\n");
    site.add("TruckDT", {{"CODE", "70-1234"}, {"NAME", "70-1234"}, {"WEIGHT", "14520"}});
    tickets::registerTicketFunctions(site.rt());
    reports::registerReportFunctions(site.rt());
    setUserAccount(site.rt(), site.dir.prefix(), "OP1", "pw1", "Operator", trustee());
    printing::printers(site.rt()).use(&service);
  }

  // The operator weighs a truck in against its stored empty weight: weighing 1, pending.
  void weighIn() {
    std::string out = site.run(
        "two\nfield CSAY01 70-1234\nfield CSAY02 SAND\nfield CSAY04 C01\nfield CSAY06 P01\n"
        "field CSAY07 S01\ntare 1\nsave\nclose\n");
    ASSERT_EQ(site.wtext(1, "TICKET1"), "0000000001") << out;
  }

  ProcessRun admin(const std::string& args) {
    return runCommandLine(KELVO_ADMIN, args, "pw1\n");
  }
  int auditEntries() { return static_cast<int>(site.records("Audit")); }

  // The printed marks of `got` stand where those of `expected` stand, at the same height,
  // within 2 % (a pixel and a half at 150 dpi near the page's edges): the first pages are rendered and cut into
  // bands of rows that carry ink (a line of text, a rule, a logo), each band with its top,
  // height, left and right. The spooler's PDF comes back through PostScript and
  // ghostscript, whose re-encoded fonts pdftotext cannot read as text, so the ink is
  // compared rather than the words.
  struct Band {
    int top, bottom, left, right;
  };
  static std::vector<Band> bands(const QImage& page) {
    std::vector<Band> out;
    bool in = false;
    for (int y = 0; y < page.height(); ++y) {
      int left = -1, right = -1;
      for (int x = 0; x < page.width(); ++x)
        if (qGray(page.pixel(x, y)) < 192) {
          if (left < 0) left = x;
          right = x;
        }
      if (left >= 0) {
        if (!in) out.push_back({y, y, left, right});
        in = true;
        Band& b = out.back();
        b.bottom = y;
        b.left = std::min(b.left, left);
        b.right = std::max(b.right, right);
      } else {
        in = false;
      }
    }
    return out;
  }
  static void expectSameInk(const fs::path& got, const fs::path& expected) {
    TempDir a, b;
    fs::copy_file(got, a / "got.pdf");
    fs::copy_file(expected, b / "expected.pdf");
    auto have = bands(render(a / "got.pdf", 150)), want = bands(render(b / "expected.pdf", 150));
    ASSERT_FALSE(want.empty());
    auto show = [](const std::vector<Band>& v) {
      std::string out;
      for (const Band& b : v)
        out += std::to_string(b.top) + "-" + std::to_string(b.bottom) + " x " + std::to_string(b.left) + "-" +
               std::to_string(b.right) + "; ";
      return out;
    };
    ASSERT_EQ(have.size(), want.size()) << "got " << show(have) << "\nwanted " << show(want);
    auto within = [](double g, double e) { return std::abs(g - e) <= std::max(0.02 * std::abs(e), 1.5); };
    for (std::size_t i = 0; i < want.size(); ++i) {
      const Band &g = have[i], &e = want[i];
      EXPECT_TRUE(within(g.top, e.top)) << "band " << i << " top " << g.top << " vs " << e.top;
      EXPECT_TRUE(within(g.bottom - g.top, e.bottom - e.top))
          << "band " << i << " height " << g.bottom - g.top << " vs " << e.bottom - e.top;
      EXPECT_TRUE(within(g.left, e.left)) << "band " << i << " left " << g.left << " vs " << e.left;
      EXPECT_TRUE(within(g.right, e.right)) << "band " << i << " right " << g.right << " vs " << e.right;
    }
  }

  // The first page of `pdf` rendered at `dpi` (72: one pixel a point).
  static QImage render(const fs::path& pdf, int dpi = 72) {
    ProcessRun r = runProcess({"/usr/bin/pdftoppm", "-r", std::to_string(dpi), "-f", "1", "-l", "1", "-png", "-singlefile",
                               pdf.string(), (pdf.parent_path() / "page").string()});
    EXPECT_EQ(r.code, 0) << r.all();
    return QImage(QString::fromStdString((pdf.parent_path() / "page.png").string()));
  }

  static PrivateSpooler* spooler_;
  WindowSite site{"[Misc]\r\nMethod=2\r\nProcess=123\r\nPrinter=Y\r\n"};
  ui::QtPrintService service{site.rt()};
};

PrivateSpooler* SpoolerPrinting::spooler_ = nullptr;

TEST_F(SpoolerPrinting, QtSeesThePrivateQueuesAndChoosesThemByName) {
  QStringList names = QPrinterInfo::availablePrinterNames();
  EXPECT_TRUE(names.contains("KELVO-TICKET")) << names.join(",").toStdString();
  EXPECT_TRUE(names.contains("REPORT"));
  struct Case {
    const char* wanted;
    const char* chosen;
    int resolution;
  } cases[] = {
      {"TICKET", "KELVO-TICKET", printing::kTicketResolution},  // the first name that contains it
      {"report", "REPORT", printing::kReportResolution},        // the same name, case ignored
      {"kelvo-ticket", "KELVO-TICKET", printing::kTicketResolution},
  };
  for (const auto& c : cases) {
    auto job = service.open({c.wanted, "TEST", false, c.resolution});
    ASSERT_TRUE(job) << c.wanted;
    EXPECT_EQ(job->printerName(), c.chosen);
    // The recording keeps its resolution whatever the printer's own.
    EXPECT_EQ(job->dpiX(), c.resolution);
    EXPECT_TRUE(job->takesRawData());
  }
}

TEST_F(SpoolerPrinting, TicketFromTheWindowIsTheSizeOfTheCommandLinePdfAndCountsOnce) {
  weighIn();
  std::string out = site.run("print\nclose\n");
  EXPECT_TRUE(linesWith(out, "MSG").empty()) << out;
  auto spooled = spooler_->newPdfs();
  // The raw data went to the queue as it is, as a job of its own, before the ticket.
  ASSERT_EQ(spooled.size(), 2u) << out;
  auto raw = std::find_if(spooled.begin(), spooled.end(),
                          [](const fs::path& p) { return pdfLayoutText(p).find("RAWFORM") != std::string::npos; });
  ASSERT_NE(raw, spooled.end());
  spooled.erase(raw);
  EXPECT_EQ(site.wtext(1, "PRINT1"), "1");
  EXPECT_EQ(auditEntries(), 0);  // a first print writes no audit entry

  TempDir mine;
  fs::path ticket = mine / "spooled.pdf";
  fs::copy_file(spooled[0], ticket);
  fs::path reference = mine / "reference.pdf";
  ProcessRun r = admin("ticket " + site.dir.path().string() + " 1 --user OP1 --pdf " + reference.string());
  ASSERT_EQ(r.code, 0) << r.all();
  expectSameInk(ticket, reference);
  // A PDF file takes no raw data: the print log says so, naming the file.
  std::string log = readFile(site.dir / "Print.log");
  EXPECT_NE(log.find("form.ps skipped: a PDF file or the preview takes no raw data"), std::string::npos) << log;
  // Font 3 (80 dots at 180 dpi) is 32 points high on paper, not the 1.8 points a 1200-dpi
  // printer's dots would make of it: the ticket number's box is as high as that.
  const std::vector<PdfWord> referenceWords = pdfWords(reference);
  const PdfWord* number = findWord(referenceWords, "0000000001");
  ASSERT_TRUE(number);
  EXPECT_GT(number->yMax - number->yMin, 15.0);

  // Both logos are on the printed page where their headers put them.
  QImage page = render(ticket);
  ASSERT_FALSE(page.isNull());
  auto dark = [&page](double xInch, double yInch) {
    return qGray(page.pixel(static_cast<int>(xInch * 72), static_cast<int>(yInch * 72))) < 96;
  };
  EXPECT_TRUE(dark(6.5, 0.5)) << "the WMF logo";
  EXPECT_TRUE(dark(7.4, 0.4)) << "the EMF logo";
  EXPECT_FALSE(dark(5.5, 0.5));
}

// The printer set-up (PRNSET): the queue the operator picks in the system's print dialog
// serves every later job that names no printer; a job that names one still gets its own.
TEST_F(SpoolerPrinting, PrinterSetUpChoiceServesJobsThatNameNoPrinter) {
  bool picked = false;
  QTimer::singleShot(0, [&picked] {
    auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    for (QComboBox* box : dialog->findChildren<QComboBox*>()) {
      int i = box->findText("REPORT");
      if (i < 0) continue;
      box->setFocus(Qt::TabFocusReason);
      while (box->currentIndex() != i) {  // the operator steps through the list with the arrow keys
        int before = box->currentIndex();
        QTest::keyClick(box, box->currentIndex() < i ? Qt::Key_Down : Qt::Key_Up);
        if (box->currentIndex() == before) break;
      }
      picked = box->currentIndex() == i;
    }
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(buttons);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
  });
  service.setup("KELVO Report");
  ASSERT_TRUE(picked) << "the print dialog listed the REPORT queue";

  auto job = service.open({"", "KELVO Report", false, printing::kReportResolution});
  ASSERT_TRUE(job);
  EXPECT_EQ(job->printerName(), "REPORT");
  auto named = service.open({"TICKET", "TICKET PRINTING", false});
  ASSERT_TRUE(named);
  EXPECT_EQ(named->printerName(), "KELVO-TICKET");

  printing::Document doc = job->document();
  doc.text(600, 600, "SETUP", printing::Font{"DejaVu Sans", 0, -100});
  EXPECT_EQ(job->finish(doc), printing::Outcome::Printed);
  EXPECT_EQ(spooler_->newPdfs().size(), 1u);
}

TEST_F(SpoolerPrinting, StoppedOrMissingQueueSaysSoAndCountsNothing) {
  weighIn();
  ASSERT_TRUE(spooler_->stopQueue("KELVO-TICKET")) << spooler_->problem();
  std::string out = site.run("print\nclose\n");
  ASSERT_TRUE(spooler_->startQueue("KELVO-TICKET")) << spooler_->problem();
  auto messages = linesWith(out, "MSG");
  ASSERT_EQ(messages.size(), 1u) << out;
  EXPECT_NE(messages[0].find("KELVO-TICKET"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("หยุดทำงาน"), std::string::npos) << messages[0];
  EXPECT_EQ(site.wtext(1, "PRINT1"), "0");
  EXPECT_EQ(auditEntries(), 0);
  EXPECT_TRUE(spooler_->newPdfs().empty()) << "no job went to the queue";

  // A queue that disappears between the choice and the print.
  auto job = service.open({"KELVO-TICKET", "TICKET PRINTING", false});
  ASSERT_TRUE(job);
  printing::Document doc = job->document();
  doc.text(100, 100, "GONE", printing::Font{"DejaVu Sans", 0, -30});
  ASSERT_TRUE(spooler_->removeQueue("KELVO-TICKET"));
  site.out.str("");
  printing::Outcome outcome = job->finish(doc);
  ASSERT_TRUE(spooler_->addPdfQueue("KELVO-TICKET"));
  EXPECT_EQ(outcome, printing::Outcome::Failed);
  EXPECT_NE(site.out.str().find("KELVO-TICKET"), std::string::npos) << site.out.str();
  EXPECT_TRUE(spooler_->newPdfs().empty());
}

TEST_F(SpoolerPrinting, PendingReportPrintedFromItsPreviewMatchesTheCommandLinePdf) {
  weighIn();
  // The report opens in the preview; the operator presses its print button.
  bool pressed = false;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || w->objectName() != "printPreview") return;
    auto* print = w->findChild<QPushButton*>("print");
    if (!print || !print->isEnabled()) return;
    if (pressed) return;
    pressed = true;
    QMetaObject::invokeMethod(print, "click", Qt::QueuedConnection);
  });
  timer.start(50);
  reports::ReportOutcome outcome = reports::printPendingReport(site.rt());
  timer.stop();
  ASSERT_TRUE(pressed);
  EXPECT_EQ(outcome.pages, 1);
  auto spooled = spooler_->newPdfs();
  ASSERT_EQ(spooled.size(), 1u) << site.out.str();
  TempDir mine;
  fs::path report = mine / "spooled.pdf";
  fs::copy_file(spooled[0], report);
  fs::path reference = mine / "reference.pdf";
  ProcessRun r = admin("report " + site.dir.path().string() + " --pending --user OP1 --pdf " + reference.string());
  ASSERT_EQ(r.code, 0) << r.all();
  expectSameInk(report, reference);
}

}  // namespace
}  // namespace kelvo::test
