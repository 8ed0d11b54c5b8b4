#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "core/cp874.h"
#include "printing/document.h"
#include "printing/printer_choice.h"
#include "printing/text_metrics.h"

namespace kelvo::printing {
namespace {

TEST(PrinterChoice, ExactNameCaseIgnoredBeforeContainingThenNone) {
  const std::vector<std::string> installed{"Office_TICKET2", "ticket_laser", "Ticket", "REPORT"};
  struct Case {
    const char* wanted;
    std::optional<std::size_t> chosen;
  } cases[] = {
      {"TICKET", 2},          // exact, case ignored, although earlier names contain it
      {"ticket2", 0},         // only contained
      {"laser", 1},           // contained, case ignored
      {"report", 3},
      {"REPORTS", std::nullopt},  // longer than every name
      {"", std::nullopt},     // no name: the operator chooses
      {"KITCHEN", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(choosePrinter(installed, c.wanted), c.chosen) << c.wanted;
  EXPECT_EQ(choosePrinter({}, "TICKET"), std::nullopt);
}

TEST(Document, DotsAreTheWholePartAtEachResolution) {
  struct Case {
    int dpiX, dpiY;
    double hundredths;
    int x, y;
  } cases[] = {
      {300, 300, 150, 450, 450}, {600, 600, 115, 690, 690}, {180, 360, 33, 59, 118},
      {203, 203, 100, 203, 203}, {600, 300, 1, 6, 3},       {203, 203, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Document doc("T", c.dpiX, c.dpiY);
    EXPECT_EQ(doc.dotsX(c.hundredths), c.x) << c.dpiX << " " << c.hundredths;
    EXPECT_EQ(doc.dotsY(c.hundredths), c.y) << c.dpiY << " " << c.hundredths;
  }
  EXPECT_THROW(Document("T", 0, 300), std::invalid_argument);
}

TEST(Document, RecordsPagesWithTheirPaperInOrder) {
  Document doc("TICKET PRINTING", 300, 300);
  EXPECT_TRUE(doc.empty());
  Font f{"EucrosiaUPC", 16, 50};
  doc.text(10, 20, "A", f, Align::Center);  // begins page 1
  doc.setPaperSize({100, 150});
  doc.line(0, 300, 2250, 300, 3);
  doc.startPage();
  doc.bitmap(5, 6, "/x/logo.bmp");
  doc.startPage();
  doc.setPaperSize({210, 297});
  ASSERT_EQ(doc.pages().size(), 3u);
  EXPECT_EQ(doc.pages()[0].paper, (PaperSize{100, 150}));
  EXPECT_EQ(doc.pages()[1].paper, (PaperSize{100, 150}));  // carried to the next page
  EXPECT_EQ(doc.pages()[2].paper, (PaperSize{210, 297}));
  ASSERT_EQ(doc.pages()[0].ops.size(), 2u);
  auto t = texts(doc.pages()[0]);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]->text, "A");
  EXPECT_EQ(t[0]->font, f);
  EXPECT_EQ(t[0]->align, Align::Center);
  auto* line = std::get_if<LineOp>(&doc.pages()[0].ops[1]);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->penWidth, 3);
  auto* bmp = std::get_if<BitmapOp>(&doc.pages()[1].ops[0]);
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->path, "/x/logo.bmp");
}

// Records the same varied pages into `doc`: texts (Thai, styled, every alignment), rules,
// pictures, metafiles and paper sizes that change on some pages.
void recordSample(Document& doc, int pages) {
  for (int p = 0; p < pages; ++p) {
    doc.startPage();
    if (p % 3 == 1) doc.setPaperSize({100.0 + p, 150.5});
    Font f{p % 2 ? "EucrosiaUPC" : "Tahoma", p, -40 - p, p % 2 == 0, p % 3 == 0, p % 4 == 0};
    doc.text(10 * p, 20, tis("หน้า ") + std::to_string(p), f, static_cast<Align>(p % 3));
    doc.text(0, 0, "", f);
    doc.line(0, p, 2250, p + 1, 1 + p % 4);
    if (p % 2) doc.bitmap(5, 6, "/x/logo " + std::to_string(p) + ".bmp", p, 2 * p);
    if (p % 5 == 0) doc.metafile("/x/LOGO.EMF", p % 10 == 0);
  }
}

// A long document keeps only its newest pages in memory: every page read back equals the
// page recorded, in order, whatever the number held, and a copy reads the same pages.
TEST(Document, SpilledPagesComeBackAsRecorded) {
  Document whole("R", 600, 600);
  recordSample(whole, 23);
  for (std::size_t held : {1u, 4u, 22u, 23u, 40u}) {
    SCOPED_TRACE(held);
    Document spilling("R", 600, 600);
    spilling.spillAfter(held);
    recordSample(spilling, 23);
    ASSERT_EQ(spilling.pageCount(), 23u);
    Document copy = spilling;
    for (std::size_t i = 0; i < 23; ++i) {
      EXPECT_EQ(spilling.page(i), whole.pages()[i]) << "page " << i;
      EXPECT_EQ(copy.page(i), whole.pages()[i]) << "page " << i;
    }
    if (held < 23) {
      EXPECT_THROW(spilling.pages(), std::logic_error) << "all pages are not in memory";
    }
  }
}

// Where the temporary file cannot take a page (here, the process may write files of 2 KB
// at most, as on a full disk), the pages stay in memory and nothing is lost.
TEST(Document, PagesStayInMemoryWhenTheyCannotBeSpilled) {
  Document whole("R", 600, 600);
  recordSample(whole, 40);
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  small.rlim_cur = 2048;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Document spilling("R", 600, 600);
  spilling.spillAfter(2);
  recordSample(spilling, 40);
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_EQ(spilling.pageCount(), 40u);
  for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(spilling.page(i), whole.pages()[i]) << "page " << i;
}

TEST(TextMetrics, AlignedStartNeverLeftOfTheEdge) {
  EXPECT_EQ(alignedStart(400, 100, Align::Left), 400);
  EXPECT_EQ(alignedStart(400, 100, Align::Right), 300);
  EXPECT_EQ(alignedStart(400, 100, Align::Center), 350);
  EXPECT_EQ(alignedStart(40, 100, Align::Right), 0);
  EXPECT_EQ(alignedStart(40, 100, Align::Center), 0);
}

TEST(TextMetrics, ThaiMarksAboveAndBelowTakeNoRoom) {
  // "น้ำ": NO NU, MAI THO (a tone mark) and SARA AM, which takes room.
  EXPECT_EQ(spacingCharacters(toCp874("น้ำ")), 2);
  EXPECT_EQ(spacingCharacters(toCp874("ที่")), 1);
  EXPECT_EQ(spacingCharacters("AB 1"), 4);
  ApproximateMetrics m;
  EXPECT_EQ(m.textWidth(Font{"X", 8, 30}, "ABC"), 24);
  EXPECT_EQ(m.textWidth(Font{"X", 0, -20}, "ABC"), 30);
}

}  // namespace
}  // namespace kelvo::printing
