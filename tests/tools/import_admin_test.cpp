// kelvo-admin import: a spreadsheet's rows into a code table, all or nothing, run as a
// process on a site made by kelvo-admin init.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "core/cp874.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"
#include "tests/support/process.h"
#include "tests/support/scripted_services.h"
#include "tests/support/temp_dir.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

using AdminRun = test::ProcessRun;

// Runs the program named by KELVO_ADMIN as a child process with `args` as its command line, and
// feeds `input` to its standard input; the tests pass passwords this way, one per line.
AdminRun admin(const std::string& args, const std::string& input = "") {
  return test::runCommandLine(KELVO_ADMIN, args, input);
}

// Splits on '\n' only, so a carriage return stays on its line. A final line end adds no empty
// element, because `at` then reaches the size and the loop stops. For example, "a\nb\n" gives
// {"a","b"}, "a\n\nb" gives {"a","","b"}, and empty text gives an empty vector.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t nl = text.find('\n', at);
    // A last line without a line end runs to the end of the text. Setting `at` past the size ends
    // the loop.
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

// Each test gets its own temporary folder holding a fresh site whose administrator ADMIN has the
// password adm1. No table contents carry over from one test to the next.
class Import : public ::testing::Test {
 protected:
  void SetUp() override {
    site = dir / "site";
    // init reads the administrator's password from standard input. The ASSERT inside SetUp stops
    // the test before any import runs on a site that was not made.
    AdminRun r = admin("init " + site.string() + " --admin ADMIN", "adm1\n");
    ASSERT_EQ(r.code, 0) << r.out;
  }
  // Each call overwrites in.csv in the same folder, which is why the expected warnings name
  // "in.csv line N". The exit code and output are returned for the caller to check.
  AdminRun import(const std::string& table, const std::string& csv) {
    test::writeFile(dir / "in.csv", csv);
    return admin("import " + site.string() + " " + table + " " + (dir / "in.csv").string() + " --user ADMIN", "adm1\n");
  }
  // The rows of `table` in the order of its code index, as kelvo-admin dump prints them.
  std::vector<std::string> dumped(const std::string& table) {
    // --order 1 makes dump print the rows in the order of the table's first index, so the tests
    // can compare rows by position.
    AdminRun r = admin("dump " + site.string() + " " + table + " --order 1");
    EXPECT_EQ(r.code, 0) << r.out;
    std::vector<std::string> all = lines(r.out);
    std::vector<std::string> rows;
    for (const std::string& l : all)
      if (l.rfind("DELETED,", 0) != 0 && l.rfind("kelvo-admin", 0) != 0) rows.push_back(l);
    return rows;
  }
  // Joins the bytes of the table and its index. Comparing this string before and after a run shows
  // that neither the records nor the index changed.
  std::string files(const std::string& table) {
    return test::readFile(site / (table + ".DBF")) + test::readFile(site / (table + ".NTX"));
  }
  test::TempDir dir;
  fs::path site;
};

TEST_F(Import, GoodFileAddsEveryRowWithItsIndex) {
  // A spreadsheet's export: byte order mark, CR LF, fields in another order and any case,
  // a quoted comma and quote, Thai text, a date in each accepted form, a blank line.
  std::string csv =
      "\xEF\xBB\xBF"
      "name,Code,WEIGHT,ldate,DRIVER\r\n"
      "\"Hino 10 wheels, blue\",70-1234,12500,2026-12-01,สมชาย\r\n"
      "\r\n"
      "\"The \"\"big\"\" one\",10-5555,,20261130,\r\n"
      "รถพ่วง,ผษ-99,8000,,\r\n";
  // The table is named in mixed case here and in upper case below; both reach the same TruckDT
  // files.
  AdminRun r = import("TruckDT", csv);
  ASSERT_EQ(r.code, 0) << r.out;
  // The blank line is skipped and the header is not counted, so the file's five lines yield three
  // records.
  EXPECT_NE(r.out.find("3 record(s) added to TruckDT.DBF"), std::string::npos) << r.out;
  std::vector<std::string> rows = dumped("truckdt");
  ASSERT_EQ(rows.size(), 3u);
  // The rows come back in code order: 10-5555, then 70-1234, then the Thai code. An empty WEIGHT
  // prints as 0. Both date forms, 2026-12-01 and 20261130, come back as YYYYMMDD. A blank LDATE
  // stays empty, and doubled quotes are written quoted again.
  EXPECT_EQ(rows[0], ",10-5555,\"The \"\"big\"\" one\",,0,20261130,");
  EXPECT_EQ(rows[1], ",70-1234,\"Hino 10 wheels, blue\",สมชาย,12500,20261201,");
  EXPECT_EQ(rows[2], ",ผษ-99,รถพ่วง,,8000,,");
  // A second file is added to what is there, in index order, and the site stays sound.
  ASSERT_EQ(import("TRUCKDT", "CODE,NAME,DELETED\n50-0001,Old trailer,*\n").code, 0);
  rows = dumped("TruckDT");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1], "*,50-0001,Old trailer,,0,,");
  // check exits 0 when the site passes its checks after both imports.
  AdminRun check = admin("check " + site.string());
  EXPECT_EQ(check.code, 0) << check.out;
}

// One rejected file. `where` and `reason` are substrings the output must contain.
struct BadFile {
  const char* table;
  const char* csv;
  const char* where;   // "line N:"
  const char* reason;  // part of the reason
};

TEST_F(Import, FirstBadRowStopsTheImportAndTheTableIsUntouched) {
  // Seeds Product with P01 and Cartype with IN, so a row can clash with a code already in the
  // table.
  ASSERT_EQ(import("Product", "CODE,NAME\nP01,Sand\n").code, 0);
  ASSERT_EQ(import("Cartype", "CODE,NAME\nIN,Weigh in\n").code, 0);
  const BadFile cases[] = {
      {"Product", "CODE,NAME\nP02,Stone\np03,Gravel\n", "line 3:", "not in upper case"},
      {"Product", "CODE,NAME\nP02,Stone\nP01,Sand again\n", "line 3:", "is in Product already"},
      {"Product", "CODE,NAME\nP02,Stone\nP03,x\nP02,Stone twice\n", "line 4:", "is on line 2 already"},
      {"Product", "CODE,NAME\nP02,Stone\n,No code\n", "line 3:", "CODE is empty"},
      {"Product", "NAME\nStone\n", "line 1:", "no CODE column"},
      {"Product", "CODE,COLOUR\nP02,red\n", "line 1:", "\"COLOUR\" is not a field of Product"},
      {"Product", "CODE,NAME,NAME\nP02,a,b\n", "line 1:", "NAME is named twice"},
      {"Product", "CODE,NAME\nP02,Stone,extra\n", "line 2:", "3 cell(s) where the header names 2"},
      {"Product", "CODE,RATE\nP02,1234567.5\n", "line 2:", "RATE: \"1234567.5\" does not fit in 10"},
      {"Product", "CODE,RATE\nP02,1.2345\n", "line 2:", "more than 3 decimal(s)"},
      {"Product", "CODE,RATE\nP02,12kg\n", "line 2:", "\"12kg\" is not a number"},
      {"Product", "CODE,NAME\nP02,\"Stone\nP03,Sand\n", "line 2:", "quoted cell is not closed"},
      {"Product", "CODE,NAME\nP02,Stone \xF0\x9F\x9A\x9A\n", "line 2:", "NAME: character at byte 7"},
      {"Product", "CODE,NAME\nP02,Stone \xE0\xB8\n", "line 2:", "NAME: character at byte 7"},
      {"Product", "CODE\nP0123456789\n", "line 2:", "longer than 10"},
      {"Cartype", "CODE,QIN,LDATE\nOUT,1,2026-02-30\n", "line 2:", "LDATE: \"2026-02-30\" is not a date"},
      {"Cartype", "CODE,NAME\nOUT,Weigh out\n../X,Escape\n", "line 3:", "names a file"},
      {"Cartype", "CODE,NAME\nA.B,Dotted\n", "line 2:", "names a file"},
  };
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.csv);
    std::string before = files(c.table);
    AdminRun r = import(c.table, c.csv);
    // Exit code 1 means the data was refused. A table refused outright exits 2 in the next test.
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find(c.where), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("nothing was imported"), std::string::npos) << r.out;
    EXPECT_EQ(files(c.table), before);
  }
  // After every refused file, Product still holds only its seed row, with each number printed to
  // three decimals.
  EXPECT_EQ(dumped("Product"), std::vector<std::string>{",P01,Sand,0.000,0.000,0.000,0.000,0.000,"});
}

TEST_F(Import, RefusesTheUserTableOtherTablesAndATableInUse) {
  std::string before = files("Userlist");
  AdminRun users = import("Userlist", "CODE,NAME\nBOSS,Boss\n");
  // Exit code 2 marks a table the command will not take, whatever the file holds.
  EXPECT_EQ(users.code, 2) << users.out;
  EXPECT_NE(users.out.find("the user table cannot be imported"), std::string::npos) << users.out;
  EXPECT_EQ(files("Userlist"), before);
  AdminRun weighings = import("WData", "STAT,TRUCK\n1,X\n");
  EXPECT_EQ(weighings.code, 2) << weighings.out;
  EXPECT_NE(weighings.out.find("is not a code table"), std::string::npos) << weighings.out;
  // Leaving out the file is a usage error (2), while naming a file that does not exist fails with
  // 1.
  EXPECT_EQ(admin("import " + site.string() + " Company --user ADMIN", "adm1\n").code, 2);
  EXPECT_EQ(admin("import " + site.string() + " Company " + (dir / "missing.csv").string() + " --user ADMIN", "adm1\n").code, 1);

  // A workstation has the table open (a real lock held by this process).
  test::TestWorkstation ws;
  installExpressions(ws.rt);
  registerStorageFunctions(ws.rt);
  // This process opens Company as a workstation would, so the child process meets a real lock held
  // by another process.
  ASSERT_TRUE(NET_USE(ws.rt, site.string() + "/Company", false, 1));
  before = files("Company");
  AdminRun busy = import("Company", "CODE,NAME\nC1,Customer\n");
  EXPECT_EQ(busy.code, 1) << busy.out;
  EXPECT_NE(busy.out.find("in use by a workstation"), std::string::npos) << busy.out;
  // Closing releases the lock. The same file then imports, which shows the refusal came from the
  // lock alone.
  workAreas(ws.rt).closeAll();
  EXPECT_EQ(files("Company"), before);
  EXPECT_EQ(import("Company", "CODE,NAME\nC1,Customer\n").code, 0);
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

// A weighing type or product that would price every weighing at 0.00 is imported, with a
// warning that names its line; a sound row says nothing.
TEST_F(Import, WarnsAboutPricesThatGiveNoAmountAndStillImports) {
  struct Case {
    const char* table;
    const char* csv;
    std::vector<std::string> warnings;  // each found on its own line of standard error
  } cases[] = {
      {"Cartype", "CODE,NAME,FACTOR\nS,sell,2\nB,blank,\nX,odd,7\nT,free,0\n",
       {"in.csv line 3: weighing type B: FACTOR is blank, not a price basis 0-4",
        "in.csv line 4: weighing type X: FACTOR is \"7\", not a price basis 0-4"}},
      {"Product", "CODE,NAME,RATE,PRICE_K,PRICE_T,PRICE_Q,PRICE_C\nP1,ok,1600,0.35,350,560,4500\nP2,none,1000,,,,\n"
                  "P3,unit,0,,,560,\n",
       {"in.csv line 3: product P2: PRICE_K, PRICE_T, PRICE_Q and PRICE_C are all 0",
        "in.csv line 4: product P3: RATE is 0"}},
  };
  for (const Case& c : cases) {
    AdminRun r = import(c.table, c.csv);
    ASSERT_EQ(r.code, 0) << r.out;
    // A row that draws a warning is still stored: Cartype gets all four rows and Product all
    // three, since this test's site starts empty.
    EXPECT_EQ(dumped(c.table).size(), 4u - (std::string(c.table) == "Product" ? 1u : 0u)) << r.out;
    std::size_t warned = 0;
    // Counting every "warning:" line proves that the sound rows (S, T, P1) say nothing beyond the
    // listed warnings.
    for (const std::string& l : lines(r.out))
      if (l.find("warning:") != std::string::npos) ++warned;
    EXPECT_EQ(warned, c.warnings.size()) << r.out;
    for (const std::string& w : c.warnings) EXPECT_NE(r.out.find(w), std::string::npos) << w << "\n" << r.out;
  }
}

}  // namespace
}  // namespace kelvo
