// The meaning of the operators: text comparison by the right operand's length, ordering,
// string minus, dates, logicals, precedence and associativity, short-circuit evaluation.
#include <gtest/gtest.h>

#include "tests/storage/expr/expr_fixture.h"

namespace kelvo::test {
namespace {

struct LogicalCase {
  const char* expr;
  bool expected;
};
void PrintTo(const LogicalCase& c, std::ostream* os) { *os << c.expr; }

class LogicalResults : public ExprTest, public ::testing::WithParamInterface<LogicalCase> {};

// The type is asserted first, so a non-logical result stops the case before asLogical is read.
TEST_P(LogicalResults, EvaluatesAsTheLanguageSays) {
  Value v = eval(GetParam().expr);
  ASSERT_TRUE(v.isLogical()) << GetParam().expr;
  EXPECT_EQ(v.asLogical(), GetParam().expected) << GetParam().expr;
}

// "=" compares only as many characters as the right operand has, so an empty right side matches
// anything. "!=", "<>" and "#" negate that same rule, so '12345' != '123' is false. Ordering first
// applies the prefix rule, which is why 'ABCD' > 'ABC' is false. 'a' > 'B' follows byte values,
// 0x61 against 0x42. 2 ** 3 ** 2 = 64 means left to right, (2^3)^2, not 512. -2 ** 2 = 4 means the
// minus binds to the 2 first.
INSTANTIATE_TEST_SUITE_P(
    Comparisons, LogicalResults,
    ::testing::Values(
        // "=" compares by the length of the right text, never exactly.
        LogicalCase{"'ABC ' = 'ABC'", true}, LogicalCase{"'ABC' = 'ABC '", false},
        LogicalCase{"'ABC' == 'ABC '", false}, LogicalCase{"'ABC' == 'ABC'", true}, LogicalCase{"'X' = ''", true},
        LogicalCase{"'' = 'X'", false}, LogicalCase{"'12345' = '123'", true}, LogicalCase{"'123' = '12345'", false},
        LogicalCase{"'12345' != '123'", false}, LogicalCase{"'123' <> '12345'", true},
        LogicalCase{"'124' # '123'", true},
        // Ordering on bytes, prefixes by the "=" rule, shorter first otherwise.
        LogicalCase{"'ABC' < 'ABD'", true}, LogicalCase{"'ABC' < 'ABCD'", true}, LogicalCase{"'ABCD' < 'ABC'", false},
        LogicalCase{"'ABCD' > 'ABC'", false}, LogicalCase{"'ABCD' >= 'ABC'", true},
        LogicalCase{"'ABC' <= 'ABCD'", true}, LogicalCase{"'a' > 'B'", true},
        LogicalCase{"[Z] < \"a\"", true},
        // Thai letters sort after ASCII in code page 874.
        LogicalCase{"CHR(161) > 'z'", true}, LogicalCase{"CHR(249) > CHR(161)", true},
        LogicalCase{"'BC' $ 'ABCD'", true}, LogicalCase{"'BD' $ 'ABCD'", false}, LogicalCase{"'' $ 'ABCD'", true},
        LogicalCase{"1 = 1.00", true}, LogicalCase{"2 < 10", true}, LogicalCase{"-1 < -0.5", true},
        LogicalCase{"10 >= 10", true}, LogicalCase{"3 != 3", false},
        LogicalCase{"CTOD('01/02/2020') < CTOD('02/02/2020')", true},
        LogicalCase{"CTOD('') < CTOD('01/01/1980')", true}, LogicalCase{"CTOD('') = CTOD('  /  /    ')", true},
        LogicalCase{".F. < .T.", true}, LogicalCase{".t. = .T.", true},
        LogicalCase{"NIL == NIL", true}, LogicalCase{"1 = NIL", false}, LogicalCase{"NIL != 'A'", true},
        // Precedence: .OR. below .AND. below .NOT. below the comparisons.
        LogicalCase{".T. .OR. .F. .AND. .F.", true}, LogicalCase{"(.T. .OR. .F.) .AND. .F.", false},
        LogicalCase{".NOT. 1 = 2", true}, LogicalCase{"!.T. .OR. .T.", true}, LogicalCase{".not. .f. .and. .f.", false},
        LogicalCase{"1 + 2 * 3 = 7", true}, LogicalCase{"'A' + 'B' = 'AB'", true},
        LogicalCase{"2 ** 3 ** 2 = 64", true}, LogicalCase{"2 ^ 3 * 2 = 16", true},
        LogicalCase{"-2 ** 2 = 4", true}, LogicalCase{"10 - 4 - 3 = 3", true}, LogicalCase{"64 / 4 / 2 = 8", true},
        LogicalCase{"7 % 4 = 3", true}, LogicalCase{"1 = 1 = .T.", true}, LogicalCase{".F. = !.T.", true}));

struct TextCase {
  const char* expr;
  const char* expected;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.expr; }

class TextResults : public ExprTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextResults, EvaluatesAsTheLanguageSays) { EXPECT_EQ(text(GetParam().expr), GetParam().expected) << GetParam().expr; }

// String minus moves the left operand's trailing spaces to the end of the result: 'ab  ' - 'cd'
// gives "abcd  ". Two-digit years place 79 in the 2000s and 80 in the 1900s. A day or month
// without a leading zero yields an empty date, shown as blanks. A parenthesised list yields its
// last item.
INSTANTIATE_TEST_SUITE_P(
    Operators, TextResults,
    ::testing::Values(
        TextCase{"'ab  ' - 'cd'", "abcd  "}, TextCase{"'ab' - 'cd  '", "abcd  "}, TextCase{"'   ' - 'x'", "x   "},
        TextCase{"'A' + 'B' - 'C '", "ABC "}, TextCase{"\"it's\" + [ \"q\" ]", "it's \"q\" "},
        TextCase{"DTOS(CTOD('01/02/79'))", "20790201"}, TextCase{"DTOS(CTOD('01/02/80'))", "19800201"},
        TextCase{"DTOS(CTOD('31/12/2012') + 1)", "20130101"}, TextCase{"DTOS(1 + CTOD('31/12/2012'))", "20130101"},
        TextCase{"DTOS(CTOD('01/03/2024') - 1)", "20240229"}, TextCase{"DTOS(CTOD(''))", "        "},
        TextCase{"DTOC(CTOD('5/1/2013'))", "          "}, TextCase{"DTOC(CTOD('05/01/2013'))", "05/01/2013"},
        TextCase{"IIF(.T., 'yes', 'no')", "yes"}, TextCase{"IF(1 > 2, 'yes', 'no')", "no"},
        TextCase{"('a', 'b', 'c')", "c"}, TextCase{"Alltrim('TICKET3.TXT')", "TICKET3.TXT"},
        TextCase{"VALTYPE(NIL) + VALTYPE(1) + VALTYPE('') + VALTYPE(.T.) + VALTYPE(DATE()) + VALTYPE({|| 1})",
                 "UNCLDB"}));

// The result is a plain number of days, 29 across that leap February, and its sign follows operand
// order.
TEST_F(ExprTest, DateMinusDateCountsDays) {
  Value v = eval("CTOD('01/03/2024') - CTOD('01/02/2024')");
  ASSERT_TRUE(v.isNumber());
  EXPECT_EQ(v.num(), 29);
  EXPECT_EQ(eval("CTOD('01/02/2024') - CTOD('01/03/2024')").num(), -29);
}

TEST_F(ExprTest, EmptySortableDateSortsBeforeEveryRealDate) {
  // An empty DTOS is 8 spaces, and a space sorts below every digit, so it precedes any real date
  // key.
  EXPECT_EQ(text("DTOS(CTOD(''))"), std::string(8, ' '));
  EXPECT_TRUE(eval("DTOS(CTOD('')) < DTOS(CTOD('01/01/0001'))").asLogical());
  EXPECT_TRUE(eval("DTOS(CTOD('')) < '19000101'").asLogical());
}

TEST_F(ExprTest, AndOrEvaluateTheRightOperandOnlyWhenNeeded) {
  // An undefined name on the right would raise an error if it were evaluated.
  EXPECT_FALSE(eval(".F. .AND. NOSUCHVAR").asLogical());
  EXPECT_TRUE(eval(".T. .OR. NOSUCHVAR").asLogical());
  // When the left side does not decide the result, the right side is evaluated and the undefined
  // name raises.
  EXPECT_TRUE(error(".T. .AND. NOSUCHVAR").has_value());
  EXPECT_TRUE(error(".F. .OR. NOSUCHVAR").has_value());
}

TEST_F(ExprTest, IifEvaluatesOnlyTheChosenBranch) {
  EXPECT_EQ(eval("IIF(.T., 1, NOSUCHVAR)").num(), 1);
  EXPECT_EQ(eval("IIF(.F., NOSUCHFUNC(), 2)").num(), 2);
  // With no third argument, a false condition yields NIL.
  EXPECT_TRUE(eval("IIF(.F., 1)").isNil());
}

TEST_F(ExprTest, ParenthesisedListEvaluatesEveryItemInOrder) {
  // Each item leaves a mark; the list's value is the last item's.
  std::vector<double> marks;
  // MARK records its argument and returns it unchanged, so the marks show which items ran and in
  // what order.
  rt().functions().add("MARK", [&](Runtime&, std::span<const Value> a) {
    marks.push_back(a[0].num());
    return a[0];
  });
  struct Case {
    const char* expr;
    std::vector<double> marks;
    double value;
  } cases[] = {
      {"(MARK(1), MARK(2), MARK(3))", {1, 2, 3}, 3},
      {"(MARK(4), 7)", {4}, 7},
      {"(MARK(5), MARK(6)) + 1", {5, 6}, 7},
      {"IIF((MARK(8), .F.), MARK(9), MARK(10))", {8, 10}, 10},
  };
  // marks is cleared for each case, so each case checks only its own calls. In the IIF case the
  // list condition runs MARK(8) and then ends in .F., so only MARK(10) runs after it.
  for (const Case& c : cases) {
    marks.clear();
    EXPECT_EQ(eval(c.expr).num(), c.value) << c.expr;
    EXPECT_EQ(marks, c.marks) << c.expr;
  }
}

// Division and modulo by zero yield 0 instead of raising, so 10 / 0 + 1 evaluates to 1.
TEST_F(ExprTest, DivisionByZeroYieldsZeroAndGoesOn) {
  Value v = eval("10 / 0 + 1");
  ASSERT_TRUE(v.isNumber());
  EXPECT_EQ(v.num(), 1);
  EXPECT_EQ(eval("7 % 0").num(), 0);
}

// Missing arguments are NIL. The inner block keeps x = 10 from the outer call, so 10 - 3 = 7. A
// block body that is a list yields its last item, and an empty body yields NIL.
TEST_F(ExprTest, CodeBlocksTakeParametersAndSeeTheEnclosingOnes) {
  EXPECT_EQ(eval("EVAL({|a, b| a * 10 + b}, 4, 2)").num(), 42);
  EXPECT_TRUE(eval("EVAL({|a| a})").isNil());
  EXPECT_EQ(eval("EVAL(EVAL({|x| {|y| x - y}}, 10), 3)").num(), 7);
  EXPECT_EQ(eval("EVAL({|| 1, 2, 3})").num(), 3);
  // A parameter hides a variable of the same name.
  rt().vars().setPublic("A", Value::text("variable"));
  EXPECT_EQ(eval("EVAL({|a| a}, 5)").num(), 5);
  EXPECT_TRUE(eval("EVAL({||})").isNil());
}

// An unqualified name prefers the field over a variable of the same name. m-> and MEMVAR-> force
// the variable; FIELD-> and an alias force the field. SELECT gives the area number, or 0 for an
// unknown alias.
TEST_F(ExprTest, NamesResolveFieldThenVariableCaseInsensitively) {
  auto& wdata = tables.open("WDATA");
  wdata.fields.push_back({"TRUCK", Value::text("70-1234   ")});
  wdata.fields.push_back({"W1", Value::number(15000, 7, 0)});
  rt().vars().setPublic("TRUCK", Value::text("variable"));
  rt().vars().setPublic("CUNIT", Value::text("KG"));
  EXPECT_EQ(text("truck"), "70-1234   ");
  EXPECT_EQ(text("m->truck"), "variable");
  EXPECT_EQ(text("MEMVAR->Truck"), "variable");
  EXPECT_EQ(text("field->truck"), "70-1234   ");
  EXPECT_EQ(text("wdata->truck"), "70-1234   ");
  EXPECT_EQ(text("cUnit"), "KG");
  EXPECT_EQ(eval("WData->W1 + 1").num(), 15001);
  EXPECT_EQ(text("ALIAS()"), "WDATA");
  EXPECT_EQ(eval("SELECT('wdata')").num(), 1);
  EXPECT_EQ(eval("SELECT('NONE')").num(), 0);
  EXPECT_EQ(eval("RECNO()").num(), 1);
  EXPECT_FALSE(eval("DELETED()").asLogical());
}

// The cache key is the exact text, so "1+2" gets its own compiled form, while repeating "1 + 2"
// returns the same object.
TEST_F(ExprTest, CompiledFormsAreCachedByText) {
  auto a = rt().compiler().compile("1 + 2");
  auto b = rt().compiler().compile("1 + 2");
  auto c = rt().compiler().compile("1+2");
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(a.get(), c.get());
  EXPECT_EQ(a->eval(rt(), {}).num(), 3);
  EXPECT_EQ(a->text(), "1 + 2");
}

// The compiled form reads CODE at each eval, not at compile time, so changing the field between
// calls changes the key.
TEST_F(ExprTest, BlockRunsPerRecordWithTheCurrentFieldValues) {
  auto& area = tables.open("COMPANY");
  area.fields.push_back({"CODE", Value::text("A01")});
  auto key = rt().compiler().compile("UPPER(CODE) + 'x'");
  EXPECT_EQ(key->eval(rt(), {}).asText(), "A01x");
  area.fields[0].second = Value::text("b02");
  EXPECT_EQ(key->eval(rt(), {}).asText(), "B02x");
}

// assignByName trims spaces and ignores case. A new name lives in the innermost scope and
// disappears with it, while an existing public is updated and keeps the new value. A name that is
// empty or starts with a digit throws.
TEST_F(ExprTest, AssignByNameCreatesTheVariableInTheCallersScope) {
  {
    VariableScope scope(rt().vars());
    assignByName(rt(), " CTITLE01 ", Value::text("Net"));
    EXPECT_EQ(text("ctitle01"), "Net");
    rt().vars().setPublic("CKEEP", Value::number(1));
    assignByName(rt(), "ckeep", Value::number(2));
  }
  EXPECT_FALSE(rt().vars().exists("CTITLE01"));
  EXPECT_EQ(rt().vars().number("CKEEP"), 2);
  EXPECT_THROW(assignByName(rt(), "1ABC", Value()), RuntimeError);
  EXPECT_THROW(assignByName(rt(), "", Value()), RuntimeError);
}

}  // namespace
}  // namespace kelvo::test
