// Wrong expressions and hostile input: each raises a run-time error that names the
// expression and what is wrong, none can be retried or defaulted, and none crashes.
#include <gtest/gtest.h>

#include "core/cp874.h"
#include "storage/expr/limits.h"
#include "tests/storage/expr/expr_fixture.h"

namespace kelvo::test {
namespace {

// The expected description is compared whole, so any change to its wording fails the case.
struct ErrorCase {
  const char* expr;
  int genCode;
  const char* subsystem;
  const char* description;  // the whole description
};
// Makes gtest show a failing case by its expression.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.expr; }

class Errors : public ExprTest, public ::testing::WithParamInterface<ErrorCase> {};

// error() gives an optional that holds the raised error's description, and holds nothing when the
// expression evaluates without error.
TEST_P(Errors, NameTheExpressionAndWhatIsWrong) {
  const auto& c = GetParam();
  auto e = error(c.expr);
  ASSERT_TRUE(e.has_value()) << c.expr;
  EXPECT_EQ(e->genCode, c.genCode);
  EXPECT_EQ(e->subsystem, c.subsystem);
  EXPECT_EQ(e->description, c.description);
  EXPECT_FALSE(e->canRetry);
  EXPECT_FALSE(e->canDefault);
}

// Positions count from 1. For an unbalanced or unterminated opening, the position is that of the
// opening character. In "1 + * 2" the unexpected '*' is the fifth character. In "IIF(.T.,
// 1)+IIF(.T.)" position 13 is the second IIF.
INSTANTIATE_TEST_SUITE_P(
    Messages, Errors,
    ::testing::Values(
        ErrorCase{"1 + * 2", gencode::kSyntax, "EXPR", "Syntax error at position 5 of expression \"1 + * 2\": unexpected *"},
        ErrorCase{"'abc", gencode::kSyntax, "EXPR", "Syntax error at position 1 of expression \"'abc\": unterminated string"},
        ErrorCase{"[abc", gencode::kSyntax, "EXPR", "Syntax error at position 1 of expression \"[abc\": unterminated string"},
        ErrorCase{"(1 + 2", gencode::kSyntax, "EXPR",
                  "Syntax error at position 1 of expression \"(1 + 2\": unbalanced '(': missing ')'"},
        ErrorCase{"1 + 2)", gencode::kSyntax, "EXPR", "Syntax error at position 6 of expression \"1 + 2)\": unbalanced ')'"},
        ErrorCase{"SUBSTR('a', 1", gencode::kSyntax, "EXPR",
                  "Syntax error at position 1 of expression \"SUBSTR('a', 1\": unbalanced '(' of SUBSTR: missing ')'"},
        ErrorCase{"1 2", gencode::kSyntax, "EXPR", "Syntax error at position 3 of expression \"1 2\": unexpected number"},
        ErrorCase{"a := 1", gencode::kSyntax, "EXPR", "Syntax error at position 3 of expression \"a := 1\": unexpected ':'"},
        ErrorCase{"1 .x. 2", gencode::kSyntax, "EXPR", "Syntax error at position 3 of expression \"1 .x. 2\": unexpected '.'"},
        ErrorCase{"   ", gencode::kSyntax, "EXPR", "Syntax error at position 1 of expression \"   \": empty expression"},
        ErrorCase{"IIF(.T., 1)+IIF(.T.)", gencode::kSyntax, "EXPR",
                  "Syntax error at position 13 of expression \"IIF(.T., 1)+IIF(.T.)\": IIF needs a condition and two values"},
        ErrorCase{"NOSUCH + 1", gencode::kNoVar, "BASE", "Undefined variable or field NOSUCH in expression \"NOSUCH + 1\""},
        ErrorCase{"M->nosuch", gencode::kNoVar, "BASE", "Undefined variable NOSUCH in expression \"M->nosuch\""},
        ErrorCase{"WDATA->TRUCK", gencode::kNoVar, "BASE", "Alias WDATA is not open in expression \"WDATA->TRUCK\""},
        ErrorCase{"nofunc(1)", gencode::kNoFunc, "BASE", "Undefined function NOFUNC in expression \"nofunc(1)\""},
        ErrorCase{"1 + 'a'", gencode::kArgument, "BASE",
                  "Argument error: +: wrong type of argument in expression \"1 + 'a'\""},
        ErrorCase{"'a' * 2", gencode::kArgument, "BASE",
                  "Argument error: *: wrong type of argument in expression \"'a' * 2\""},
        ErrorCase{"DATE() + DATE()", gencode::kArgument, "BASE",
                  "Argument error: +: wrong type of argument in expression \"DATE() + DATE()\""},
        ErrorCase{"1 < 'a'", gencode::kArgument, "BASE",
                  "Argument error: <: wrong type of argument in expression \"1 < 'a'\""},
        ErrorCase{"1 $ 'a'", gencode::kArgument, "BASE",
                  "Argument error: $: wrong type of argument in expression \"1 $ 'a'\""},
        ErrorCase{"-'a'", gencode::kArgument, "BASE", "Argument error: -: wrong type of argument in expression \"-'a'\""},
        ErrorCase{"1 .AND. .T.", gencode::kArgument, "BASE",
                  "Argument error: .AND.: logical value expected in expression \"1 .AND. .T.\""},
        ErrorCase{"IIF('x', 1, 2)", gencode::kArgument, "BASE",
                  "Argument error: IIF: logical value expected in expression \"IIF('x', 1, 2)\""},
        ErrorCase{"SUBSTR(1, 2)", gencode::kArgument, "BASE",
                  "Argument error: SUBSTR: wrong type of argument in expression \"SUBSTR(1, 2)\""},
        ErrorCase{"EVAL(1)", gencode::kArgument, "BASE",
                  "Argument error: EVAL: code block expected in expression \"EVAL(1)\""},
        ErrorCase{"SPACE(100000)", gencode::kBound, "BASE",
                  "Bound error: SPACE: text longer than 65535 characters in expression \"SPACE(100000)\""},
        ErrorCase{"REPLICATE('ab', 1000000000000)", gencode::kBound, "BASE",
                  "Bound error: REPLICATE: text longer than 65535 characters in expression "
                  "\"REPLICATE('ab', 1000000000000)\""},
        ErrorCase{"DATE() + 100000000", gencode::kBound, "BASE",
                  "Bound error: +: date out of range in expression \"DATE() + 100000000\""}));

TEST_F(ExprTest, UnknownFieldOfAnOpenAliasIsNamed) {
  // Opens the alias WDATA with a single field, TRUCK, so the lookup finds the alias but not the
  // field. The name is reported upper-cased.
  tables.open("WDATA").fields.push_back({"TRUCK", Value::text("x")});
  auto e = error("wdata->nosuch");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->description, "Field NOSUCH does not exist in WDATA in expression \"wdata->nosuch\"");
  EXPECT_EQ(e->genCode, gencode::kNoVar);
}

TEST_F(ExprTest, ArgumentErrorsCarryTheOperands) {
  auto e = error("1 + 'a'");
  // args holds the operands in order, left then right, and operation holds the operator text.
  ASSERT_TRUE(e && e->args);
  ASSERT_EQ(e->args->size(), 2u);
  EXPECT_EQ((*e->args)[0], Value::number(1));
  EXPECT_EQ((*e->args)[1], Value::text("a"));
  EXPECT_EQ(e->operation, "+");
}

TEST_F(ExprTest, ErrorsInsideABlockNameTheBlocksText) {
  auto e = error("EVAL({|x| x + 1}, 'a')");
  ASSERT_TRUE(e);
  // The message quotes the whole expression being evaluated, not the inner text of the block.
  EXPECT_EQ(e->description, "Argument error: +: wrong type of argument in expression \"EVAL({|x| x + 1}, 'a')\"");
}

TEST_F(ExprTest, DeepNestingIsASyntaxErrorNotACrash) {
  // Each opening token, repeated 100000 times, must give a syntax error rather than exhausting the
  // stack. This covers parentheses, both unary operators, block headers and function calls.
  for (std::string open : {"(", "-", "!", "{||", "LEN("}) {
    std::string s;
    for (int i = 0; i < 100000; ++i) s += open;
    s += "1";
    auto e = error(s);
    ASSERT_TRUE(e) << open;
    EXPECT_EQ(e->genCode, gencode::kSyntax) << open;
  }
  std::string chain = "1";
  // 2000 chained comparisons are reported as nested too deeply, while the 3000 additions below
  // evaluate to 3000.
  for (int i = 0; i < 2000; ++i) chain += "<1";
  auto e = error(chain);
  ASSERT_TRUE(e);
  EXPECT_NE(e->description.find("nested too deeply"), std::string::npos);
  // A long flat chain is no nesting at all.
  std::string sum = "0";
  for (int i = 0; i < 3000; ++i) sum += "+1";
  EXPECT_EQ(eval(sum).num(), 3000);
}

TEST_F(ExprTest, AbsurdInputGivesErrorsOrDefinedValues) {
  std::string longText(expr::kMaxSourceLength + 1, '1');
  auto e = error(longText);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->genCode, gencode::kSyntax);
  // The message for over-long source stays under 1000 characters.
  EXPECT_LT(e->description.size(), 1000u);

  // 400 nines cannot be read as a number and raise "number out of range".
  std::string huge(400, '9');
  e = error(huge);
  ASSERT_TRUE(e);
  EXPECT_NE(e->description.find("number out of range"), std::string::npos);

  e = error("1e300 * 1");
  ASSERT_TRUE(e);  // no exponents in this language
  e = error("999999999999999999999999999999 ** 999");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->genCode, gencode::kBound);

  // A block that evaluates itself stops at the nesting limit.
  rt().vars().setPublic("B", eval("{|b| EVAL(b, b)}"));
  // The block evaluates itself without end until the nesting limit raises a bound error. The next
  // evaluation still succeeds.
  e = error("EVAL(B, B)");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->genCode, gencode::kBound);
  EXPECT_EQ(eval("1").num(), 1);  // and the workstation goes on

  // A block that evaluates itself twice at every level stops on the count of evaluations.
  // 2^40 evaluations, none deeper than 41 levels.
  rt().vars().setPublic("B2", eval("{|b, n| IIF(n > 0, EVAL(b, b, n - 1) + EVAL(b, b, n - 1), 1)}"));
  // Each level makes two calls, so n levels give 2^n evaluations: n = 4 gives 16. With n = 40, the
  // depth stays at 41 but the count of evaluations hits its limit.
  EXPECT_EQ(eval("EVAL(B2, B2, 4)").num(), 16);
  e = error("EVAL(B2, B2, 40)");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->genCode, gencode::kBound);
  EXPECT_NE(e->description.find("code block evaluations"), std::string::npos);
  EXPECT_EQ(eval("EVAL({|x| x * 2}, 21)").num(), 42);
}

TEST_F(ExprTest, BytesOutsideCodePage874StayBytesInsideQuotesAndAreSyntaxErrorsOutside) {
  // Bytes inside quotes are kept exactly as written.
  std::string bytes = "'\xDB\xFF\x01'";
  Value v = eval(bytes);
  ASSERT_TRUE(v.isText());
  EXPECT_EQ(v.asText(), "\xDB\xFF\x01");
  auto e = error("1 + \xFF");
  ASSERT_TRUE(e);
  // Outside quotes, the byte at position 5 is a syntax error that names the byte in hex.
  EXPECT_EQ(e->description, "Syntax error at position 5 of expression \"1 + \xFF\": unexpected byte 0xFF");
  std::string withNul("'a\0b'", 5);
  // A NUL inside quotes is kept, giving text of length 3.
  EXPECT_EQ(eval(withNul).asText(), std::string("a\0b", 3));
  EXPECT_EQ(text(tis("'ก' + 'ข'")), tis("กข"));
}

}  // namespace
}  // namespace kelvo::test
