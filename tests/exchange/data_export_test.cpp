// The export after a weigh-out on a stored weighing: the file's bytes, the messages, and
// what a bad definition or target does (and leaves alone).
#include <gtest/gtest.h>

#include "core/cp874.h"
#include "exchange/data_export.h"
#include "tests/exchange/exchange_site.h"

namespace kelvo {
namespace {

using exchange::ExportOutcome;
using exchange::exportWeighing;
using test::readFile;
using test::writeFile;
using test::ymd;

// ExportSite adds three helpers to the exchange site: weighing() stores a finished weighing,
// definition() writes Export.txt, and exportDir() returns the export directory with the trailing
// "/" that the default CEXPORT also has.
struct ExportSite : test::ExchangeSite {
  // Saves one completed weighing and leaves WData open and current on it.
  WorkArea& weighing(const std::string& ticket2, double w2) {
    // A second call in one test reuses the open WDATA area and appends a second record there. It
    // does not open the table again.
    WorkArea& w = areas().find("WDATA") ? *areas().find("WDATA") : open("WData");
    EXPECT_TRUE(ADD_REC(rt(), 0));
    w.setField("STAT", Value::text("2"));
    w.setField("TRUCK", Value::text(tis("70-1234 กท")));
    w.setField("TICKET1", Value::text("0000000012"));
    w.setField("DAYIN", Value::date(ymd(2026, 12, 16)));
    w.setField("TMIN", Value::text("07:55:10"));
    w.setField("W1", Value::number(15000));
    w.setField("TICKET2", Value::text(ticket2));
    w.setField("DAYOUT", Value::date(ymd(2026, 12, 16)));
    w.setField("W2", Value::number(w2));
    // The record is committed and unlocked so the export reads a stored, unlocked weighing, as it
    // would after a real weigh-out.
    w.commit();
    w.unlockAll();
    return w;
  }
  // Each call replaces Export.txt, so a test can change the definition between two exports.
  void definition(const std::string& text) { writeFile(dir / "export" / "Export.txt", text); }
  std::string exportDir() { return (dir / "export").string() + "/"; }
};

TEST(DataExport, WritesTheDataLinesOfTheDefinitionIntoTheFileItNames) {
  ExportSite s;
  // This definition checks several things. Blank lines and lines starting with "*" are skipped,
  // and "data=" is accepted in lower case. Only the first FILE line counts, and the text stops at
  // \x1a. DATA results are joined with no separator: DTOC(DAYIN) adds no line end, so
  // ";0000000012" follows it on the same line. STR(15000 - 5000, 6) pads 10000 to " 10000".
  s.definition(
      "FILE= CEXPORT + \"T\" + TRIM(TICKET2) + \".txt\"  \r\n"
      "* a comment line\r\n"
      "\r\n"
      "data= TRIM(TRUCK) + \",\" + STR(W1 - W2, 6) + CHR(13) + CHR(10)\r\n"
      "DATA=DTOC(DAYIN)\r\n"
      "DATA= \";\" + TICKET1 + CHR(13) + CHR(10)\r\n"
      "FILE=\"ignored.txt\"\r\n\x1a");
  s.set("CEXPORT", s.exportDir());
  WorkArea& w = s.weighing("0000000007", 5000);
  ASSERT_EQ(exportWeighing(s.rt(), w).outcome, ExportOutcome::Created);
  std::string name = s.exportDir() + "T0000000007.txt";
  EXPECT_EQ(readFile(name), tis("70-1234 กท") + ", 10000\r\n16/12/2026;0000000012\r\n");
  ASSERT_EQ(s.ws.messages.shown.size(), 1u);
  EXPECT_EQ(s.ws.messages.shown[0].text, tis("สร้าง ") + name);
  EXPECT_EQ(s.ws.messages.shown[0].title, tis("  ส่วนการสร้างแฟ้มข้อมูล"));
  // One file per weigh-out when the name follows the ticket; the first stays.
  WorkArea& w2 = s.weighing("0000000008", 4000);
  ASSERT_EQ(exportWeighing(s.rt(), w2).outcome, ExportOutcome::Created);
  // 15000 - 4000 = 11000, padded to " 11000". The second file is written next to the first and
  // does not replace it.
  EXPECT_EQ(readFile(s.exportDir() + "T0000000008.txt"), tis("70-1234 กท") + ", 11000\r\n16/12/2026;0000000012\r\n");
  EXPECT_TRUE(std::filesystem::exists(name));
  // The work table holds the definition's lines.
  EXPECT_TRUE(std::filesystem::exists(s.dir / "work" / "R_CLERK.DBF"));
}

TEST(DataExport, AConstantNameIsReplacedByEveryWeighOut) {
  ExportSite s;
  s.definition("FILE=\"" + s.exportDir() + "last.txt\"\r\nDATA=TICKET2\r\n");
  ASSERT_EQ(exportWeighing(s.rt(), s.weighing("0000000007", 5000)).outcome, ExportOutcome::Created);
  ASSERT_EQ(exportWeighing(s.rt(), s.weighing("0000000008", 5000)).outcome, ExportOutcome::Created);
  // Only the second weighing's ticket remains, so each export truncates the file rather than
  // appending. No line end follows, because DATA=TICKET2 adds none.
  EXPECT_EQ(readFile(s.exportDir() + "last.txt"), "0000000008");
}

TEST(DataExport, EvaluatesWithTheWeighingCurrentAndSelectsItAgainAfterwards) {
  ExportSite s;
  // ALIAS() shows which area is current while the DATA line is evaluated.
  s.definition("FILE=\"" + s.exportDir() + "x.txt\"\r\nDATA=ALIAS() + \"/\" + TICKET2\r\n");
  WorkArea& w = s.weighing("0000000007", 5000);
  s.open("Company");  // another table current when the export is called
  ASSERT_EQ(exportWeighing(s.rt(), w).outcome, ExportOutcome::Created);
  // The output is "WDATA", not "COMPANY", so the export selects the weighing's area before
  // evaluating, even though Company was opened after it.
  EXPECT_EQ(readFile(s.exportDir() + "x.txt"), "WDATA/0000000007");
  EXPECT_EQ(s.areas().currentAlias(), "WDATA");
  EXPECT_EQ(s.areas().find("SCRIPT"), nullptr);  // the work table is closed again
}

// "%" in a definition or message stands for the export directory as configured.
std::string withDir(std::string text, const std::string& dir) {
  // Replaces each "%" in turn, starting from the front of the text.
  for (std::size_t at; (at = text.find('%')) != std::string::npos;) text.replace(at, 1, dir);
  return text;
}

TEST(DataExport, EachFaultOfTheDefinitionHasItsMessageAndWritesNothing) {
  struct Case {
    const char* what;
    const char* definition;  // nullptr: no definition file
    // The definition is written under the full directory, but CEXPORT loses its "/". The export
    // then looks for "...exportExport.txt" and finds nothing.
    bool dropSeparator;      // the export directory configured without its trailing "/"
    ExportOutcome outcome;
    const char* message;
  };
  const Case cases[] = {
      {"missing", nullptr, false, ExportOutcome::NoDefinition, "ไม่พบแฟ้ม %Export.txt"},
      {"no trailing separator", "FILE=\"a.txt\"\r\n", true, ExportOutcome::NoDefinition, "ไม่พบแฟ้ม %Export.txt"},
      {"FILE not first", "DATA=\"x\"\r\nFILE=\"%a.txt\"\r\n", false, ExportOutcome::NoFileLine,
       "ไม่พบการระบุแฟ้มที่ต้องการสร้าง !"},
      {"empty definition", "\x1a", false, ExportOutcome::NoFileLine, "ไม่พบการระบุแฟ้มที่ต้องการสร้าง !"},
      {"directory missing", "FILE=\"%nodir/a.txt\"\r\nDATA=\"x\"\r\n", false, ExportOutcome::CannotCreate,
       "ไม่สามารถสร้าง %nodir/a.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExportSite s;
    std::string dir = s.exportDir();
    // The definition is written before the separator is dropped. The expected message is built
    // after, so it names the path that was actually searched.
    if (c.definition) s.definition(withDir(c.definition, dir));
    if (c.dropSeparator) dir.pop_back();
    s.set("CEXPORT", dir);
    WorkArea& w = s.weighing("0000000007", 5000);
    EXPECT_EQ(exportWeighing(s.rt(), w).outcome, c.outcome);
    ASSERT_EQ(s.ws.messages.shown.size(), 1u);
    EXPECT_EQ(s.ws.messages.shown[0].text, tis(withDir(c.message, dir)));
    EXPECT_EQ(s.ws.messages.shown[0].title, exchange::exportTitle());
    EXPECT_EQ(s.areas().currentAlias(), "WDATA");
    std::size_t files = 0;
    // Counts every entry other than the definition. The export directory must stay otherwise empty
    // for every fault.
    for (auto& e : std::filesystem::directory_iterator(s.dir / "export")) files += e.path().filename() != "Export.txt";
    EXPECT_EQ(files, 0u);
  }
}

TEST(DataExport, RefusesToWriteOverTheSitesOwnFilesOrADirectory) {
  ExportSite s;
  // VARFILE names KELVO.INI, which brings the ini file under the same refusal as the tables.
  s.set("VARFILE", (s.dir / "KELVO.INI").string());
  writeFile(s.dir / "KELVO.INI", "[Path]\r\n");
  WorkArea& w = s.weighing("0000000007", 5000);
  std::string before = readFile(s.dir / "WData.DBF");
  // The targets are a table, an index, the ini file, the work directory, the definition itself,
  // and an empty name. Each must give CannotCreate with the target in the message.
  const std::string targets[] = {s.dir.prefix() + "WData.DBF", s.dir.prefix() + "wdata2.ntx",
                                 s.dir.prefix() + "KELVO.INI", s.dir.prefix() + "work",
                                 s.exportDir() + "Export.txt", ""};
  for (const std::string& t : targets) {
    SCOPED_TRACE(t);
    // One site serves every target, so earlier messages are cleared to keep the count at one per
    // export.
    s.ws.messages.shown.clear();
    s.definition("FILE=\"" + t + "\"\r\nDATA=\"overwritten\"\r\n");
    EXPECT_EQ(exportWeighing(s.rt(), w).outcome, ExportOutcome::CannotCreate);
    ASSERT_EQ(s.ws.messages.shown.size(), 1u);
    EXPECT_EQ(s.ws.messages.shown[0].text, tis("ไม่สามารถสร้าง ") + t);
  }
  EXPECT_EQ(readFile(s.dir / "KELVO.INI"), "[Path]\r\n");
  EXPECT_TRUE(std::filesystem::is_directory(s.dir / "work"));
  EXPECT_EQ(readFile(s.dir / "WData.DBF"), before);
}

TEST(DataExport, AFailingExpressionRaisesItsErrorAndLeavesThePreviousFile) {
  ExportSite s;
  std::string target = s.exportDir() + "last.txt";
  writeFile(target, "previous export");
  s.definition("FILE=\"" + target + "\"\r\nDATA=\"a\"\r\nDATA=NOSUCHFIELD + \"b\"\r\n");
  WorkArea& w = s.weighing("0000000007", 5000);
  EXPECT_THROW(exportWeighing(s.rt(), w), RuntimeError);
  EXPECT_EQ(readFile(target), "previous export");
  // A DATA line giving a number is an error too, not a number glued into the file.
  s.definition("FILE=\"" + target + "\"\r\nDATA=W1\r\n");
  EXPECT_THROW(exportWeighing(s.rt(), w), RuntimeError);
  EXPECT_EQ(readFile(target), "previous export");
  EXPECT_EQ(s.areas().currentAlias(), "WDATA");
  EXPECT_EQ(s.areas().find("SCRIPT"), nullptr);
}

TEST(DataExport, ALineThatWouldChangeATableIsRefusedAndChangesNothing) {
  struct Case {
    const char* definition;  // "%" stands for the target
    const char* function;
    const char* where;
  } cases[] = {
      {"FILE=\"%\"\r\nDATA=\"a\"\r\n* note\r\nDATA=IIF(ADD_REC(0), \"x\", \"y\")\r\n", "ADD_REC", " line 4"},
      {"FILE=IIF(FIELDPUT(1, \"9\"), \"%\", \"%\")\r\nDATA=\"a\"\r\n", "FIELDPUT", " line 1"},
      {"FILE=\"%\"\r\nDATA=IIF(DBDELETE(), \"x\", \"y\")\r\n", "DBDELETE", " line 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    ExportSite s;
    std::string target = s.exportDir() + "last.txt";
    writeFile(target, "previous export");
    s.definition(withDir(c.definition, target));
    WorkArea& w = s.weighing("0000000007", 5000);
    std::string table = readFile(s.dir / "WData.DBF");
    try {
      exportWeighing(s.rt(), w);
      ADD_FAILURE() << "the export ran";
    } catch (const RuntimeError& e) {
      // The error names the refused function and gives Export.txt's path followed by the line.
      EXPECT_EQ(e.description().genCode, gencode::kReadOnly) << e.what();
      EXPECT_EQ(e.description().operation, c.function);
      EXPECT_EQ(e.description().fileName, (s.dir / "export" / "Export.txt").string() + c.where);
    }
    // After the refusal the runtime holds no stored expression.
    EXPECT_EQ(s.rt().storedExpression(), nullptr);
    // The WData record count, its deletion mark and the table's bytes are all unchanged.
    EXPECT_EQ(w.reccount(), 1u);
    EXPECT_FALSE(w.deleted());
    EXPECT_EQ(readFile(s.dir / "WData.DBF"), table);
    EXPECT_EQ(readFile(target), "previous export");
    EXPECT_EQ(s.areas().currentAlias(), "WDATA");
    EXPECT_EQ(s.areas().find("SCRIPT"), nullptr);
  }
}

TEST(DataExport, NoExportDirectoryMeansNoExport) {
  ExportSite s;
  // An empty export directory turns the export off. The weighing is still saved, and nothing is
  // shown.
  s.set("CEXPORT", "");
  EXPECT_EQ(exportWeighing(s.rt(), s.weighing("0000000007", 5000)).outcome, ExportOutcome::Off);
  EXPECT_TRUE(s.ws.messages.shown.empty());
}

}  // namespace
}  // namespace kelvo
