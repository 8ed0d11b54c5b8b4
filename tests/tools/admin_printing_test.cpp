// kelvo-admin ticket and kelvo-admin audit as real processes on a demo site.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/cp874.h"
#include "core/text.h"
#include "storage/dbf_file.h"
#include "shell/users.h"
#include "storage/expr/expressions.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"
#include "tests/support/pdf_text.h"
#include "tests/support/process.h"
#include "tests/support/scripted_services.h"
#include "tests/support/temp_dir.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

using AdminRun = test::ProcessRun;

// Runs kelvo-admin with its arguments given as one string and `input` fed to standard input; the
// tests below look for refusal and error messages in `out`, so that is where this runner's
// messages are read.
AdminRun admin(const std::string& args, const std::string& input = "") {
  return test::runCommandLine(KELVO_ADMIN, args, input);
}

// A demo site with its administrator's password, and a user who may weigh but not reprint.
class PrintingAdmin : public ::testing::Test {
 protected:
  // Each test gets a fresh demo site. A failed ASSERT here stops the test before its body runs,
  // and the user must be added only after the demo has written the site it goes into.
  void SetUp() override {
    AdminRun demo = admin("demo " + site.string());
    ASSERT_EQ(demo.code, 0) << demo.out;
    std::smatch m;
    // The demo prints the administrator's password once; if that line's wording changes, every
    // test of this fixture stops here.
    ASSERT_TRUE(std::regex_search(demo.out, m, std::regex("ADMIN \\(all rights\\) with password ([A-Z0-9]+)")));
    password = m[1];
    test::TestWorkstation ws;
    installExpressions(ws.rt);
    // One character per right, fourteen in all, blank except the first.
    std::string rights(14, ' ');
    rights[0] = '\x02';
    setUserAccount(ws.rt, site.string() + "/", "NOPRN", "np1", "No reprints", rights);
  }
  // The print counters of the weighing with weigh-in number `ticket1`.
  std::pair<int, int> counters(const std::string& ticket1) {
    // A new workstation for each call, so the counters are read from the files as the last
    // kelvo-admin process left them.
    test::TestWorkstation ws;
    installExpressions(ws.rt);
    EXPECT_TRUE(NET_USE(ws.rt, site.string() + "/WData", false, 5));
    WorkArea& a = workAreas(ws.rt).current();
    // A linear scan of every weighing; a ticket that is not found gives {-1, -1}, which no
    // expected pair matches.
    for (a.goTop(); !a.eof(); a.skip())
      if (a.field("TICKET1").asText() == ticket1)
        return {static_cast<int>(a.field("PRINT1").num()), static_cast<int>(a.field("PRINT2").num())};
    return {-1, -1};
  }
  // Scans the same way as counters and returns the named field as text, or an empty string when no
  // weighing has that TICKET1.
  std::string field(const std::string& ticket1, const char* name) {
    test::TestWorkstation ws;
    installExpressions(ws.rt);
    EXPECT_TRUE(NET_USE(ws.rt, site.string() + "/WData", false, 5));
    WorkArea& a = workAreas(ws.rt).current();
    for (a.goTop(); !a.eof(); a.skip())
      if (a.field("TICKET1").asText() == ticket1) return valueText(a.field(name));
    return {};
  }

  // Declared before site, because site is initialized from dir and members are initialized in
  // declaration order.
  test::TempDir dir;
  fs::path site = dir / "site";
  std::string password;
};

// Groups digits by threes from the right, as the ticket prints weights: for 12345 the size is 5,
// so at i = 2 (5 - 2) % 3 == 0 and a comma goes before the 3, giving 12,345. The `i &&` keeps a
// comma off the front of 123456.
std::string thousands(long v) {
  std::string s = std::to_string(v), out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i && (s.size() - i) % 3 == 0) out += ',';
    out += s[i];
  }
  return out;
}

TEST_F(PrintingAdmin, TicketToPdfWithItsNumbersWhereTheScriptPutsThem) {
  // The demo's weighing 300 is complete and its weigh-out ticket printed once.
  ASSERT_EQ(counters("0000000300"), std::make_pair(1, 1));
  fs::path pdf = dir / "t.pdf";
  // Ticket 300 is the weighing whose TICKET1 is 0000000300; the password goes to standard input.
  // The login name is given in lower case, yet the PDF is expected to show ADMIN.
  AdminRun r = admin("ticket " + site.string() + " 300 --user admin --pdf " + pdf.string(), password + "\n");
  ASSERT_EQ(r.code, 0) << r.out;
  auto words = test::pdfWords(pdf);
  ASSERT_FALSE(words.empty());
  // A tolerance of 4 points. Positions are in inches times 72: 7.4 in is 532.8 and 2.7 in is
  // 194.4, the two numbers of the layout line quoted below.
  auto near = [](double a, double b) { return std::abs(a - b) < 4.0; };
  // "SAYL1 00270 00740 'เลขที่ชั่งออก  '+WDATA->TICKET2": the number ends at 7.4 inches.
  std::string ticket2 = field("0000000300", "TICKET2");
  const test::PdfWord* t2 = nullptr;
  for (const auto& w : words)
    if (w.text == ticket2 && near(w.xMax, 532.8)) t2 = &w;
  ASSERT_TRUE(t2) << test::pdfLayoutText(pdf);
  EXPECT_TRUE(near(t2->yMin, 194.4)) << t2->yMin;
  // Both weights, right-aligned before " กก." on their rows (4.55 and 4.95 inches).
  for (auto [name, row] : {std::pair<const char*, double>{"W1", 327.6}, {"W2", 356.4}}) {
    // The stored weight is reformatted with thousands separators so it matches the printed text.
    // The rows 4.55 in and 4.95 in are 327.6 and 356.4 points.
    std::string digits = thousands(std::stol(field("0000000300", name)));
    const test::PdfWord* w = nullptr;
    for (const auto& x : words)
      if (x.text == digits && near(x.yMin, row)) w = &x;
    EXPECT_TRUE(w) << name << " " << digits << "\n" << test::pdfLayoutText(pdf);
  }
  EXPECT_NE(test::pdfLayoutText(pdf).find("ADMIN"), std::string::npos);
  // The second print of the weigh-out ticket: counted, with its audit entry.
  EXPECT_EQ(counters("0000000300"), std::make_pair(1, 2));
  // The audit list's own copy, code page 874 without a header, and the spreadsheet form.
  const std::string entry = ",\"0000000300\",\"ADMIN\",\"" + tis("พิมพ์บัตรชั่งออกใหม่").substr(0, 20) +
                            "\",\"2 copys\",\"" + ticket2 + "\"\r\n";
  // The legacy export holds the entry in code page 874, with no header line, and ends with the
  // 0x1A end-of-file mark. The default export below is UTF-8, with a header and no mark.
  fs::path legacy = dir / "audit.txt";
  AdminRun a = admin("audit " + site.string() + " --from 2000-01-01 --to 2099-12-31 --csv " + legacy.string() +
                     " --format legacy");
  ASSERT_EQ(a.code, 0) << a.out;
  std::string bytes = test::readFile(legacy);
  EXPECT_NE(bytes.find(entry), std::string::npos) << bytes;
  EXPECT_EQ(bytes.back(), '\x1a');
  fs::path csv = dir / "audit.csv";
  AdminRun u = admin("audit " + site.string() + " --from 2000-01-01 --to 2099-12-31 --csv " + csv.string());
  ASSERT_EQ(u.code, 0) << u.out;
  std::string utf8 = test::readFile(csv);
  EXPECT_EQ(utf8.rfind("DATE,TIME,TICKET,STAFF,DESCRIP,OLDDATA,NEWDATA\r\n", 0), 0u) << utf8;
  EXPECT_NE(utf8.find(toUtf8Lossy(entry)), std::string::npos) << utf8;
  EXPECT_NE(utf8.back(), '\x1a');
}

// A site's ticket looks a name up in a table of its own: the layout opens it for reading and
// prints the name, and neither that table nor its index is written. eval reads it the same
// way, and refuses a write as the layout would.
TEST_F(PrintingAdmin, ATicketReadsASideTableItOpensAndWritesNothing) {
  // The weighing's company code must be non-blank, or the lookup below would prove nothing.
  const std::string company = field("0000000300", "COMPANY");
  ASSERT_FALSE(std::string(trimBlanks(company)).empty());
  {
    test::TestWorkstation ws;
    installExpressions(ws.rt);
    // Two records, ZZZ and the weighing's company, so the seek has to find the right record rather
    // than the first one.
    DbfFile::create(site / "CONTRACT.DBF", {{"CODE", 'C', 10}, {"NAME", 'C', 30}}, *Date::fromYmd(2026, 1, 5));
    ASSERT_TRUE(OPEN(ws.rt, site.string() + "/", "CONTRACT", "CODE", false, "c", "CONTRACT"));
    WorkArea& a = workAreas(ws.rt).current();
    for (const std::string& code : {std::string("ZZZ"), company}) {
      ASSERT_TRUE(ADD_REC(ws.rt, 0));
      a.setField("CODE", Value::text(code));
      a.setField("NAME", Value::text("Contract of " + std::string(trimBlanks(code))));
      a.commit();
    }
    // Closing every work area puts the files on disk before the snapshots below and before
    // kelvo-admin opens them.
    workAreas(ws.rt).closeAll();
  }
  const std::string table = test::readFile(site / "CONTRACT.DBF");
  const std::string index = test::readFile(site / "CONTRACT.NTX");
  {
    std::string layout = test::readFile(site / "ticket2.txt");
    // The end-of-file mark is removed before the line is appended and is written again at the end
    // of the new line.
    if (!layout.empty() && layout.back() == '\x1a') layout.pop_back();  // the end-of-file mark
    // The IIF prints an empty string when the table cannot be opened or the company code is not
    // found, so the name appears only after a successful read and seek.
    layout += tis("FONT1 00920 00060 IIF(OPEN(CDRV1,'CONTRACT','CODE',.F.,'สัญญา','CONTRACT') .AND. "
                  "DBSEEK(WDATA->COMPANY),CONTRACT->NAME,'')\r\n\x1a");
    std::ofstream(site / "ticket2.txt", std::ios::binary) << layout;
  }
  fs::path pdf = dir / "t.pdf";
  AdminRun r = admin("ticket " + site.string() + " 300 --user admin --pdf " + pdf.string(), password + "\n");
  ASSERT_EQ(r.code, 0) << r.out;
  const std::string printed = test::pdfLayoutText(pdf);
  EXPECT_NE(printed.find("Contract of " + std::string(trimBlanks(company))), std::string::npos) << printed;
  // The print is still counted, so the weighing table is written; only CONTRACT must stay
  // untouched.
  EXPECT_EQ(counters("0000000300"), std::make_pair(1, 2)) << "the print was counted on the weighing";

  // The comma expression evaluates DBGOTOP() and then yields TRIM(NAME), which eval prints after
  // its type letter C.
  AdminRun read = admin("eval " + site.string() +
                        " \"IIF(OPEN(CDRV1,'CONTRACT','CODE',.F.,'c','CONTRACT'),(DBGOTOP(),TRIM(NAME)),'no')\"");
  EXPECT_EQ(read.code, 0) << read.out;
  EXPECT_NE(read.out.find("C \"Contract of "), std::string::npos) << read.out;
  // Two ways of writing: FIELDPUT on a table opened for reading, and NET_USE with .T. followed by
  // ADD_REC. Each must exit 1 with the read-only message.
  for (const char* write : {"(OPEN(CDRV1,'CONTRACT','CODE',.F.,'c','CONTRACT'),FIELDPUT('NAME','x'))",
                            "(NET_USE(CDRV1+'CONTRACT',.T.,5),ADD_REC(0))"}) {
    AdminRun refused = admin("eval " + site.string() + " \"" + write + "\"");
    EXPECT_EQ(refused.code, 1) << write << "\n" << refused.out;
    EXPECT_NE(refused.out.find("may only read them"), std::string::npos) << refused.out;
  }
  // Byte-for-byte comparison of the table and its index with their contents before the ticket and
  // eval runs.
  EXPECT_EQ(test::readFile(site / "CONTRACT.DBF"), table);
  EXPECT_EQ(test::readFile(site / "CONTRACT.NTX"), index);
}

TEST_F(PrintingAdmin, RefusalsWriteNoFileAndCountNothing) {
  fs::path pdf = dir / "t.pdf";
  struct Case {
    std::string args, input, message;
    int code;
  } cases[] = {
      {"300 --user NOPRN", "np1\n", "คุณไม่มีอำนาจพิมพ์บัตรชั่งใหม่", 1},
      {"300 --user ADMIN", "wrong\n", "ชื่อและรหัสผ่านไม่ถูกต้อง", 1},
      {"999999 --user ADMIN", password + "\n", "no weighing", 3},
      {"300 --user ADMIN --mode 3", password + "\n", "--mode", 2},
      {"30x --user ADMIN", password + "\n", "TICKET1", 2},
  };
  // Exit code 1 for a refused right or password, 3 when no weighing has the number, 2 for a bad
  // --mode or a ticket number that is not numeric. In every case no PDF appears.
  for (const auto& c : cases) {
    AdminRun r = admin("ticket " + site.string() + " " + c.args + " --pdf " + pdf.string(), c.input);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
    EXPECT_FALSE(fs::exists(pdf)) << c.args;
  }
  // The fixture is fresh, so (1, 1) is the demo's own state: no refusal counted a print.
  EXPECT_EQ(counters("0000000300"), std::make_pair(1, 1));
}

TEST_F(PrintingAdmin, AuditExportUsage) {
  fs::path csv = dir / "a.txt";
  // Each of these is a wrong command line, exit 2: month 13, --from without --to, and the unknown
  // format cp874.
  EXPECT_EQ(admin("audit " + site.string() + " --from 2026-13-01 --to 2026-12-31 --csv " + csv.string()).code, 2);
  EXPECT_EQ(admin("audit " + site.string() + " --from 2026-12-01 --csv " + csv.string()).code, 2);
  EXPECT_EQ(admin("audit " + site.string() + " --from 2000-01-01 --to 2000-01-02 --csv " + csv.string() +
                  " --format cp874").code, 2);
  // A range with no entries gives exit 3 but still writes the file: a header only, or for legacy
  // the mark alone.
  AdminRun empty = admin("audit " + site.string() + " --from 2000-01-01 --to 2000-01-02 --csv " + csv.string());
  EXPECT_EQ(empty.code, 3) << empty.out;
  EXPECT_EQ(test::readFile(csv), "DATE,TIME,TICKET,STAFF,DESCRIP,OLDDATA,NEWDATA\r\n");
  AdminRun legacy = admin("audit " + site.string() + " --from 2000-01-01 --to 2000-01-02 --csv " + csv.string() +
                          " --format legacy");
  EXPECT_EQ(legacy.code, 3) << legacy.out;
  EXPECT_EQ(test::readFile(csv), "\x1a");
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

// The demo's weighings all lie in the past, today's included: none is dated after the
// moment the demo was made, whatever the hour it is made at.
TEST_F(PrintingAdmin, DemoWeighingsAreNeverLaterThanNow) {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&t, &local);
  char now[32];
  // Date digits followed by HH:MM:SS, the form DAYIN + TMIN takes when concatenated, so plain
  // string comparison orders them in time as long as both have fixed width.
  std::strftime(now, sizeof now, "%Y%m%d%H:%M:%S", &local);
  AdminRun dump = admin("dump " + site.string() + " WData");
  ASSERT_EQ(dump.code, 0);
  std::istringstream in(dump.out);
  std::string line;
  std::vector<std::string> header;
  int rows = 0;
  auto cells = [](const std::string& l) {
    std::vector<std::string> v;
    std::stringstream ss(l);
    for (std::string c; std::getline(ss, c, ',');) v.push_back(c);
    return v;
  };
  while (std::getline(in, line)) {
    // kelvo-admin's own lines are skipped; the first other line is the header that col looks names
    // up in.
    if (line.rfind("kelvo-admin", 0) == 0) continue;
    if (header.empty()) {
      header = cells(line);
      continue;
    }
    auto v = cells(line);
    auto col = [&](const char* name) {
      auto it = std::find(header.begin(), header.end(), name);
      std::size_t i = static_cast<std::size_t>(it - header.begin());
      // A missing column, or a row shorter than the header, gives an empty string.
      return i < v.size() ? v[i] : std::string();
    };
    ++rows;
    std::string in1 = col("DAYIN") + col("TMIN");
    EXPECT_LE(in1, std::string(now)) << line;
    // A weighing with no DAYOUT has no weigh-out yet; only complete ones are checked for out not
    // before in.
    if (!col("DAYOUT").empty()) {
      EXPECT_LE(col("DAYOUT") + col("TMOUT"), std::string(now)) << line;
      EXPECT_LE(in1, col("DAYOUT") + col("TMOUT")) << line;
    }
  }
  // The demo is expected to hold 320 weighings, so an empty or shortened dump cannot pass
  // silently.
  EXPECT_EQ(rows, 320);
}

}  // namespace
}  // namespace kelvo
