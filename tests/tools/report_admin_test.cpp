// kelvo-admin report as an office's scheduled run uses it: a real process on a demo site,
// the password on standard input, PDF files read back with pdftotext, CSV files by bytes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <sstream>

#include "tests/support/pdf_text.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace kelvo {
namespace {

using AdminRun = test::ProcessRun;

AdminRun admin(const std::string& args, const std::string& input = "") {
  return test::runCommandLine(KELVO_ADMIN, args, input);
}

// Drops a trailing carriage return, so files with CR LF line ends compare as plain lines. getline
// yields no empty element after a final line end.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
  }
  return out;
}

// The demo site is made once for the whole suite, and every test reads it. The tests write their
// outputs under different names, except the names a test expects never to be created.
class ReportCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // These are heap objects held through static pointers so they outlive each test.
    // TearDownTestSuite deletes them.
    dir_ = new test::TempDir;
    AdminRun demo = admin("demo " + site());
    ASSERT_EQ(demo.code, 0) << demo.out;
    auto at = demo.out.find("log in as ADMIN (all rights) with password ");
    ASSERT_NE(at, std::string::npos) << demo.out;
    // The searched phrase is 43 bytes long, so at+43 is where the password starts. Six characters
    // are taken and a line end is added, ready to feed to standard input.
    password_ = new std::string(demo.out.substr(at + 43, 6) + "\n");
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete password_;
  }
  static std::string site() { return (dir_->path() / "site").string(); }
  static std::string out(const std::string& name) { return (dir_->path() / name).string(); }
  // Every report run logs in with the demo password on standard input.
  static AdminRun report(const std::string& args) { return admin("report " + site() + " " + args, *password_); }

  static test::TempDir* dir_;
  static std::string* password_;
};
test::TempDir* ReportCommand::dir_ = nullptr;
std::string* ReportCommand::password_ = nullptr;

// A range wide enough to take in every demo weighing.
const std::string kAllDays = " --from 2000-01-01 --to 2099-12-31";

TEST_F(ReportCommand, ColumnReportAsCsvHasTheTitlesAndOneRowPerWeighing) {
  AdminRun r = report("CUSTOMER --user ADMIN --csv " + out("daily.csv") + kAllDays);
  ASSERT_EQ(r.code, 0) << r.out;
  auto rows = lines(test::readFile(out("daily.csv")));
  ASSERT_GT(rows.size(), 100u);
  // The first column marks the records, each customer's totals and the report's.
  EXPECT_EQ(rows[0], "row,ลำดับออก,วันที่ออก,ทะเบียนรถ,สินค้า,น้ำหนักสุทธิ,จำนวนเงิน");
  // Taking the first 10 characters only when the row is longer avoids substr throwing on a short
  // row. The empty string then simply fails the comparison.
  EXPECT_EQ(rows[1].size() > 10 ? rows[1].substr(0, 10) : "", "detail,000");
  EXPECT_EQ(rows.back().rfind("total,ยอดรวมทั้งหมด,", 0), 0u) << rows.back();
  std::size_t subtotals = 0;
  // The comparison gives 0 or 1, so the sum counts the customer subtotal rows, one for each of the
  // six customers.
  for (const std::string& r : rows) subtotals += r.rfind("subtotal,รวมลูกค้า  ", 0) == 0;
  EXPECT_EQ(subtotals, 6u) << "one a customer";
  // One customer only: fewer rows, each a weighing of the selection.
  AdminRun one = report("CUSTOMER --user ADMIN --csv " + out("c1.csv") + " --customers C001:C001" + kAllDays);
  ASSERT_EQ(one.code, 0) << one.out;
  auto some = lines(test::readFile(out("c1.csv")));
  EXPECT_LT(some.size(), rows.size());
  EXPECT_GT(some.size(), 1u);
}

TEST_F(ReportCommand, SummaryFormHasOneRowPerProduct) {
  AdminRun r = report("SUMMARY --user ADMIN --csv " + out("summary.csv") + kAllDays);
  ASSERT_EQ(r.code, 0) << r.out;
  auto rows = lines(test::readFile(out("summary.csv")));
  ASSERT_EQ(rows.size(), 7u) << test::readFile(out("summary.csv"));  // header + 5 products + the total
  // The product code is padded to its field width, hence the two spaces after P01.
  EXPECT_EQ(rows[1].substr(0, 14), "subtotal,P01  ");
  EXPECT_EQ(rows[6].rfind("total,ยอดรวมทั้งหมด,", 0), 0u) << rows[6];
}

TEST_F(ReportCommand, LinePrograms) {
  AdminRun csv = report("DAILY --user ADMIN --csv " + out("lines.csv") + kAllDays);
  ASSERT_EQ(csv.code, 0) << csv.out;
  auto rows = lines(test::readFile(out("lines.csv")));
  ASSERT_GT(rows.size(), 10u);
  EXPECT_EQ(rows[0], "row,ลำดับออก,วันที่ออก,ทะเบียนรถ,น้ำหนักสุทธิ,จำนวนเงิน");
  ASSERT_EQ(rows[1].rfind("detail,", 0), 0u) << rows[1];
  // The 10 characters after "detail," are the first ticket number; the PDF check below looks for
  // them.
  const std::string ticket = rows[1].substr(7, 10);
  // The group ends and the grand total of the line program are marked too.
  EXPECT_EQ(rows.back().rfind("total,ยอดรวมทั้งหมด ", 0), 0u) << rows.back();
  std::size_t subtotals = 0;
  for (const std::string& r : rows) subtotals += r.rfind("subtotal,รวม ", 0) == 0;
  EXPECT_EQ(subtotals, 6u);
  AdminRun pdf = report("DAILY --user ADMIN --pdf " + out("lines.pdf") + kAllDays);
  ASSERT_EQ(pdf.code, 0) << pdf.out;
  EXPECT_GT(test::pdfPages(out("lines.pdf")), 1);
  auto words = test::pdfWords(out("lines.pdf"));
  // findWord returns nullptr when the word is not on any page.
  EXPECT_NE(test::findWord(words, ticket), nullptr) << ticket;
}

TEST_F(ReportCommand, ColumnReportToPdf) {
  AdminRun pdf = report("CUSTOMER --user ADMIN --pdf " + out("daily.pdf") + kAllDays);
  ASSERT_EQ(pdf.code, 0) << pdf.out;
  EXPECT_GT(test::pdfPages(out("daily.pdf")), 1);
  std::string text = test::pdfLayoutText(out("daily.pdf"));
  EXPECT_NE(text.find("0000000001"), std::string::npos);
}

TEST_F(ReportCommand, PendingAndCodeTables) {
  AdminRun pending = report("--pending --user ADMIN --csv " + out("pending.csv"));
  ASSERT_EQ(pending.code, 0) << pending.out;
  EXPECT_EQ(lines(test::readFile(out("pending.csv"))).size(), 8u);  // header + 6 trucks on site + the count
  // C002:C004 covers three codes, so the file holds the header, three detail rows and the count
  // row: 5 in all.
  AdminRun codes = report("COD02 --user ADMIN --csv " + out("codes.csv") + " --codes C002:C004");
  ASSERT_EQ(codes.code, 0) << codes.out;
  auto rows = lines(test::readFile(out("codes.csv")));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], "row,รหัส,ชื่อลูกค้า,ที่อยู่");
  EXPECT_EQ(rows[1].substr(0, 12), "detail,C002,");
  EXPECT_EQ(rows[4], "total,รวม 3 รายการ");
  // With no --codes given, every code is listed, so C006 appears.
  AdminRun pdf = report("COD02 --user ADMIN --pdf " + out("codes.pdf"));
  ASSERT_EQ(pdf.code, 0) << pdf.out;
  EXPECT_NE(test::findWord(test::pdfWords(out("codes.pdf")), "C006"), nullptr);
}

TEST_F(ReportCommand, NothingToReportWritesNoFileAndExits3) {
  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"CUSTOMER --user ADMIN --csv " + out("none.csv") + " --from 1990-01-01 --to 1990-01-02", "ไม่มีข้อมูลตามรายการที่ระบุ"},
      {"DAILY --user ADMIN --pdf " + out("none.csv") + " --from 1990-01-01 --to 1990-01-02", "ไม่มีข้อมูลตามรายการที่ระบุ"},
      {"COD02 --user ADMIN --csv " + out("none.csv") + " --codes X:Y", "ไม่มีข้อมูลตามรายการที่ระบุ"},
  };
  for (const Case& c : cases) {
    AdminRun r = report(c.args);
    EXPECT_EQ(r.code, 3) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    // All three cases target the same output path, so this check covers each of them, the PDF case
    // included.
    EXPECT_FALSE(std::filesystem::exists(out("none.csv"))) << c.args;
  }
}

TEST_F(ReportCommand, RefusesWrongUseAndWrongPassword) {
  // A wrong password exits 1; misuse of the command exits 2, as the loop below checks.
  EXPECT_EQ(admin("report " + site() + " DAILY --user ADMIN --csv " + out("x.csv"), "WRONG\n").code, 1);
  const char* const wrong[] = {"DAILY --user ADMIN",
                               "DAILY --user ADMIN --csv a --pdf b",
                               "DAILY --csv x.csv",
                               "DAILY --user ADMIN --csv x.csv --from 2026-13-01",
                               "DAILY --user ADMIN --csv x.csv --customers C001",
                               "DAILY --user ADMIN --csv x.csv --codes A:B",
                               "COD09 --user ADMIN --csv x.csv",
                               "NOSUCH --user ADMIN --csv x.csv",
                               "DAILY --user ADMIN --csv x.csv --bogus 1"};
  for (const char* args : wrong) EXPECT_EQ(report(args).code, 2) << args;
  // The wrong-password run named out("x.csv"); no file may appear there.
  EXPECT_FALSE(std::filesystem::exists(out("x.csv")));
}

}  // namespace
}  // namespace kelvo
