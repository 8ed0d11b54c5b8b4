// The function library: text, numbers, dates, conversions, EVAL.
#include <gtest/gtest.h>

#include "tests/storage/expr/expr_fixture.h"

namespace kelvo::test {
namespace {

// expr is evaluated through text(), so a result that is not text fails the case.
struct Case {
  const char* expr;
  const char* expected;  // compared with the text result
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.expr; }

class TextFunctions : public ExprTest, public ::testing::WithParamInterface<Case> {};

TEST_P(TextFunctions, Evaluate) { EXPECT_EQ(text(GetParam().expr), GetParam().expected) << GetParam().expr; }

// SUBSTR treats start 0 like 1, counts a negative start from the end (-2 gives "EF"), and gives
// empty text past the end. CHR(322) is expected as "B", i.e. 322 - 256 = 66. AT with an empty
// needle gives 0. The TIME and SECONDS rows depend on the workstation clock: 8 hours is 28800
// seconds, shown with 2 decimals.
INSTANTIATE_TEST_SUITE_P(
    Library, TextFunctions,
    ::testing::Values(
        Case{"ALLTRIM('  a b  ')", "a b"}, Case{"LTRIM('  a ')", "a "}, Case{"RTRIM('  a ')", "  a"},
        Case{"TRIM('a  ')", "a"}, Case{"SUBSTR('ABCDEF', 2, 3)", "BCD"}, Case{"SUBSTR('ABCDEF', 4)", "DEF"},
        Case{"SUBSTR('ABCDEF', 7)", ""}, Case{"SUBSTR('ABCDEF', 0, 2)", "AB"}, Case{"SUBSTR('ABCDEF', -2)", "EF"},
        Case{"SUBSTR('ABC', 2, 0)", ""}, Case{"SUBSTR('ABC', 2, 99)", "BC"}, Case{"LEFT('ABC', 2)", "AB"},
        Case{"LEFT('ABC', 9)", "ABC"}, Case{"LEFT('ABC', -1)", ""}, Case{"RIGHT('ABC', 2)", "BC"},
        Case{"RIGHT('ABC', 5)", "ABC"}, Case{"SPACE(3)", "   "}, Case{"SPACE(-3)", ""},
        Case{"REPLICATE('ab', 3)", "ababab"}, Case{"REPLICATE('ab', 0)", ""}, Case{"UPPER('abc1x')", "ABC1X"},
        Case{"LOWER('AbC')", "abc"}, Case{"STR(AT('CD', 'ABCDCD'))", "         3"}, Case{"STR(AT('X', 'ABC'))", "         0"},
        Case{"STR(AT('', 'ABC'))", "         0"}, Case{"CHR(65) + CHR(322)", "AB"}, Case{"STR(ASC('A'))", "        65"},
        Case{"STR(ASC(''))", "         0"}, Case{"STRTRAN('a,b,c', ',', '; ')", "a; b; c"},
        Case{"STR(MAX(3, 7)) + STR(MIN(3, 7))", "         7         3"},
        Case{"DTOC(MAX(CTOD('01/01/2020'), CTOD('02/01/2020')))", "02/01/2020"},
        Case{"STR(DAY(CTOD('05/01/2013'))) + STR(MONTH(CTOD('05/01/2013'))) + STR(YEAR(CTOD('05/01/2013')))",
             "         5         1      2013"},
        Case{"STR(YEAR(CTOD('')))", "         0"}, Case{"DTOC(DATE())", "16/12/2026"}, Case{"TIME()", "08:00:00"},
        Case{"STR(SECONDS())", "     28800.00"}, Case{"STR(DOW(CTOD('05/01/2013')))", "         7"}));

// NIL, .F., blank text, zero and the empty date all count as empty. A code block never does.
TEST_F(ExprTest, EmptyIsTrueForEveryEmptyValue) {
  for (const char* e : {"EMPTY('   ')", "EMPTY('')", "EMPTY(0)", "EMPTY(CTOD(''))", "EMPTY(.F.)", "EMPTY(NIL)"})
    EXPECT_TRUE(eval(e).asLogical()) << e;
  for (const char* e : {"EMPTY(' x ')", "EMPTY(0.01)", "EMPTY(DATE())", "EMPTY(.T.)", "EMPTY({|| 1})"})
    EXPECT_FALSE(eval(e).asLogical()) << e;
}

// The decimals of the result come from the digits after the point in the text, so "-12.50" yields
// 2 even though the value is -12.5.
TEST_F(ExprTest, ValReadsTheLeadingNumberWithItsDecimals) {
  Value v = eval("VAL('  -12.50 kg')");
  ASSERT_TRUE(v.isNumber());
  EXPECT_DOUBLE_EQ(v.num(), -12.5);
  EXPECT_EQ(v.asNumber().decimals, 2);
  EXPECT_EQ(eval("VAL('')").num(), 0);
}

TEST_F(ExprTest, TheExTicketDefaultEvaluatesToItsFileName) {
  EXPECT_EQ(text("Alltrim('TICKET3.TXT')"), "TICKET3.TXT");
}

// The name is registered in mixed case and called in lower and upper case. It is added after
// installExpressions, and it still combines with built-ins: 2 + 1 = 3.
TEST_F(ExprTest, FunctionNamesAreCaseInsensitiveAndLaterRegistrationsAreCallable) {
  rt().functions().add("Twice", [](Runtime&, std::span<const Value> a) { return Value::number(a[0].num() * 2); });
  EXPECT_EQ(eval("twice(21)").num(), 42);
  EXPECT_TRUE(eval("TWICE(1) + LEN(substr('ab', 2)) = 3").asLogical());
}

}  // namespace
}  // namespace kelvo::test
