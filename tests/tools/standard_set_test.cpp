// A site made by kelvo-admin init prints and reports from its first day: master data
// imported from spreadsheets, three trucks weighed by a scripted operator with the
// indicator simulator on the line (a weigh-in and weigh-out, a weigh-in still pending, a
// single weighing against the stored empty weight), then a ticket of each kind to PDF and
// every standard report to CSV, their figures checked against the weighings made.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <regex>

#include "shell/profile_file.h"
#include "tests/support/pdf_text.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using test::ProcessRun;

ProcessRun admin(const std::string& args, const std::string& input = "") {
  return test::runCommandLine(KELVO_ADMIN, args, input, false);
}

// The simulator holding `weight` on the line named `link`, for the life of this object.
struct Indicator : test::SimulatedIndicator {
  Indicator(const std::string& link, long weight) : SimulatedIndicator(KELVO_SCALE_SIM, link, weight) {}
};

// RFC 4180 rows (quoted fields may hold commas), cells trimmed of blanks.
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false, any = false;
  auto endCell = [&] {
    std::size_t b = cell.find_first_not_of(' '), e = cell.find_last_not_of(' ');
    row.push_back(b == std::string::npos ? "" : cell.substr(b, e - b + 1));
    cell.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') cell += '"', ++i;
      else if (c == '"') quoted = false;
      else cell += c;
    } else if (c == '"') {
      quoted = any = true;
    } else if (c == ',') {
      endCell();
    } else if (c == '\n') {
      endCell();
      rows.push_back(row);
      row.clear();
      any = false;
    } else if (c != '\r') {
      cell += c;
      any = true;
    }
  }
  if (any || !cell.empty()) endCell(), rows.push_back(row);
  return rows;
}

bool hasCell(const std::vector<std::string>& row, const std::string& text) {
  return std::find(row.begin(), row.end(), text) != row.end();
}

class StandardSet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tmp_ = new test::TempDir;
    ProcessRun init = admin("init " + site() + " --admin BOSS", "boss12\n");
    ASSERT_EQ(init.code, 0) << init.all();
    EXPECT_NE(init.out.find("installed ticket1.txt"), std::string::npos) << init.out;
    EXPECT_NE(init.out.find("installed Replist COD07"), std::string::npos) << init.out;

    const std::pair<const char*, const char*> tables[] = {
        {"Cartype", "CODE,NAME,FACTOR\nS,ชั่งขาย,2\n"},
        {"Company", "CODE,NAME\nC01,บริษัท ศิลาทอง จำกัด\nC02,ร้านวัสดุก่อสร้าง สมชาย\n"},
        {"Product", "CODE,NAME,RATE,PRICE_K,PRICE_T,PRICE_Q,PRICE_C\nP01,หินคลุก,1600,0.35,120,560,4500\n"
                    "P02,ทรายหยาบ,1500,0.30,100,450,4000\n"},
        {"Subcon", "CODE,NAME\nJ01,ถนนสายหนองบัว\n"},
        {"TruckDT", "CODE,NAME,WEIGHT\n70-3333,รถสิบล้อ,5230\n"},
    };
    for (auto [table, csv] : tables) {
      fs::path file = *tmp_ / (std::string(table) + ".csv");
      test::writeFile(file, csv);
      ProcessRun r = admin("import " + site() + " " + table + " " + file.string() + " --user BOSS", "boss12\n");
      ASSERT_EQ(r.code, 0) << table << "\n" << r.all();
    }
    ProfileFile ini(fs::path(site()) / "KELVO.INI");
    ASSERT_TRUE(ini.set("Ports", "COM1", link()));
    ASSERT_TRUE(ini.set("Comm", "Timer", "30"));

    const std::string codes = "field CSAY02 S\nfield CSAY04 C01\nfield CSAY06 P01\nfield CSAY07 J01\n";
    weigh(14520, "two\nfield CSAY01 70-1111\n" + codes + "weigh 1\nsave\n");
    weigh(5230, "two\nfield CSAY01 70-1111\nweigh 2\nsave\n");
    weigh(12000, "two\nfield CSAY01 70-2222\nfield CSAY02 S\nfield CSAY04 C02\nfield CSAY06 P02\nfield CSAY07 J01\n"
                 "weigh 1\nsave\n");
    ASSERT_TRUE(ini.set("Misc", "Method", "3"));  // the single-weighing button, when Process allows it
    ASSERT_TRUE(ini.set("Misc", "Process", "123"));
    weigh(20000, "single\nfield CSAY01 70-3333\nfield CSAY02 S\nfield CSAY04 C02\nfield CSAY06 P01\nfield CSAY07 J01\n"
                 "tare 1\nweigh 2\nsave\n");
  }
  static void TearDownTestSuite() { delete tmp_; }

  static void weigh(long weight, const std::string& script) {
    Indicator scale(link(), weight);
    ProcessRun r = admin("weigh " + site() + " --user BOSS", "boss12\n" + script + "close\n");
    ASSERT_EQ(r.code, 0) << r.all();
    ASSERT_EQ(r.out.find("REFUSED"), std::string::npos) << script << r.out;
  }
  static std::string site() { return (tmp_->path() / "site").string(); }
  static std::string link() { return (tmp_->path() / "com1").string(); }
  static std::string out(const std::string& name) { return (tmp_->path() / name).string(); }

  static std::vector<test::PdfWord> ticket(const std::string& ticket1) {
    std::string pdf = out("ticket" + ticket1 + ".pdf");
    ProcessRun r = admin("ticket " + site() + " " + ticket1 + " --user BOSS --pdf " + pdf, "boss12\n");
    EXPECT_EQ(r.code, 0) << r.all();
    return test::pdfWords(pdf);
  }
  static std::vector<std::vector<std::string>> report(const std::string& args) {
    std::string csv = out("report.csv");
    fs::remove(csv);
    ProcessRun r = admin("report " + site() + " " + args + " --user BOSS --csv " + csv, "boss12\n");
    EXPECT_EQ(r.code, 0) << args << "\n" << r.all();
    return csvRows(test::readFile(csv));
  }

  static test::TempDir* tmp_;
};
test::TempDir* StandardSet::tmp_ = nullptr;

// Weighing 1: 14,520 in, 5,230 out: 9,290 kg, 9 tons at 120 = 1,080.00 + VAT 7 % = 1,155.60.
// Weighing 2: 12,000 in, pending.
// Weighing 3, single: 5,230 stored, 20,000 out: 14,770 kg, 15 tons = 1,800.00 + 126.00 = 1,926.00.
TEST_F(StandardSet, ATicketForEachKindOfWeighing) {
  struct Case {
    const char* ticket1;
    std::vector<std::string> words;
  } cases[] = {
      {"2", {"0000000002", "70-2222", "12,000"}},
      {"1", {"0000000001", "70-1111", "14,520", "5,230", "9,290", "1,080.00", "75.60", "1,155.60"}},
      {"3", {"0000000003", "70-3333", "5,230", "20,000", "14,770", "1,800.00", "126.00", "1,926.00"}},
  };
  for (const Case& c : cases) {
    auto words = ticket(c.ticket1);
    ASSERT_FALSE(words.empty()) << c.ticket1;
    for (const std::string& w : c.words) EXPECT_NE(test::findWord(words, w), nullptr) << c.ticket1 << ": " << w;
  }
  // The weigh-in ticket shows no weigh-out weight or money.
  auto in = ticket("2");
  EXPECT_EQ(test::findWord(in, "0.00"), nullptr);
}

TEST_F(StandardSet, EveryWeighingReportAddsUpToTheWeighingsMade) {
  const std::string all = " --from 2000-01-01 --to 2099-12-31";
  // Detail rows of the two completed weighings, by their weigh-out numbers.
  for (const char* code : {"DAILY", "MONTHLY", "CUSTOMER", "PRODUCT"}) {
    auto rows = report(std::string(code) + all);
    ASSERT_GE(rows.size(), 3u) << code;
    int found = 0;
    for (const auto& row : rows) {
      if (hasCell(row, "0000000001")) {
        ++found;
        EXPECT_TRUE(hasCell(row, "9,290")) << code;
      }
      if (hasCell(row, "0000000002")) {
        ++found;
        EXPECT_TRUE(hasCell(row, "14,770")) << code;
      }
    }
    EXPECT_EQ(found, 2) << code;
    for (const auto& row : rows) EXPECT_FALSE(hasCell(row, "12,000")) << code << ": a pending weighing is not reported";
    // The report's total: both weighings' net weight and money.
    ASSERT_EQ(rows.back().at(0), "total") << code;
    EXPECT_TRUE(hasCell(rows.back(), "24,060")) << code;
    EXPECT_TRUE(hasCell(rows.back(), "3,081.60")) << code;
  }
  // The monthly report printed: both weighings and the period's total on the page.
  std::string pdf = out("monthly.pdf");
  ProcessRun printed = admin("report " + site() + " MONTHLY --user BOSS --pdf " + pdf + all, "boss12\n");
  ASSERT_EQ(printed.code, 0) << printed.all();
  auto words = test::pdfWords(pdf);
  for (const char* w : {"0000000001", "0000000002", "9,290", "14,770", "24,060", "3,081.60"})
    EXPECT_NE(test::findWord(words, w), nullptr) << w << "\n" << test::pdfLayoutText(pdf);
  // The summary: one line per product with its totals.
  auto summary = report("SUMMARY" + all);
  ASSERT_EQ(summary.size(), 3u);  // header, P01 (both completed weighings are of P01), the total
  EXPECT_EQ(summary[1].at(0), "subtotal");
  EXPECT_TRUE(hasCell(summary[1], "24,060")) << summary[1].size();
  EXPECT_TRUE(hasCell(summary[1], "3,081.60"));
  EXPECT_EQ(summary[2].at(0), "total");
  EXPECT_TRUE(hasCell(summary[2], "24,060"));
  // The pending vehicle.
  auto pending = report("--pending");
  ASSERT_EQ(pending.size(), 3u);  // header, the truck, the count
  EXPECT_TRUE(hasCell(pending[1], "70-2222"));
  EXPECT_TRUE(hasCell(pending[1], "12,000"));
}

TEST_F(StandardSet, EveryCodeTableReportListsItsTable) {
  struct Case {
    const char* code;
    std::size_t rows;  // header and the closing count included
    std::vector<std::string> cells;
  } cases[] = {
      {"COD01", 3, {"S", "2"}},
      {"COD02", 4, {"C01"}},
      {"COD03", 4, {"P01", "120.00"}},
      {"COD04", 3, {"J01"}},
      {"COD05", 3, {"70-3333", "5,230"}},
      {"COD06", 14, {"DAILY"}},
      {"COD07", 3, {"BOSS"}},
  };
  for (const Case& c : cases) {
    auto rows = report(c.code);
    ASSERT_EQ(rows.size(), c.rows) << c.code;
    // One row holds every cell named (rows in code order).
    bool found = std::any_of(rows.begin(), rows.end(), [&](const std::vector<std::string>& row) {
      return std::all_of(c.cells.begin(), c.cells.end(), [&](const std::string& cell) { return hasCell(row, cell); });
    });
    EXPECT_TRUE(found) << c.code;
  }
}

TEST_F(StandardSet, ALayoutOfTheSiteIsNeverOverwrittenAndAMissingOneIsNamed) {
  test::TempDir tmp;
  fs::path dir = tmp / "site";
  fs::create_directories(dir);
  test::writeFile(dir / "TICKET1.TXT", "FONT1 00100 00100 'our own'\r\n");
  ProcessRun init = admin("init " + dir.string());
  ASSERT_EQ(init.code, 0) << init.all();
  EXPECT_NE(init.out.find("kept ticket1.txt"), std::string::npos) << init.out;
  EXPECT_EQ(test::readFile(dir / "TICKET1.TXT"), "FONT1 00100 00100 'our own'\r\n");
  EXPECT_FALSE(fs::exists(dir / "ticket1.txt") && !fs::equivalent(dir / "ticket1.txt", dir / "TICKET1.TXT"));

  // The pending weighing's ticket without its layout: the message names the file looked for.
  fs::remove(fs::path(site()) / "ticket1.txt");
  ProcessRun r = admin("ticket " + site() + " 2 --user BOSS --pdf " + out("none.pdf"), "boss12\n");
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("ไม่พบรูปแบบบัตรชั่ง S1.txt"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("ticket1.txt"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out("none.pdf")));
}

}  // namespace
}  // namespace kelvo
