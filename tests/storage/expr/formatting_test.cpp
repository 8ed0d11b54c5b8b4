// Numbers to text: the width and decimals that travel with a number, STR with and without
// a width, and the picture masks shared by TRANSFORM, reports, tickets and the windows.
#include <gtest/gtest.h>

#include "storage/expr/picture.h"
#include "tests/storage/expr/expr_fixture.h"

namespace kelvo::test {
namespace {

// Case pairs an expression with the exact text it must produce, leading spaces included, so the
// width and padding are checked byte for byte.
struct Case {
  const char* expr;
  const char* expected;
};
// gtest uses this overload to label a failing parameter with its expression instead of dumping the
// struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.expr; }

class NumberText : public ExprTest, public ::testing::WithParamInterface<Case> {};

// text() also fails the test when the result is not text, and then compares an empty string.
TEST_P(NumberText, MatchesTheWidthRules) { EXPECT_EQ(text(GetParam().expr), GetParam().expected) << GetParam().expr; }

// The expected widths follow one rule: the integer part is 10 wide, plus the point and the
// decimals. So STR(10 / 4) is 13 characters, 9 spaces then "2.50", and STR(1.5 + 2) is 12.
// STR(12345678901) has 11 digits, which overflows 10 and gives ten asterisks. STR(1.005, 6, 2)
// must give 1.01 even though the double 1.005 lies slightly below it. STR(-0.001, 6, 2) rounds to
// zero and shows no minus sign.
INSTANTIATE_TEST_SUITE_P(
    WidthRules, NumberText,
    ::testing::Values(
        // An integer constant or integer result: width 10.
        Case{"STR(5)", "         5"}, Case{"STR(2 + 3)", "         5"}, Case{"STR(-42)", "       -42"},
        Case{"STR(2 * 3)", "         6"}, Case{"STR(LEN('abc'))", "         3"},
        // A division carries 2 decimals, whatever its value.
        Case{"STR(10 / 4)", "         2.50"}, Case{"STR(10 / 2)", "         5.00"}, Case{"STR(1 / 3)", "         0.33"},
        // + and - the larger decimals; * the sum.
        Case{"STR(1.5 + 2)", "         3.5"}, Case{"STR(1.25 - 0.5)", "         0.75"},
        Case{"STR(1.5 * 2.25)", "         3.375"}, Case{"STR(7.00)", "         7.00"},
        // Explicit width and decimals: rounded half away from zero, asterisks when too wide.
        Case{"STR(3.14159, 8, 3)", "   3.142"}, Case{"STR(2.5, 3)", "  3"}, Case{"STR(-2.5, 3)", " -3"},
        Case{"STR(1.005, 6, 2)", "  1.01"}, Case{"STR(123456, 5)", "*****"}, Case{"STR(-1234, 4)", "****"},
        Case{"STR(12345678901)", "**********"}, Case{"STR(0, 1)", "0"}, Case{"STR(-0.001, 6, 2)", "  0.00"},
        Case{"STR(ROUND(2.345, 2))", "         2.35"}, Case{"STR(ROUND(-2.5, 0))", "        -3"},
        Case{"STR(INT(-7.9))", "        -7"}, Case{"STR(VAL('12.345'))", "        12.345"},
        Case{"STR(VAL(' 42abc'))", "        42"}, Case{"STR(VAL('x'))", "         0"}));

// Each field's declared width, not the computed width of 10, decides the STR output: W1 (width 7)
// prints as "  15000".
TEST_F(ExprTest, FieldValuesKeepTheFieldWidth) {
  auto& wdata = tables.open("WDATA");
  wdata.fields.push_back({"W1", Value::number(15000, 7, 0)});
  wdata.fields.push_back({"PRICE", Value::number(12.5, 9, 2)});
  EXPECT_EQ(text("STR(W1)"), "  15000");
  EXPECT_EQ(text("STR(PRICE)"), "    12.50");
  // Unary minus and ABS keep the field's width, so -W1 still fills 7 characters: " -15000".
  EXPECT_EQ(text("STR(-W1)"), " -15000");
  EXPECT_EQ(text("STR(ABS(-PRICE))"), "    12.50");
  // An operation on a field is a computed number.
  EXPECT_EQ(text("STR(W1 + 1)"), "     15001");
  // PRICE * 2 is a computed number: width 10 plus the point and 2 decimals gives 13 characters.
  EXPECT_EQ(text("STR(PRICE * 2)"), "        25.00");
  // MAX returns the chosen operand with PRICE's own width of 9, unlike the arithmetic results
  // above it.
  EXPECT_EQ(text("STR(MAX(PRICE, 1))"), "    12.50");
}

struct PictureCase {
  double value;
  const char* picture;
  const char* expected;
};
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.value << " " << c.picture; }

class NumberPictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(NumberPictures, FormatIntoExactlyTheMaskLength) {
  const auto& c = GetParam();
  // Every value is given width 10 and 2 decimals, so only the mask decides the layout.
  std::string s = transform(Value::number(c.value, 10, 2), c.picture);
  EXPECT_EQ(s, c.expected);
  std::string_view mask(c.picture);
  // For a mask with a function prefix such as "@Z 999.99", only the part after the first space is
  // positional. If the mask has no space, find gives npos, npos + 1 wraps to 0, and nothing is
  // removed.
  if (mask.starts_with('@')) mask.remove_prefix(mask.find(' ') + 1);
  // The length must match the mask even on overflow. In that case each digit position becomes '*'
  // while the commas and the point stay.
  EXPECT_EQ(s.size(), mask.size());
}

// 999999999.994 rounds within the mask, but .995 rounds to 1,000,000,000.00, which needs a tenth
// digit, so it overflows. The minus sign takes a digit position: -123456 would need 11 characters
// in a 10-character mask. Commas appear only between printed digits, so 15230 gives " 15,230".
INSTANTIATE_TEST_SUITE_P(
    Masks, NumberPictures,
    ::testing::Values(
        PictureCase{1234567.5, "999,999,999.99", "  1,234,567.50"}, PictureCase{-5, "999,999.99", "     -5.00"},
        PictureCase{0, "999,999,999.99", "          0.00"}, PictureCase{0.5, "999.99", "  0.50"},
        PictureCase{999999999.994, "999,999,999.99", "999,999,999.99"},
        PictureCase{999999999.995, "999,999,999.99", "***,***,***.**"},
        PictureCase{-123456, "999,999.99", "***,***.**"}, PictureCase{-123, "999,999", "   -123"},
        PictureCase{-1234, "999,999", " -1,234"}, PictureCase{12.3456, "999,999,999.999", "         12.346"},
        PictureCase{1.005, "9.99", "1.01"}, PictureCase{2.5, "999", "  3"}, PictureCase{-2.5, "999", " -3"},
        PictureCase{15230, "999,999", " 15,230"}, PictureCase{1234567, "9,999,999 bytes", "1,234,567 bytes"},
        PictureCase{42, "9999999", "     42"}, PictureCase{7, "9999999999", "         7"},
        PictureCase{0.25, ".99", ".25"}, PictureCase{-0.004, "9.99", "0.00"}, PictureCase{0, "@Z 999.99", "      "},
        PictureCase{12, "@B 9999", "12  "}));

// Text masks act position by position, and the result takes the mask's length: "ab" under "!!!" is
// padded to "AB ", and "abcdef" under "!" is cut to "A". "@R" inserts the colons between the
// source characters. With plain "99:99:99", the colons must already be in the source.
TEST(Pictures, TextMasksArePositional) {
  EXPECT_EQ(transform(Value::text("abc def"), "@!"), "ABC DEF");
  EXPECT_EQ(transform(Value::text("08:15:00"), "99:99:99"), "08:15:00");
  EXPECT_EQ(transform(Value::text("09600,e,7,1,002,005,005"), "99999,!,9,9,999,999,999"), "09600,E,7,1,002,005,005");
  EXPECT_EQ(transform(Value::text("ab"), "!!!"), "AB ");
  EXPECT_EQ(transform(Value::text("abcdef"), "!"), "A");
  EXPECT_EQ(transform(Value::text("081500"), "@R 99:99:99"), "08:15:00");
  EXPECT_EQ(transform(Value::text("keep"), ""), "keep");
  EXPECT_EQ(transform(Value::logical(true), ""), "T");
  EXPECT_EQ(transform(Value::date(*Date::fromYmd(2013, 1, 5)), ""), "05/01/2013");
  EXPECT_EQ(transform(Value(), "999"), "");
}

// Positions are 0-based. Index 2 holds ':' and index 8 is past the mask's end. accept returns the
// character to store, which may be upper-cased, or nullopt to refuse it. "@!" has no positional
// part, so any index is editable.
TEST(Pictures, InputFieldsTakeOnlyWhatTheMaskAllows) {
  Picture time("99:99:99");
  EXPECT_TRUE(time.editable(0));
  EXPECT_FALSE(time.editable(2));
  EXPECT_FALSE(time.editable(8));
  EXPECT_EQ(time.accept(0, '7'), '7');
  EXPECT_EQ(time.accept(0, 'a'), std::nullopt);
  EXPECT_EQ(time.accept(2, '1'), std::nullopt);
  Picture upper("@!");
  EXPECT_TRUE(upper.editable(59));
  EXPECT_EQ(upper.accept(3, 'x'), 'X');
  Picture port("99999,!,9,9,999,999,999");
  EXPECT_EQ(port.accept(6, 'e'), 'E');
  // '-' at position 0 is taken when the third argument is true and refused for "999" when it is
  // false.
  EXPECT_EQ(Picture("999,999.99").accept(0, '-', true), '-');
  EXPECT_EQ(Picture("999").accept(0, '-', false), std::nullopt);
}

// TRANSFORM with a mask held in a variable must match the Masks table. PADR converts 15 to "15"
// before padding to 4, and cuts text longer than its width.
TEST_F(ExprTest, TransformAndPictureAgree) {
  rt().vars().setPublic("FMAMOUNT", Value::text("999,999,999.99"));
  EXPECT_EQ(text("TRANSFORM(1234567.5, FMAMOUNT)"), "  1,234,567.50");
  EXPECT_EQ(text("TRANSFORM('abc', '@!')"), "ABC");
  EXPECT_EQ(text("TRANSFORM(15, '')"), "        15");
  EXPECT_EQ(text("PADR(15, 4) + PADL('ab', 4, '*') + PADC('x', 3)"), "15  **ab x ");
  EXPECT_EQ(text("PADR('abcdef', 3)"), "abc");
}

}  // namespace
}  // namespace kelvo::test
