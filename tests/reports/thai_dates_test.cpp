// MONTHNAME and BCYEAR as report titles use them.
#include <gtest/gtest.h>

#include "core/cp874.h"
#include "reports/report_functions.h"
#include "storage/expr/expressions.h"
#include "tests/support/scripted_services.h"

namespace kelvo::test {
namespace {

// Installs only the expression engine and the report functions, since these tests need no tables.
class ReportFunctions : public ::testing::Test {
 protected:
  ReportFunctions() {
    installExpressions(ws.rt);
    reports::registerReportFunctions(ws.rt);
  }
  // Evaluates an expression and converts its text to UTF-8. A non-text result fails the test and
  // yields an empty string.
  std::string utf8(std::string_view e) {
    Value v = ws.rt.eval(e);
    EXPECT_TRUE(v.isText());
    return v.isText() ? toUtf8(v.asText()) : std::string();
  }
  TestWorkstation ws;
};

TEST_F(ReportFunctions, MonthNamesWithoutBlanks) {
  const char* names[] = {"มกราคม", "กุมภาพันธ์", "มีนาคม", "เมษายน", "พฤษภาคม", "มิถุนายน",
                         "กรกฎาคม", "สิงหาคม", "กันยายน", "ตุลาคม", "พฤศจิกายน", "ธันวาคม"};
  // Each month is checked in turn, and the month number goes into any failure message.
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(utf8("MONTHNAME(" + std::to_string(m) + ")"), names[m - 1]) << m;
  // Month numbers outside 1..12 give an empty string, while a text argument raises RuntimeError.
  EXPECT_EQ(utf8("MONTHNAME(0)"), "");
  EXPECT_EQ(utf8("MONTHNAME(13)"), "");
  // CTOD reads '05/01/2013' day first, so this is the 5th of January.
  EXPECT_EQ(utf8("MONTHNAME(MONTH(CTOD('05/01/2013')))"), "มกราคม");
  EXPECT_THROW(ws.rt.eval("MONTHNAME('1')"), RuntimeError);
}

TEST_F(ReportFunctions, BcYearWritesTheDateWithTheBuddhistEraYear) {
  // The year is Gregorian plus 543: 2013 gives 2556 and 1999 gives 2542. An empty date gives an
  // empty string, and a number raises RuntimeError.
  EXPECT_EQ(utf8("BCYEAR(CTOD('05/01/2013'))"), "วันที่  05  มกราคม  พ.ศ.2556");
  EXPECT_EQ(utf8("BCYEAR(CTOD('31/12/1999'))"), "วันที่  31  ธันวาคม  พ.ศ.2542");
  EXPECT_EQ(utf8("BCYEAR(CTOD(''))"), "");
  EXPECT_THROW(ws.rt.eval("BCYEAR(1)"), RuntimeError);
}

}  // namespace
}  // namespace kelvo::test
