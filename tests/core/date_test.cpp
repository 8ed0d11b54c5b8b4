/*
 * Checks Date's two text forms: the dd/mm/yyyy display form that parseDisplay reads and the
 * eight-character dtos form. It also checks the empty date, which has year 0, shows as blanks in
 * both forms and sorts before any real date. The parameterised suite takes a display string and
 * the expected year, month and day, where year 0 means the parse must give the empty date.
 */
#include "core/date.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

struct ParseCase {
  const char* text;
  int y, m, d;  // 0 = empty date
};

class DateParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(DateParse, DisplayFormReadsAsExpected) {
  const ParseCase& c = GetParam();
  Date got = Date::parseDisplay(c.text);
  if (c.y == 0) {
    EXPECT_TRUE(got.empty()) << c.text;
  } else {
    ASSERT_FALSE(got.empty()) << c.text;
    EXPECT_EQ(got.year(), c.y);
    EXPECT_EQ(got.month(), c.m);
    EXPECT_EQ(got.day(), c.d);
  }
}

// Two-digit years pivot at 80: "79" reads as 2079 and "80" as 1980. Single-digit fields,
// non-digits, day 32 and 29 February in a non-leap year all give the empty date, not an error.
INSTANTIATE_TEST_SUITE_P(Cases, DateParse,
                         ::testing::Values(ParseCase{"01/02/79", 2079, 2, 1}, ParseCase{"01/02/80", 1980, 2, 1},
                                           ParseCase{"31/12/99", 1999, 12, 31}, ParseCase{"05/01/2013", 2013, 1, 5},
                                           ParseCase{"29/02/2024", 2024, 2, 29}, ParseCase{"29/02/2023", 0, 0, 0},
                                           ParseCase{"  /  /    ", 0, 0, 0}, ParseCase{"", 0, 0, 0},
                                           ParseCase{"1/2/2013", 0, 0, 0}, ParseCase{"ab/cd/efgh", 0, 0, 0},
                                           ParseCase{"32/01/2013", 0, 0, 0}));

TEST(Date, EmptyDateIsBlankAndSortsFirst) {
  Date empty;
  Date real = *Date::fromYmd(1900, 1, 1);
  EXPECT_EQ(empty.dtos(), "        ");
  EXPECT_EQ(empty.display(), "          ");
  EXPECT_LT(empty, real);
  EXPECT_LT(empty.dtos(), real.dtos());
  EXPECT_EQ(empty.year(), 0);
}

TEST(Date, FormsRoundTrip) {
  Date d = *Date::fromYmd(2026, 12, 16);
  EXPECT_EQ(d.display(), "16/12/2026");
  EXPECT_EQ(d.dtos(), "20261216");
  EXPECT_EQ(Date::parseDtos("20261216"), d);
  EXPECT_TRUE(Date::parseDtos("        ").empty());
  // 16 + 16 = 32 passes the end of December, so the date rolls into the next year: 01/01/2027.
  EXPECT_EQ(d.plusDays(16).display(), "01/01/2027");
  EXPECT_EQ(d.dayOfWeek(), 4);  // a Wednesday
}

}  // namespace
}  // namespace kelvo
