// Array subscripts: "[" after a name, a "]" or a ")" reads an element; anywhere else it
// still opens a text. Assignment by name reaches an element too (the accumulators and the
// name list of the report line programs live in arrays).
#include <gtest/gtest.h>

#include "tests/storage/expr/expr_fixture.h"

namespace kelvo::test {
namespace {

// Publics shared by every subscript case: CSUM holds 10 to 50, CDNAME ends in a NIL element, AGRID
// is 2 by 2, and NI = 3 serves as an index.
class Subscripts : public ExprTest {
 protected:
  Subscripts() {
    Array sums;
    for (int i = 1; i <= 5; ++i) sums.push_back(Value::number(i * 10));
    rt().vars().setPublic("CSUM", Value::array(sums));
    rt().vars().setPublic("CDNAME", Value::array({Value::text("North"), Value::text("South"), Value()}));
    Array row1{Value::number(1), Value::number(2)};
    Array row2{Value::number(3), Value::number(4)};
    rt().vars().setPublic("AGRID", Value::array({Value::array(row1), Value::array(row2)}));
    rt().vars().setPublic("NI", Value::number(3));
  }
};

struct ReadCase {
  const char* expr;
  const char* expected;  // the value as STR/text shows it
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.expr; }

class SubscriptReads : public Subscripts, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SubscriptReads, ReadTheElement) { EXPECT_EQ(text(GetParam().expr), GetParam().expected) << GetParam().expr; }

// A space between the name and "[" still reads an element. AGRID[2][1] and AGRID[2, 2] index the
// same way. A fractional index is truncated: CSUM[2.9] reads element 2, i.e. 20. CSUM[CSUM[1] /
// 10] is 10 / 10 = 1, which gives 10. Without a name before it, as in "[CSUM 1]" or after "+", "["
// opens a text.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubscriptReads,
    ::testing::Values(
        ReadCase{"STR(CSUM[1])", "        10"}, ReadCase{"STR(CSUM[NI])", "        30"},
        ReadCase{"STR(csum[NI + 2])", "        50"}, ReadCase{"STR(CSUM [ 2 ])", "        20"},
        ReadCase{"STR(CSUM[1] + CSUM[2] * 2)", "        50"}, ReadCase{"CDNAME[2]", "South"},
        ReadCase{"CDNAME[1] + [ and ] + CDNAME[2]", "North and South"},
        ReadCase{"VALTYPE(CDNAME[3])", "U"}, ReadCase{"STR(AGRID[2][1])", "         3"},
        ReadCase{"STR(AGRID[2, 2])", "         4"}, ReadCase{"STR(M->CSUM[4])", "        40"},
        ReadCase{"STR((CSUM)[5])", "        50"}, ReadCase{"STR(CSUM[CSUM[1] / 10])", "        10"},
        ReadCase{"STR(CSUM[2.9])", "        20"},
        // Elsewhere "[" still opens a text.
        ReadCase{"[CSUM 1] + 'x'", "CSUM 1x"}, ReadCase{"IIF(.T., [a], [b])", "a"}, ReadCase{"'x' + [y]", "xy"},
        ReadCase{"STR(LEN(CSUM))", "         5"}));

struct ErrorCase {
  const char* expr;
  int genCode;
  const char* description;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.expr; }

class SubscriptErrors : public Subscripts, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(SubscriptErrors, NameWhatIsWrong) {
  // error() gives nullopt when the text evaluates, so the ASSERT keeps e from being read empty.
  auto e = error(GetParam().expr);
  ASSERT_TRUE(e.has_value()) << GetParam().expr;
  EXPECT_EQ(e->genCode, GetParam().genCode);
  EXPECT_EQ(e->description, GetParam().description);
}

// Syntax positions are 1-based: in "CSUM[1" the '[' is the 5th character, and in "CSUM[]" the
// empty ']' is the 6th. Bound errors name the index and the valid range 1..5. Subscripting a
// number, or indexing with text, is an argument error. An undefined name is reported before its
// subscript is examined.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubscriptErrors,
    ::testing::Values(
        ErrorCase{"CSUM[0]", gencode::kBound,
                  "Bound error: array access: index 0 outside 1..5 in expression \"CSUM[0]\""},
        ErrorCase{"CSUM[6]", gencode::kBound,
                  "Bound error: array access: index 6 outside 1..5 in expression \"CSUM[6]\""},
        ErrorCase{"CSUM[-1]", gencode::kBound,
                  "Bound error: array access: index -1 outside 1..5 in expression \"CSUM[-1]\""},
        ErrorCase{"NI[1]", gencode::kArgument,
                  "Argument error: array access: wrong type of argument in expression \"NI[1]\""},
        ErrorCase{"CSUM['1']", gencode::kArgument,
                  "Argument error: array access: wrong type of argument in expression \"CSUM['1']\""},
        ErrorCase{"CSUM[1", gencode::kSyntax,
                  "Syntax error at position 5 of expression \"CSUM[1\": unbalanced '[': missing ']'"},
        ErrorCase{"CSUM[]", gencode::kSyntax, "Syntax error at position 6 of expression \"CSUM[]\": empty subscript"},
        ErrorCase{"CSUM[1]]", gencode::kSyntax,
                  "Syntax error at position 8 of expression \"CSUM[1]]\": unbalanced ']'"},
        ErrorCase{"NOSUCH[1]", gencode::kNoVar,
                  "Undefined variable or field NOSUCH in expression \"NOSUCH[1]\""}));

// The index may be an expression (NI gives 3), surrounding spaces are trimmed, and the comma form
// reaches nested arrays. An element may change type, as AGRID[1, 2] goes from a number to text.
TEST_F(Subscripts, AssignmentByNameWritesTheElementOfTheVariable) {
  assignByName(rt(), "CSUM[2]", Value::number(7));
  assignByName(rt(), " CSUM[NI] ", Value::number(8));
  assignByName(rt(), "CDNAME[1]", Value::text("East"));
  assignByName(rt(), "AGRID[1, 2]", Value::text("x"));
  EXPECT_EQ(text("STR(CSUM[1]) + STR(CSUM[2]) + STR(CSUM[3])"), "        10         7         8");
  EXPECT_EQ(text("CDNAME[1]"), "East");
  EXPECT_EQ(text("AGRID[1][2]"), "x");
  // The variable itself was written, not a copy of it.
  const Value& sums = rt().vars().get("CSUM");
  // asArray() is 0-based here, so [1] is CSUM[2].
  EXPECT_EQ(sums.asArray()[1].num(), 7);
}

// Each rejected target throws: an index past the end, a number that is not an array, an expression
// that is not a plain element, and an unclosed subscript.
TEST_F(Subscripts, AssignmentOutsideTheArrayOrToNoElementIsAnError) {
  EXPECT_THROW(assignByName(rt(), "CSUM[6]", Value::number(1)), RuntimeError);
  EXPECT_THROW(assignByName(rt(), "NI[1]", Value::number(1)), RuntimeError);
  EXPECT_THROW(assignByName(rt(), "CSUM[1] + 1", Value::number(1)), RuntimeError);
  EXPECT_THROW(assignByName(rt(), "CSUM[", Value::number(1)), RuntimeError);
  // Element 1, which "CSUM[1] + 1" names, keeps its 10 after the failed assignment.
  EXPECT_EQ(rt().vars().get("CSUM").asArray()[0].num(), 10);
}

}  // namespace
}  // namespace kelvo::test
