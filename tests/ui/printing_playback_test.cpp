#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <gtest/gtest.h>

#include "core/cp874.h"
#include "printing/printers.h"
#include "tests/weighing/window_site.h"
#include "tickets/ticket_functions.h"
#include "tests/support/pdf_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_metafiles.h"
#include "ui/qt_printing.h"

namespace kelvo {
namespace {

using printing::Align;
using printing::Font;

// A 300-dpi recording played into a 600-dpi PDF: positions scale, texts keep their
// alignment, paper size and pages come through.
TEST(PrintPlayback, PdfHoldsTheTextsWhereTheRecordingPutThem) {
  test::TempDir dir;
  auto out = dir / "doc.pdf";
  ui::PdfPrintService pdf(out, 600);
  auto job = pdf.open({"", "TEST PRINTING", false});
  ASSERT_TRUE(job);
  EXPECT_EQ(job->dpiX(), 600);
  printing::Document doc("TEST PRINTING", 300, 300);
  doc.setPaperSize({200, 140});
  Font f{"DejaVu Sans", 0, -40};
  doc.text(300, 450, "LEFT1234", f, Align::Left);        // 1 inch, 1.5 inch
  doc.text(1500, 600, "RIGHT5678", f, Align::Right);     // ends at 5 inches
  doc.text(1200, 750, "CENTRE90", f, Align::Center);     // centred on 4 inches
  doc.text(30, 900, "EDGE", f, Align::Right);            // would begin left of the edge
  doc.text(300, 1050, toCp874("ไทย 42"), Font{"EucrosiaUPC", 16, 50}, Align::Left);
  doc.line(150, 300, 2250, 300, 6);
  doc.startPage();
  doc.text(300, 300, "PAGE2", f);
  ASSERT_EQ(job->finish(doc), printing::Outcome::Printed);
  ASSERT_TRUE(std::filesystem::exists(out));
  EXPECT_FALSE(std::filesystem::exists(dir / "doc.pdf.part"));
  EXPECT_EQ(test::pdfPages(out), 2);
  auto [w, h] = test::pdfPageSize(out);  // 200 x 140 mm
  EXPECT_NEAR(w, 566.9, 1);
  EXPECT_NEAR(h, 396.9, 1);

  auto words = test::pdfWords(out);
  auto near = [](double a, double b) { return std::abs(a - b) < 3.0; };
  const test::PdfWord* left = test::findWord(words, "LEFT1234");
  ASSERT_TRUE(left);
  EXPECT_TRUE(near(left->xMin, 72)) << left->xMin;
  EXPECT_TRUE(near(left->yMin, 108)) << left->yMin;
  const test::PdfWord* right = test::findWord(words, "RIGHT5678");
  ASSERT_TRUE(right);
  EXPECT_TRUE(near(right->xMax, 360)) << right->xMax;
  const test::PdfWord* centre = test::findWord(words, "CENTRE90");
  ASSERT_TRUE(centre);
  EXPECT_TRUE(near((centre->xMin + centre->xMax) / 2, 288)) << centre->xMin << " " << centre->xMax;
  const test::PdfWord* edge = test::findWord(words, "EDGE");
  ASSERT_TRUE(edge);
  EXPECT_LT(edge->xMin, 2.0);
  const test::PdfWord* digits = test::findWord(words, "42");
  ASSERT_TRUE(digits);
  EXPECT_GT(digits->xMin, 72);
  const test::PdfWord* two = test::findWord(words, "PAGE2");
  ASSERT_TRUE(two);
  EXPECT_EQ(two->page, 2);
}

TEST(PrintPlayback, ARepaintDrawsTheSameRecordingAgain) {
  // The preview repaints by playing the recording: two plays give the same picture.
  printing::Document doc("T", 100, 100);
  doc.text(10, 10, "AB", Font{"DejaVu Sans", 0, -20});
  doc.line(0, 50, 100, 50, 3);
  auto draw = [&doc] {
    QImage img(200, 100, QImage::Format_RGB32);
    img.setDotsPerMeterX(3937);
    img.setDotsPerMeterY(3937);
    img.fill(Qt::white);
    QPainter p(&img);
    ui::playPage(p, doc, doc.pages()[0], img.logicalDpiX(), img.logicalDpiY());
    return img;
  };
  QImage a = draw(), b = draw();
  EXPECT_EQ(a, b);
  EXPECT_NE(a.pixel(50, 50), QColor(Qt::white).rgb());  // the line
  EXPECT_EQ(a.pixel(150, 90), QColor(Qt::white).rgb());
}

TEST(PrintPlayback, FontsComeOutAtTheirSizeInDots) {
  test::TempDir dir;
  ui::PdfPrintService pdf(dir / "m.pdf", 300);
  auto job = pdf.open({"", "M", false});
  ASSERT_TRUE(job);
  Font narrow{"DejaVu Sans", 10, -40}, wide{"DejaVu Sans", 30, -40};
  int n = job->textWidth(narrow, "MMMMMMMMMM"), w = job->textWidth(wide, "MMMMMMMMMM");
  EXPECT_GT(w, 2 * n);
  EXPECT_GT(job->lineHeight(Font{"DejaVu Sans", 0, -80}), job->lineHeight(Font{"DejaVu Sans", 0, -40}));
  auto a4 = job->page(false);
  EXPECT_NEAR(a4.width, 2480, 2);
  auto turned = job->page(true);
  EXPECT_EQ(turned.width, a4.height);
}

// A ticket recording played onto printers of every usual resolution comes out the same
// size as the PDF `kelvo-admin ticket --pdf` writes: what the preview, a printed file and
// the spooler get does not depend on the printer's dots.
TEST(PrintPlayback, EveryPrinterResolutionGivesTheTicketItsPhysicalSize) {
  test::TempDir dir;
  ui::PdfPrintService reference(dir / "reference.pdf");
  auto job = reference.open({"TICKET", "TICKET PRINTING", false});
  ASSERT_TRUE(job);
  EXPECT_EQ(job->dpiX(), printing::kTicketResolution);
  printing::Document doc = job->document();
  // The default ticket fonts (dots of the recording) at the rows and columns a script gives.
  Font f1{"EucrosiaUPC", 8, 30}, f2{"EucrosiaUPC", 16, 50}, f3{"EucrosiaUPC", 24, 80};
  doc.text(doc.dotsX(50), doc.dotsY(100), "TICKET0000000125", f3);
  doc.text(doc.dotsX(400), doc.dotsY(150), "80-1234", f2, Align::Center);
  doc.text(doc.dotsX(740), doc.dotsY(270), "12,340", f1, Align::Right);
  doc.line(doc.dotsX(50), doc.dotsY(200), doc.dotsX(750), doc.dotsY(200), 3);
  ASSERT_EQ(job->finish(doc), printing::Outcome::Printed);
  auto expected = test::pdfWords(dir / "reference.pdf");
  ASSERT_EQ(expected.size(), 3u);
  // Font 3 is 80 dots high at 180 dpi: a cell of 32 points.
  const test::PdfWord* title = test::findWord(expected, "TICKET0000000125");
  ASSERT_TRUE(title);
  EXPECT_NEAR(title->xMin, 36, 1);

  for (int dpi : {180, 300, 600, 1200}) {
    auto file = dir / ("printer-" + std::to_string(dpi) + ".pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file.string()));
    printer.setResolution(dpi);
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QPageSize::A4));
    ASSERT_EQ(printer.resolution(), dpi);
    ASSERT_TRUE(ui::playDocument(printer, doc)) << dpi;
    auto words = test::pdfWords(file);
    ASSERT_EQ(words.size(), expected.size()) << dpi;
    for (const auto& e : expected) {
      const test::PdfWord* w = test::findWord(words, e.text);
      ASSERT_TRUE(w) << e.text << " at " << dpi << " dpi";
      auto within = [](double got, double want) { return std::abs(got - want) <= std::max(0.02 * std::abs(want), 0.5); };
      EXPECT_TRUE(within(w->xMin, e.xMin)) << e.text << " " << dpi << " dpi: x " << w->xMin << " vs " << e.xMin;
      EXPECT_TRUE(within(w->yMin, e.yMin)) << e.text << " " << dpi << " dpi: y " << w->yMin << " vs " << e.yMin;
      EXPECT_TRUE(within(w->yMax - w->yMin, e.yMax - e.yMin))
          << e.text << " " << dpi << " dpi: height " << w->yMax - w->yMin << " vs " << e.yMax - e.yMin;
    }
  }
}

// A classic and an enhanced metafile are drawn where their headers place them: the WMF's
// bounding box is the first inch, the EMF's frame 1.5 to 2.5 inches from the left.
TEST(PrintPlayback, MetafilesOfBothKindsAreDrawnWhereTheirHeadersPlaceThem) {
  test::TempDir dir;
  test::writeFile(dir / "logo.wmf", test::blackBoxWmf(0, 0, 1440, 1440));
  test::writeFile(dir / "LOGO.EMF", test::blackBoxEmf(3810, 0, 6350, 2540));
  test::writeFile(dir / "broken.wmf", "not a metafile at all");
  printing::Document doc("T", 100, 100);
  doc.metafile((dir / "logo.wmf").string(), false);
  doc.metafile((dir / "LOGO.EMF").string(), true);
  doc.metafile((dir / "broken.wmf").string(), false);  // skipped, the rest still drawn
  QImage img(300, 120, QImage::Format_RGB32);
  img.setDotsPerMeterX(3937);
  img.setDotsPerMeterY(3937);
  img.fill(Qt::white);
  std::vector<std::string> leftOut;
  {
    QPainter p(&img);
    ui::playPage(p, doc, doc.pages()[0], 100, 100, &leftOut);
    ui::playPage(p, doc, doc.pages()[0], 100, 100, &leftOut);  // a repaint names it no second time
  }
  ASSERT_EQ(leftOut.size(), 1u);
  EXPECT_EQ(leftOut[0].rfind("metafile " + (dir / "broken.wmf").string() + " skipped: ", 0), 0u) << leftOut[0];
  auto dark = [&img](int x, int y) { return qGray(img.pixel(x, y)) < 64; };
  EXPECT_TRUE(dark(50, 50));    // inside the WMF's inch
  EXPECT_FALSE(dark(125, 50));  // between the two
  EXPECT_TRUE(dark(200, 50));   // inside the EMF's frame
  EXPECT_FALSE(dark(275, 50));
  EXPECT_FALSE(dark(50, 110));  // below both
}

// A ticket whose logo is a metafile that does not convert prints the rest of the page,
// and the print log in the work directory names the file and why it was left out.
TEST(PrintPlayback, TicketWithABrokenMetafileLogsItAndPrintsTheRest) {
  test::WindowSite site{"[Misc]\r\nMethod=2\r\nProcess=123\r\nPrinter=Y\r\n"};
  test::writeFile(site.dir / "ticket1.txt", "SAYC2 00250 00400 WDATA->TRUCK\r\nWMFIM broken.wmf\r\n\x1a");
  test::writeFile(site.dir / "broken.wmf", "not a metafile at all");
  site.add("TruckDT", {{"CODE", "70-1234"}, {"NAME", "70-1234"}, {"WEIGHT", "14520"}});
  tickets::registerTicketFunctions(site.rt());
  ui::PdfPrintService pdf(site.dir / "ticket.pdf");
  printing::printers(site.rt()).use(&pdf);
  std::string out = site.run(
      "two\nfield CSAY01 70-1234\nfield CSAY02 SAND\nfield CSAY04 C01\nfield CSAY06 P01\n"
      "field CSAY07 S01\ntare 1\nsave\nprint\nclose\n");
  EXPECT_EQ(site.wtext(1, "PRINT1"), "1") << out;
  EXPECT_NE(test::pdfLayoutText(site.dir / "ticket.pdf").find("70-1234"), std::string::npos);
  std::string log = test::readFile(site.dir / "Print.log");
  EXPECT_NE(log.find(" 0000000001 metafile " + (site.dir / "broken.wmf").string() + " skipped: "), std::string::npos)
      << log;
}

}  // namespace
}  // namespace kelvo
