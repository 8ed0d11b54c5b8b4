/*
 * Checks Value's type queries and its text helpers. formatNumber right-aligns a rounded number in
 * a fixed width, filling the width with stars when it does not fit. typeLetter and isEmpty are
 * checked for every kind of value. valueText gives the short form used in error reports, and
 * plainNumber writes numbers without exponents.
 */
#include "core/value.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

struct FormatCase {
  double value;
  int width, decimals;
  const char* expected;
};

class FormatNumber : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatNumber, RightAlignedRoundedOrStars) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(formatNumber(c.value, c.width, c.decimals), c.expected) << c.value;
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatNumber,
                         ::testing::Values(FormatCase{7, 10, 0, "         7"}, FormatCase{1.005, 6, 2, "  1.01"},
                                           FormatCase{0.125, 5, 2, " 0.13"}, FormatCase{-2.5, 4, 0, "  -3"},
                                           FormatCase{123456, 5, 0, "*****"}, FormatCase{-0.001, 5, 2, " 0.00"},
                                           FormatCase{14520, 6, 0, " 14520"}, FormatCase{1e300, 8, 2, "********"}));

TEST(Value, TypeLettersAndEmptiness) {
  // Blank text, zero, the empty date, false, an empty array and the undefined Value all count as
  // empty.
  struct Case {
    Value v;
    char letter;
    bool empty;
  } cases[] = {
      {Value(), 'U', true},
      {Value::text("   "), 'C', true},
      {Value::text(" x "), 'C', false},
      {Value::number(0), 'N', true},
      {Value::number(-1), 'N', false},
      {Value::date(Date{}), 'D', true},
      {Value::date(*Date::fromYmd(2013, 1, 5)), 'D', false},
      {Value::logical(false), 'L', true},
      {Value::array({}), 'A', true},
      {Value::array({Value::number(1)}), 'A', false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.v.typeLetter(), c.letter);
    EXPECT_EQ(c.v.isEmpty(), c.empty) << c.letter;
  }
}

TEST(Value, ValueTextForTheErrorReport) {
  // A number keeps the decimals it was made with, but valueText does not pad to its width: 12.5
  // made with width 10 and 2 decimals prints "12.50".
  EXPECT_EQ(valueText(Value::number(12.5, 10, 2)), "12.50");
  EXPECT_EQ(valueText(Value::number(-3)), "-3");
  EXPECT_EQ(valueText(Value::logical(true)), ".T.");
  EXPECT_EQ(valueText(Value::date(*Date::fromYmd(2013, 1, 5))), "05/01/2013");
  EXPECT_EQ(valueText(Value()), "");
  EXPECT_EQ(valueText(Value::array({Value::number(1)})), "{ ... }");
}

TEST(Value, PlainNumberNeverUsesExponents) {
  EXPECT_EQ(plainNumber(7.0), "7");
  EXPECT_EQ(plainNumber(2.5), "2.5");
  EXPECT_EQ(plainNumber(1e15), "1000000000000000");
}

}  // namespace
}  // namespace kelvo
