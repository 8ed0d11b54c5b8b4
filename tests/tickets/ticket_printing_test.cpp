/*
 * Tests ticket printing from end to end: parsing single script lines, running scripts into a
 * printing::Document, choosing the script file, and printTicket's rules for counters, reprint
 * rights, audit entries, refusals, failing lines and two workstations at once. The TicketPrinting
 * fixture builds a site in a temporary directory. It has empty WData and Audit tables, the public
 * variables the ticket code reads, two standard scripts, and recording printers in place of real
 * ones. Each test first writes a weighing with weighing(). It then calls printTicket or
 * runTicketScript, and reads the results back through counter(), auditEntries(), lastMessage() and
 * the recorded jobs.
 */
#include "tickets/ticket_printing.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/cp874.h"
#include "core/text.h"
#include "printing/printers.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"
#include "tests/support/hand_over_clock.h"
#include "tests/support/recording_printers.h"
#include "tests/support/scripted_services.h"
#include "tests/support/temp_dir.h"
#include "tickets/ticket_functions.h"
#include "tickets/ticket_script.h"

namespace kelvo::tickets {
namespace {

namespace fs = std::filesystem;
using printing::Align;

// Each case gives one raw line and the fields the parser should produce. Lower and mixed case
// command words are accepted. A font character that is not a digit falls back to font 3. A row of
// "0001x" reads as 1, and "12.5" keeps its fraction. A LINE whose pen digit is 4 is ignored, as
// are a bare LINE, an unknown word, an empty line and a line starting with "*".
TEST(TicketScriptLine, ColumnsCommandsAndNumbers) {
  struct Case {
    const char* line;
    ScriptCommand command;
    Align align;
    int font, pen;
    double row, column, row2, column2;
    const char* expression;
    const char* file;
  } cases[] = {
      {"SAYC2 00150 00400 WDATA->TRUCK   ", ScriptCommand::Text, Align::Center, 2, 1, 150, 400, 0, 0, "WDATA->TRUCK", ""},
      {"LINE2 00100 00050 00100 00750", ScriptCommand::Line, Align::Left, 3, 2, 100, 50, 100, 750, "", ""},
      {"font1 10    20    'A'", ScriptCommand::Text, Align::Left, 1, 1, 10, 20, 0, 0, "'A'", ""},
      {"SAYRx     5     7 'B'", ScriptCommand::Text, Align::Left, 3, 1, 5, 7, 0, 0, "'B'", ""},
      {"SayL1 0001x 12.5  TRIM(X)", ScriptCommand::Text, Align::Right, 1, 1, 1, 12.5, 0, 0, "TRIM(X)", ""},
      {"FONT", ScriptCommand::Text, Align::Left, 3, 1, 0, 0, 0, 0, "", ""},
      {"PSIZE 01000 01500", ScriptCommand::PaperSize, Align::Left, 3, 1, 1000, 1500, 0, 0, "", ""},
      {"WMFIM   logo.wmf   ", ScriptCommand::Metafile, Align::Left, 3, 1, 0, 0, 0, 0, "", "logo.wmf"},
      {"rawim form.prn", ScriptCommand::Raw, Align::Left, 3, 1, 0, 0, 0, 0, "", "form.prn"},
      {"IMAGE 00010 00020 'logo.bmp'", ScriptCommand::Image, Align::Left, 3, 1, 10, 20, 0, 0, "'logo.bmp'", ""},
      {"abc   xxxxx 00020", ScriptCommand::Ignored, Align::Left, 3, 1, 0, 0, 0, 0, "", ""},
      {"LINE4 00100 00050 00100 00750", ScriptCommand::Ignored, Align::Left, 3, 1, 0, 0, 0, 0, "", ""},
      {"LINE", ScriptCommand::Ignored, Align::Left, 3, 1, 0, 0, 0, 0, "", ""},
      {"", ScriptCommand::Ignored, Align::Left, 3, 1, 0, 0, 0, 0, "", ""},
      {"* FONT1 a comment", ScriptCommand::Ignored, Align::Left, 3, 1, 0, 0, 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    ScriptLine l = parseScriptLine(c.line);
    EXPECT_EQ(l.command, c.command) << c.line;
    // An ignored line carries nothing else worth comparing, so only its command is checked.
    if (l.command == ScriptCommand::Ignored) continue;
    EXPECT_EQ(l.align, c.align) << c.line;
    EXPECT_EQ(l.font, c.font) << c.line;
    // Only a LINE command has a pen, so the pen column of the other cases is never compared.
    if (l.command == ScriptCommand::Line) {
      EXPECT_EQ(l.pen, c.pen) << c.line;
    }
    EXPECT_EQ(l.row, c.row) << c.line;
    EXPECT_EQ(l.column, c.column) << c.line;
    EXPECT_EQ(l.row2, c.row2) << c.line;
    EXPECT_EQ(l.column2, c.column2) << c.line;
    EXPECT_EQ(l.expression, c.expression) << c.line;
    EXPECT_EQ(l.fileName, c.file) << c.line;
  }
  // A line is cut at 200 characters.
  std::string longLine = "FONT1 00001 00001 '" + std::string(300, 'x') + "'";
  // The expression starts after "FONT1 00001 00001 ", which is 18 characters. Cutting the line at
  // 200 leaves 182 characters: the opening quote and 181 x's, with the closing quote lost.
  EXPECT_EQ(parseScriptLine(longLine).expression.size(), 200u - 18);
}

// The defaults describe a weigh-in (STAT "1") of truck 80-1234 with no copy printed yet. print1
// and print2 preset the PRINT1 and PRINT2 counters that the reprint rules read.
struct Weighing {
  std::string stat = "1";
  std::string truck = "80-1234";
  std::string cartype = "S";
  int print1 = 0, print2 = 0;
  bool deleted = false;
};

// A site with the weighing and audit tables, a work directory and ticket scripts, one
// weighing open under WDATA, and recording printers.
class TicketPrinting : public ::testing::Test {
 protected:
  // Every test starts from this site. The tables live under CDRV1 and CDRV2, the work table goes
  // under CDRV4, CUSER names the operator, and a CTRUSTEE of 14 blanks grants no reprint right.
  // CPRINTER "Y" prints rather than previews, and EXTICKET is the expression that names the mode 2
  // script.
  TicketPrinting() {
    Runtime& rt = ws.rt;
    installExpressions(rt);
    registerStorageFunctions(rt);
    registerTicketFunctions(rt);
    fs::create_directories(dir / "work");
    fs::create_directories(dir / "bitmaps");
    auto set = [&rt](const char* n, std::string v) { rt.vars().setPublic(n, Value::text(std::move(v))); };
    set("CDRV1", dir.prefix());
    set("CDRV2", dir.prefix());
    set("CDRV4", dir.prefix() + "work/");
    set("CUSER", "OPER1");
    set("CTRUSTEE", std::string(14, ' '));
    set("CPRINTER", "Y");
    set("CAUDITR", "N");
    set("CSOUND", "N");
    set("EXTICKET", "Alltrim('TICKET3.TXT')");
    // Row i becomes CFONT, CWIDTH and CHEIGHT numbered i+4, so script font n uses the set numbered
    // n+3. For example, FONT2 gets EucrosiaUPC with height 50, which the resolution test checks.
    const char* fonts[][3] = {{"EucrosiaUPC", "8", "30"}, {"EucrosiaUPC", "16", "50"}, {"EucrosiaUPC", "24", "80"}};
    for (int i = 0; i < 3; ++i) {
      set(("CFONT" + std::to_string(i + 4)).c_str(), fonts[i][0]);
      set(("CWIDTH" + std::to_string(i + 4)).c_str(), fonts[i][1]);
      set(("CHEIGHT" + std::to_string(i + 4)).c_str(), fonts[i][2]);
    }
    set("CPEN1", "1");
    set("CPEN2", "3");
    set("CPEN3", "6");
    // Both tables are created empty, so record 1 is always the first weighing written by
    // weighing().
    createTable(rt, *findTable("WData"), dir.prefix());
    createTable(rt, *findTable("Audit"), dir.prefix());
    // Print jobs go to the recording printers, which keep each request and document for the tests
    // to inspect.
    printing::printers(rt).use(&printers);
    // ticket1.txt prints the truck, then the inbound ticket number. ticket2.txt prints the
    // outbound number. Mode 1 falls back to these when no car-type script exists.
    script("ticket1.txt", "SAYC2 00150 00400 WDATA->TRUCK\r\nFONT1 00010 00010 'IN '+WDATA->TICKET1\r\n");
    script("ticket2.txt", "FONT1 00010 00010 'OUT '+WDATA->TICKET2\r\n");
  }

  // Each script is stored with a trailing 0x1A byte after its text, so the script reader is always
  // tested against that ending.
  void script(const std::string& name, const std::string& text) { test::writeFile(dir / name, text + "\x1a"); }

  // Closing every work area first leaves WData as the only open area and the current one, so
  // ADD_REC appends to it. Each call appends another record, but counter() reads record 1 only.
  void weighing(const Weighing& w) {
    Runtime& rt = ws.rt;
    workAreas(rt).closeAll();
    ASSERT_TRUE(OPEN(rt, dir.prefix(), "WData", "STAT+TRUCK", false, "WData", "WData"));
    WorkArea& a = workAreas(rt).current();
    ASSERT_TRUE(ADD_REC(rt, 0));
    a.setField("STAT", Value::text(w.stat));
    a.setField("TRUCK", Value::text(w.truck));
    a.setField("CARTYPE", Value::text(w.cartype));
    a.setField("TICKET1", Value::text("0000000101"));
    // Only an outbound weighing (STAT "2") gets a second ticket number; ticket2.txt prints it.
    a.setField("TICKET2", Value::text(w.stat == "2" ? "0000000202" : ""));
    a.setField("PRINT1", Value::number(w.print1, 2, 0));
    a.setField("PRINT2", Value::number(w.print2, 2, 0));
    // The deletion mark is what makes printTicket refuse with TicketResult::Deleted.
    a.setDeleted(w.deleted);
    a.commit();
    // The record is committed and unlocked, so printTicket can take its record lock later. The
    // two-workstation test shows that printTicket waits for that lock.
    a.unlockAll();
  }

  // This moves the WDATA record pointer to record 1 as a side effect, and reads the number stored
  // there.
  int counter(const char* name) {
    WorkArea* a = workAreas(ws.rt).find("WDATA");
    a->goTo(1);
    return static_cast<int>(a->field(name).num());
  }

  // Audit is opened under the alias AUDITCHECK in area 0 and closed again. WDATA is then selected
  // once more, so a later printTicket or counter() finds the state it expects. Both text fields
  // are right-trimmed so they compare to plain strings.
  std::vector<std::pair<std::string, std::string>> auditEntries() {
    std::vector<std::pair<std::string, std::string>> out;
    workAreas(ws.rt).select(0);
    EXPECT_TRUE(NET_USE(ws.rt, dir.prefix() + "Audit", false, 1, "AUDITCHECK"));
    WorkArea& a = workAreas(ws.rt).current();
    for (a.goTo(1); !a.eof(); a.skip())
      out.push_back({std::string(rtrimBlanks(a.field("OLDDATA").asText())),
                     std::string(rtrimBlanks(a.field("DESCRIP").asText()))});
    a.close();
    workAreas(ws.rt).select("WDATA");
    return out;
  }

  // This returns an empty string when no message has been shown, rather than touching an empty
  // vector.
  std::string lastMessage() const { return ws.messages.shown.empty() ? "" : ws.messages.shown.back().text; }

  // Members are destroyed in reverse order, so the printers and the workstation go before the
  // temporary directory they point into.
  test::TempDir dir;
  test::TestWorkstation ws;
  test::RecordingPrinters printers;
};

// Script coordinates are hundredths of an inch. Row 150 and column 400 give y = 1.5 × dpi and x =
// 4 × dpi, which is 450 and 1200 dots at 300 dpi, and 900 and 2400 at 600 dpi.
TEST_F(TicketPrinting, ScriptLinesLandAtTheirDotsAtEitherResolution) {
  weighing({});
  for (int dpi : {300, 600}) {
    printing::Document doc("T", dpi, dpi);
    runTicketScript(ws.rt,
                    {"SAYC2 00150 00400 WDATA->TRUCK", "LINE2 00100 00050 00100 00750", "REM anything",
                     "SAYL1 00200 00300 'R'", "FONT9 00001 00002 'F3'"},
                    doc, "ticket1.txt");
    ASSERT_EQ(doc.pages().size(), 1u);
    const auto& ops = doc.pages()[0].ops;
    // Five lines give four operations, because the REM line draws nothing.
    ASSERT_EQ(ops.size(), 4u);
    auto* t = std::get_if<printing::TextOp>(&ops[0]);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->x, 4 * dpi);
    EXPECT_EQ(t->y, 3 * dpi / 2);
    EXPECT_EQ(t->align, Align::Center);
    EXPECT_EQ(t->text, "80-1234");  // trailing blanks of the field removed
    EXPECT_EQ(t->font, (printing::Font{"EucrosiaUPC", 16, 50}));
    auto* l = std::get_if<printing::LineOp>(&ops[1]);
    ASSERT_TRUE(l);
    // LINE2 at row 100 runs from column 50 to column 750. That makes a horizontal line at y = dpi,
    // from dpi/2 to 15 × dpi/2. Its pen 2 takes its width, 3, from CPEN2.
    EXPECT_EQ(l->x1, dpi / 2);
    EXPECT_EQ(l->y1, dpi);
    EXPECT_EQ(l->x2, 15 * dpi / 2);
    EXPECT_EQ(l->y2, dpi);
    EXPECT_EQ(l->penWidth, 3);
    auto* r = std::get_if<printing::TextOp>(&ops[2]);
    // SAYL gives right alignment. FONT9 falls back to font 3, whose height is 80.
    EXPECT_EQ(r->align, Align::Right);
    EXPECT_EQ(r->font.height, 30);
    auto* f3 = std::get_if<printing::TextOp>(&ops[3]);
    EXPECT_EQ(f3->font.height, 80);
  }
}

// Texts built with tis() reach the page unchanged, both from a field and from a quoted literal
// inside the script line.
TEST_F(TicketPrinting, ThaiTextsReachTheRecordingAsStored) {
  weighing({.truck = tis("กข-1234 ราชบุรี")});
  printing::Document doc("T", 300, 300);
  runTicketScript(ws.rt, {"FONT1 00010 00010 WDATA->TRUCK", tis("FONT2 00020 00010 'น้ำหนักสุทธิ'")}, doc, "t");
  auto texts = printing::texts(doc.pages()[0]);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0]->text, tis("กข-1234 ราชบุรี"));
  EXPECT_EQ(texts[1]->text, tis("น้ำหนักสุทธิ"));
}

// Each IMAGE, WMFIM and RAWIM line either adds an operation or leaves a note on the document; a
// bad file never stops the script. PSIZE sets the page's paper and adds no operation.
TEST_F(TicketPrinting, PaperSizePicturesAndMetafiles) {
  weighing({});
  test::writeFile(dir / "bitmaps" / "logo.bmp", "BM");
  test::writeFile(dir / "form.wmf", "x");
  test::writeFile(dir / "LOGO.EMF", "x");
  test::writeFile(dir / "form.prn", "raw");
  // A picture anywhere the operator's account can read is drawn; reading is harmless.
  test::TempDir elsewhere;
  test::writeFile(elsewhere / "stamp.png", "PNG");
  test::writeFile(elsewhere / "locked.png", "PNG");
  // Removing every permission makes the read fail for a non-root user, so that picture is skipped
  // with the system's error text.
  fs::permissions(elsewhere / "locked.png", fs::perms::none);
  const bool root = ::geteuid() == 0;  // root reads any file: the locked picture draws then
  // rawData is passed as runTicketScript's last argument. It decides whether RAWIM files are taken
  // into the document's raw files or noted as refused.
  for (bool rawData : {false, true}) {
    printing::Document doc("T", 300, 300);
    runTicketScript(ws.rt,
                    {"PSIZE 00100 00200", "IMAGE 00010 00020 'logo.bmp'", "IMAGE 00010 00020 'none.bmp'",
                     "IMAGE 00030 00040 '" + (elsewhere / "stamp.png").string() + "'",
                     "IMAGE 00030 00040 '" + (elsewhere / "locked.png").string() + "'", "WMFIM form.wmf",
                     "WMFIM LOGO.EMF", "WMFIM gone.wmf", "RAWIM form.prn", "RAWIM /etc/passwd"},
                    doc, "t", rawData);
    const auto& page = doc.pages()[0];
    // 100 and 200 hundredths at 300 dpi are 300 and 600 dots, taken as tenths of a millimetre.
    EXPECT_EQ(page.paper, (printing::PaperSize{30, 60}));
    // The operations are logo.bmp, stamp.png, then locked.png when running as root, then the two
    // metafiles. RAWIM lines never add an operation, so the count is 4, or 5 for root.
    ASSERT_EQ(page.ops.size(), root ? 5u : 4u);
    auto* b = std::get_if<printing::BitmapOp>(&page.ops[0]);
    ASSERT_TRUE(b);
    EXPECT_EQ(fs::path(b->path), dir / "bitmaps" / "logo.bmp");
    // IMAGE at row 10 and column 20 lands at y = 30 and x = 60 dots at 300 dpi. A bare name is
    // looked up in the bitmaps directory.
    EXPECT_EQ(b->x, 60);
    EXPECT_EQ(b->y, 30);
    auto* other = std::get_if<printing::BitmapOp>(&page.ops[1]);
    ASSERT_TRUE(other);
    EXPECT_EQ(fs::path(other->path), elsewhere / "stamp.png");
    EXPECT_EQ(other->x, 120);
    // When locked.png was drawn, it shifts the metafiles one place along.
    std::size_t m = root ? 3 : 2;
    auto* wmf = std::get_if<printing::MetafileOp>(&page.ops[m]);
    auto* emf = std::get_if<printing::MetafileOp>(&page.ops[m + 1]);
    ASSERT_TRUE(wmf && emf);
    // The .EMF extension marks a metafile as enhanced; form.wmf is not.
    EXPECT_FALSE(wmf->enhanced);
    EXPECT_TRUE(emf->enhanced);
    EXPECT_EQ(fs::path(emf->path), dir / "LOGO.EMF");

    // The notes are expected in script order, each matched as a substring of the whole note.
    std::vector<std::string> expected = {"none.bmp skipped: not found"};
    if (!root) expected.push_back("locked.png skipped: Permission denied");
    expected.push_back("gone.wmf skipped: not found");
    if (!rawData) expected.push_back("form.prn skipped: a PDF file or the preview takes no raw data");
    expected.push_back("/etc/passwd skipped: outside the table directory");
    ASSERT_EQ(doc.notes().size(), expected.size()) << rawData;
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_NE(doc.notes()[i].find(expected[i]), std::string::npos) << doc.notes()[i];
    if (rawData) {
      ASSERT_EQ(doc.rawFiles().size(), 1u);
      EXPECT_EQ(fs::path(doc.rawFiles()[0]), dir / "form.prn");
    } else {
      EXPECT_TRUE(doc.rawFiles().empty());
    }
  }
}

// In mode 1, the script is the car type with blanks trimmed, cut to 7 characters, followed by the
// STAT digit and ".txt". If no such file exists, ticket1.txt or ticket2.txt is used instead. SAND
// at STAT "2" falls back to ticket2.txt because SAND2.txt does not exist. Mode 2 evaluates the
// EXTICKET expression to get the name.
TEST_F(TicketPrinting, ScriptChoice) {
  script("SAND1.txt", "");
  script("LONGTYP2.txt", "");
  script("TICKET3.TXT", "");
  script("alt.txt", "");
  struct Case {
    int mode;
    const char *stat, *cartype, *exTicket, *file;
  } cases[] = {
      {1, "1", "SAND", nullptr, "SAND1.txt"},
      {1, "2", "SAND", nullptr, "ticket2.txt"},
      {1, "1", "GRAVEL", nullptr, "ticket1.txt"},
      {1, "2", "LONGTYPE9", nullptr, "LONGTYP2.txt"},  // first 7 characters of the code
      {1, "1", "  SAND  ", nullptr, "SAND1.txt"},
      {1, "1", "../SAND", nullptr, "ticket1.txt"},  // a code that leaves the directory: the standard script
      {2, "1", "SAND", nullptr, "TICKET3.TXT"},
      {2, "2", "SAND", "'alt.txt'", "alt.txt"},
  };
  for (const auto& c : cases) {
    // EXTICKET is only changed by a case that gives one. The earlier cases keep the fixture's
    // Alltrim('TICKET3.TXT').
    if (c.exTicket) ws.rt.vars().setPublic("EXTICKET", Value::text(c.exTicket));
    TableFile f = ticketScript(ws.rt, c.mode, c.stat, c.cartype);
    ASSERT_EQ(f.result, FileLookup::Found) << c.cartype;
    EXPECT_EQ(f.path.filename(), c.file) << c.cartype;
  }
  ws.rt.vars().setPublic("EXTICKET", Value::text("'../../etc/passwd'"));
  // A name that leaves the table directory is refused rather than looked up; an absent name is
  // reported missing.
  EXPECT_EQ(ticketScript(ws.rt, 2, "1", "").result, FileLookup::Refused);
  ws.rt.vars().setPublic("EXTICKET", Value::text("'missing.txt'"));
  EXPECT_EQ(ticketScript(ws.rt, 2, "1", "").result, FileLookup::Missing);
}

// A first copy (counter 0) needs no right. Any later copy needs the reprint right, which raises
// the counter and writes an audit entry holding the new count. A counter at 99 still prints but
// stays at 99 and writes no entry. For STAT "2", PRINT2 is the counter used instead.
TEST_F(TicketPrinting, ReprintRulesAtTheEdgesOfTheCounter) {
  struct Case {
    bool right;
    const char* stat;
    int before;
    TicketResult result;
    int after;
    const char* audit;  // old text of the entry written, "" for none
  } cases[] = {
      {false, "1", 0, TicketResult::Printed, 1, ""},
      {false, "1", 1, TicketResult::NoRight, 1, ""},
      {true, "1", 1, TicketResult::Printed, 2, "2 copys"},
      {true, "1", 98, TicketResult::Printed, 99, "99 copys"},
      {true, "1", 99, TicketResult::Printed, 99, ""},
      {false, "2", 0, TicketResult::Printed, 1, ""},
      {false, "2", 98, TicketResult::NoRight, 98, ""},
      {true, "2", 1, TicketResult::Printed, 2, "2 copys"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stat) + " " + std::to_string(c.before) + (c.right ? " right" : ""));
    workAreas(ws.rt).closeAll();
    // Each case starts with fresh tables. The WDATA and AUDIT files are matched by their
    // upper-cased names, so files in any case are removed before the tables are created again.
    for (const auto& e : fs::directory_iterator(dir.path())) {
      std::string n = upperAscii(e.path().filename().string());
      if (n.starts_with("WDATA") || n.starts_with("AUDIT")) fs::remove(e.path());
    }
    createTable(ws.rt, *findTable("WData"), dir.prefix());
    createTable(ws.rt, *findTable("Audit"), dir.prefix());
    std::string trustee(14, ' ');
    // Only the cases with the right place byte 0x02 at index 10 of CTRUSTEE; the rest keep 14
    // blanks.
    if (c.right) trustee[10] = '\x02';
    ws.rt.vars().setPublic("CTRUSTEE", Value::text(trustee));
    Weighing w;
    w.stat = c.stat;
    (w.stat == "1" ? w.print1 : w.print2) = c.before;
    weighing(w);
    std::size_t jobs = printers.jobs.size();
    EXPECT_EQ(printTicket(ws.rt, 1), c.result);
    // A job is recorded only for a Printed result, so refusals must leave the printers untouched.
    EXPECT_EQ(printers.jobs.size(), jobs + (c.result == TicketResult::Printed ? 1 : 0));
    EXPECT_EQ(counter(w.stat == "1" ? "PRINT1" : "PRINT2"), c.after);
    auto entries = auditEntries();
    if (*c.audit) {
      ASSERT_EQ(entries.size(), 1u);
      EXPECT_EQ(entries[0].first, c.audit);
      // The description is 21 characters long; the field keeps 20.
      EXPECT_EQ(entries[0].second, tis(w.stat == "1" ? "พิมพ์บัตรชั่งเข้าใหม่" : "พิมพ์บัตรชั่งออกใหม่").substr(0, 20));
    } else {
      EXPECT_TRUE(entries.empty());
    }
    if (c.result == TicketResult::NoRight) {
      EXPECT_EQ(lastMessage(), tis("คุณไม่มีอำนาจพิมพ์บัตรชั่งใหม่"));
    }
    // Whatever the outcome, printTicket leaves WDATA as the current area, where it found it.
    EXPECT_EQ(workAreas(ws.rt).currentAlias(), "WDATA");
  }
}

TEST_F(TicketPrinting, PrintsTheScriptOnTheTicketPrinterOnce) {
  weighing({});
  ASSERT_EQ(printTicket(ws.rt, 1), TicketResult::Printed);
  ASSERT_EQ(printers.jobs.size(), 1u);
  const auto& job = printers.jobs[0];
  EXPECT_EQ(job.request.printer, "TICKET");
  EXPECT_EQ(job.request.document, "TICKET PRINTING");
  EXPECT_FALSE(job.request.preview);
  ASSERT_TRUE(job.document);
  auto texts = printing::texts(job.document->pages()[0]);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1]->text, "IN 0000000101");
  // The work table holds the script, one row per line, and stays.
  EXPECT_TRUE(ws.rt.paths().exists(dir.prefix() + "work/P_OPER1.DBF"));
  // A result of 0 here means the TICPRN work table is no longer open after the print, although its
  // file remains.
  EXPECT_EQ(workAreas(ws.rt).areaOf("TICPRN"), 0);

  // Mode 2 goes to TICKET2 with the "ExTicket" script; a preview when "Printer" is not "Y".
  script("TICKET3.TXT", "FONT3 00010 00010 'ALT'");
  // PRINT1 is already 1, so this second copy is a reprint and needs the right. Because the
  // weighing is a weigh-in, it raises PRINT1 even in mode 2.
  ws.rt.vars().setPublic("CTRUSTEE", Value::text(std::string(10, ' ') + "\x02"));
  ws.rt.vars().setPublic("CPRINTER", Value::text("N"));
  ASSERT_EQ(printTicket(ws.rt, 2), TicketResult::Printed);
  EXPECT_EQ(printers.jobs[1].request.printer, "TICKET2");
  EXPECT_TRUE(printers.jobs[1].request.preview);
  EXPECT_EQ(printing::texts(printers.jobs[1].document->pages()[0])[0]->text, "ALT");
  EXPECT_EQ(counter("PRINT1"), 2);  // the preview counts
}

// There are four attempts on a record whose first copy is already out. The first is a cancelled
// printer dialog. The next two are a failed job and a cancelled job, whose outcomes are queued in
// that order. The fourth has no outcome queued and prints. Only the fourth raises the counter and
// writes the audit entry.
TEST_F(TicketPrinting, ACancelledDialogOrAFailedJobCountsNothing) {
  ws.rt.vars().setPublic("CTRUSTEE", Value::text(std::string(10, ' ') + "\x02"));
  ws.rt.vars().setPublic("CAUDITR", Value::text("Y"));
  weighing({.print1 = 1});
  // No installed printer is named TICKET, so printTicket opens the dialog; each call counts in
  // dialogs.
  printers.installed = {"Office laser"};  // no TICKET: the dialog
  printers.dialogChoice.reset();           // cancelled
  EXPECT_EQ(printTicket(ws.rt, 1), TicketResult::NotPrinted);
  EXPECT_EQ(printers.dialogs, 1);
  printers.dialogChoice = "Office laser";
  printers.outcomes.push_back(printing::Outcome::Failed);
  EXPECT_EQ(printTicket(ws.rt, 1), TicketResult::NotPrinted);
  printers.outcomes.push_back(printing::Outcome::Cancelled);
  EXPECT_EQ(printTicket(ws.rt, 1), TicketResult::NotPrinted);
  EXPECT_EQ(counter("PRINT1"), 1);
  EXPECT_TRUE(auditEntries().empty());
  EXPECT_EQ(printTicket(ws.rt, 1), TicketResult::Printed);
  EXPECT_EQ(counter("PRINT1"), 2);
  EXPECT_EQ(auditEntries().size(), 1u);
}

// The deleted record is refused with a message and a title. The second weighing appends an
// undeleted record, which becomes current. With ticket1.txt removed, neither a car-type script nor
// the standard one exists, so printTicket returns NoScript.
TEST_F(TicketPrinting, RefusalsPrintNothing) {
  weighing({.deleted = true});
  EXPECT_EQ(printTicket(ws.rt, 1), TicketResult::Deleted);
  EXPECT_EQ(lastMessage(), tis("ข้อมูลถูกทำเครื่องหมายลบ"));
  EXPECT_EQ(ws.messages.shown.back().title, tis("  ส่วนการพิมพ์บัตรชั่ง"));
  weighing({});
  fs::remove(dir / "ticket1.txt");
  EXPECT_EQ(printTicket(ws.rt, 1), TicketResult::NoScript);
  // The message names the files it looked for and where, so the administrator knows which
  // file to install.
  EXPECT_EQ(lastMessage().rfind(tis("ไม่พบรูปแบบบัตรชั่ง "), 0), 0u) << toUtf8Lossy(lastMessage());
  EXPECT_NE(lastMessage().find("ticket1.txt"), std::string::npos) << toUtf8Lossy(lastMessage());
  EXPECT_NE(lastMessage().find(dir.path().filename().string()), std::string::npos) << toUtf8Lossy(lastMessage());
  EXPECT_TRUE(printers.jobs.empty());
  // counter() reads record 1, the deleted weighing, which neither refusal changed.
  EXPECT_EQ(counter("PRINT1"), 0);
}

// Records the call frames active when an error reaches the handler.
class FrameRecorder final : public ErrorHandler {
 public:
  explicit FrameRecorder(Runtime& rt) : rt_(rt) {}
  // Errors that quietAnswer settles pass through untouched. For any other error, the names of the
  // active frames are copied while they are still on the stack, and the error is rethrown as a
  // RuntimeError, which ends printTicket.
  ErrorAnswer handle(const ErrorDescription& d) override {
    if (auto quiet = quietAnswer(rt_, d)) return *quiet;
    for (const auto& f : rt_.frames()) frames.emplace_back(f.operation);
    throw RuntimeError(d);
  }
  std::vector<std::string> frames;

 private:
  Runtime& rt_;
};

TEST_F(TicketPrinting, AFailingLineStopsThePrintAndNamesTheScriptAndLine) {
  auto handler = std::make_unique<FrameRecorder>(ws.rt);
  FrameRecorder* rec = handler.get();
  ws.rt.installErrorHandler(std::move(handler));
  script("ticket1.txt", "FONT1 00010 00010 'ok'\r\nREM\r\nFONT1 00010 00010 NOSUCHVAR\r\n");
  weighing({});
  EXPECT_THROW(printTicket(ws.rt, 1), RuntimeError);
  bool named = false;
  // The script and line may appear in any frame, so every frame is searched.
  for (const auto& f : rec->frames) named |= f.find("ticket1.txt line 3") != std::string::npos;
  EXPECT_TRUE(named);
  // A script cannot change a table: the line fails and the record stays as it was.
  script("ticket1.txt", "FONT1 00010 00010 'a'\r\nFONT1 00010 00010 FIELDPUT('TRUCK','CHANGED')\r\n");
  try {
    printTicket(ws.rt, 1);
    // Reaching this point means the FIELDPUT line returned normally, which the test treats as a
    // failure.
    ADD_FAILURE() << "a table-changing function ran in a ticket script";
  } catch (const RuntimeError& e) {
    EXPECT_NE(errorMessage(e.description()).find("ticket1.txt line 2"), std::string::npos)
        << errorMessage(e.description());
  }
  workAreas(ws.rt).select("WDATA");
  EXPECT_EQ(std::string(rtrimBlanks(workAreas(ws.rt).current().field("TRUCK").asText())), "80-1234");
  // The print must fail because the number has no text form to print.
  script("ticket1.txt", "FONT1 00010 00010 123\r\n");  // a number is no text
  EXPECT_THROW(printTicket(ws.rt, 1), RuntimeError);
  EXPECT_EQ(counter("PRINT1"), 0);
  EXPECT_TRUE(printers.delivered().empty());
  // The last failure must still leave no counter raised and no job delivered, with the work table
  // closed.
  EXPECT_EQ(workAreas(ws.rt).areaOf("TICPRN"), 0);  // the work table was closed
  // The record lock was released: another print goes through.
  script("ticket1.txt", "FONT1 00010 00010 'ok'\r\n");
  EXPECT_EQ(printTicket(ws.rt, 1), TicketResult::Printed);
}

}  // namespace
}  // namespace kelvo::tickets

namespace kelvo::tickets {
namespace {

// Two workstations print the same new weigh-in ticket for users without the reprint
// right: the second waits for the first's record lock and then sees the counter raised.
TEST_F(TicketPrinting, TwoWorkstationsCannotBothPrintTheFirstCopy) {
  // likeThisWorkstation gives another Runtime the same functions and public variables as ws.rt.
  // Each workstation still gets its own CUSER, and has WData open on record 1.
  weighing({});
  auto likeThisWorkstation = [&](Runtime& to, const char* user) {
    installExpressions(to);
    registerStorageFunctions(to);
    registerTicketFunctions(to);
    for (const char* v : {"CDRV1", "CDRV2", "CDRV4", "CTRUSTEE", "CPRINTER", "CAUDITR", "CSOUND", "EXTICKET", "CFONT4",
                          "CWIDTH4", "CHEIGHT4", "CFONT5", "CWIDTH5", "CHEIGHT5", "CFONT6", "CWIDTH6", "CHEIGHT6", "CPEN1",
                          "CPEN2", "CPEN3"})
      to.vars().setPublic(v, *ws.rt.vars().find(v));
    to.vars().setPublic("CUSER", Value::text(user));
    ASSERT_TRUE(OPEN(to, dir.prefix(), "WData", "STAT+TRUCK", false, "WData", "WData"));
    workAreas(to).current().goTo(1);
  };
  // B is in the middle of its print: it holds the record.
  test::TestWorkstation other;
  Runtime& b = other.rt;
  likeThisWorkstation(b, "OPER2");
  WorkArea& recordB = workAreas(b).current();
  // B holds record 1's lock from here until it commits, as if it were midway through its own
  // print.
  ASSERT_TRUE(REC_LOCK(b, 1));
  // A prints the same ticket; its clock tells when A was refused the record and waits.
  test::HandOverClock clock;
  // A shares the workstation's message and dialog services, but has its own HandOverClock, which
  // reports when A starts waiting.
  Runtime a{Platform{&clock, &ws.messages, &ws.errorDialog, &ws.launcher}};
  likeThisWorkstation(a, "OPER1");
  test::RecordingPrinters printersA;
  printing::printers(a).use(&printersA);
  // The future is taken before A's thread starts, so a wait that begins at once is still seen.
  std::future<void> aWaits = clock.waiting();
  // This flag is atomic because the printing thread writes it while the main thread polls it.
  std::atomic<bool> aReturned{false};
  TicketResult resultA = TicketResult::Printed;
  std::thread printing([&] {
    resultA = printTicket(a, 1);
    aReturned = true;
  });
  // A either waits for the record, as it must, or returns without waiting (the fault).
  while (aWaits.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready && !aReturned) {
  }
  EXPECT_FALSE(aReturned) << "A did not wait for the record B holds";
  EXPECT_TRUE(printersA.jobs.empty()) << "A printed while B held the record";
  // B finishes as a first copy would: it sets PRINT1 to 1, commits, and only then releases the
  // lock A is waiting for.
  recordB.setField("PRINT1", Value::number(1, 2, 0));
  recordB.commit();
  recordB.unlockAll();
  // resultA is read only after the join, so the thread's write is complete.
  printing.join();
  EXPECT_EQ(resultA, TicketResult::NoRight);
  EXPECT_TRUE(printersA.jobs.empty());
  // Reading through ws.rt shows the shared file holds 1, so A, refused for lack of the right, did
  // not raise it again.
  EXPECT_EQ(counter("PRINT1"), 1);
}

}  // namespace
}  // namespace kelvo::tickets
