// Amounts and weights in Thai words, SPLIT, TIME2TIME and DEC2BIN, through the expressions that
// ticket scripts and report definitions write.
#include <gtest/gtest.h>

#include "core/cp874.h"
#include "storage/expr/expressions.h"
#include "tickets/amount_words.h"
#include "tickets/ticket_functions.h"
#include "tests/support/scripted_services.h"

namespace kelvo::test {
namespace {

struct WordsCase {
  double value;
  const char* utf8;
};
// Lets gtest name a failing case by its amount rather than by a dump of the struct's bytes.
void PrintTo(const WordsCase& c, std::ostream* os) { *os << c.value; }

class Baht : public ::testing::TestWithParam<WordsCase> {};
TEST_P(Baht, WritesTheAmountInWords) { EXPECT_EQ(toUtf8(tickets::bahtText(GetParam().value)), GetParam().utf8); }
// Whole amounts end in "ถ้วน", and an amount below one baht starts straight at "บาท". Zero, or
// anything under half a satang, gives the empty text. Satang round at the half: 1.005 must give
// one satang although its double lies just below 1.005, and 0.995 becomes a whole baht.
INSTANTIATE_TEST_SUITE_P(
    Amounts, Baht,
    ::testing::Values(WordsCase{1, "หนึ่งบาทถ้วน"}, WordsCase{11, "สิบเอ็ดบาทถ้วน"}, WordsCase{21, "ยี่สิบเอ็ดบาทถ้วน"},
                      WordsCase{101, "หนึ่งร้อยหนึ่งบาทถ้วน"},
                      WordsCase{1250.75, "หนึ่งพันสองร้อยห้าสิบบาทเจ็ดสิบห้าสตางค์"},
                      WordsCase{21021, "สองหมื่นหนึ่งพันยี่สิบเอ็ดบาทถ้วน"}, WordsCase{11000000, "สิบเอ็ดล้านบาทถ้วน"},
                      WordsCase{100000000, "หนึ่งร้อยล้านบาทถ้วน"}, WordsCase{101000000, "หนึ่งร้อยหนึ่งล้านบาทถ้วน"},
                      WordsCase{0.25, "บาทยี่สิบห้าสตางค์"}, WordsCase{0.01, "บาทหนึ่งสตางค์"},
                      WordsCase{0.11, "บาทสิบเอ็ดสตางค์"}, WordsCase{0, ""}, WordsCase{0.004, ""},
                      WordsCase{20, "ยี่สิบบาทถ้วน"}, WordsCase{10000000, "สิบล้านบาทถ้วน"},
                      WordsCase{21000000, "ยี่สิบเอ็ดล้านบาทถ้วน"},
                      WordsCase{999999999.99,
                                "เก้าร้อยเก้าสิบเก้าล้านเก้าแสนเก้าหมื่นเก้าพันเก้าร้อยเก้าสิบเก้าบาทเก้าสิบเก้าสตางค์"},
                      WordsCase{1.005, "หนึ่งบาทหนึ่งสตางค์"}, WordsCase{0.995, "หนึ่งบาทถ้วน"},
                      // Beyond the nine places and below zero: this system's own choices.
                      WordsCase{-5, "ลบห้าบาทถ้วน"}, WordsCase{1500000000, "หนึ่งพันห้าร้อยล้านบาทถ้วน"},
                      WordsCase{2000000021, "สองพันล้านยี่สิบเอ็ดบาทถ้วน"}));

class Ton : public ::testing::TestWithParam<WordsCase> {};
TEST_P(Ton, WritesTheWeightInWords) { EXPECT_EQ(toUtf8(tickets::tonText(GetParam().value)), GetParam().utf8); }
// The kilograms are the thousandths of a ton: 12.5 gives 12 tons and 500 kg, and 1.001 gives 1 kg.
// Unlike baht, zero still writes the ton word alone.
INSTANTIATE_TEST_SUITE_P(
    Weights, Ton,
    ::testing::Values(WordsCase{25, "ยี่สิบห้าตัน"}, WordsCase{12.5, "สิบสองตันห้าร้อยกิโลกรัม"},
                      WordsCase{1.001, "หนึ่งตันหนึ่งกิโลกรัม"}, WordsCase{21.021, "ยี่สิบเอ็ดตันยี่สิบเอ็ดกิโลกรัม"},
                      WordsCase{0.011, "ตันสิบเอ็ดกิโลกรัม"}, WordsCase{0, "ตัน"},
                      WordsCase{30.1, "สามสิบตันหนึ่งร้อยกิโลกรัม"}, WordsCase{1.101, "หนึ่งตันหนึ่งร้อยหนึ่งกิโลกรัม"}));

// Each test gets its own workstation. Expressions are installed on its runtime before the ticket
// functions are registered into it.
class TicketFunctions : public ::testing::Test {
 protected:
  TicketFunctions() {
    installExpressions(ws.rt);
    tickets::registerTicketFunctions(ws.rt);
  }
  Value eval(std::string_view e) { return ws.rt.eval(e); }
  TestWorkstation ws;
};

// The function names match in any case (ton in lower case), and a text argument to BAHT throws a
// RuntimeError.
TEST_F(TicketFunctions, AreCallableFromExpressions) {
  EXPECT_EQ(toUtf8(eval("BAHT(1250.75)").asText()), "หนึ่งพันสองร้อยห้าสิบบาทเจ็ดสิบห้าสตางค์");
  EXPECT_EQ(toUtf8(eval("ton(12.5)").asText()), "สิบสองตันห้าร้อยกิโลกรัม");
  EXPECT_THROW(eval("BAHT('1')"), RuntimeError);
}

struct SplitCase {
  const char* expr;
  // Exactly one of text or number is checked: number only when text is null.
  const char* text;  // expected text, or nullptr when a number is expected
  double number;
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.expr; }

class Split : public TicketFunctions, public ::testing::WithParamInterface<SplitCase> {};
TEST_P(Split, TakesOneFieldOutOfASeparatedText) {
  Value v = eval(GetParam().expr);
  if (GetParam().text) {
    ASSERT_TRUE(v.isText()) << GetParam().expr;
    EXPECT_EQ(v.asText(), GetParam().text);
  } else {
    ASSERT_TRUE(v.isNumber()) << GetParam().expr;
    EXPECT_DOUBLE_EQ(v.num(), GetParam().number);
  }
}
// Fields count from 1, and field 0 or a field past the end gives empty text. With no separator and
// no type, the separator is a comma and the result a number. '2.5 kg' reads as 2.5, and 'abc' or a
// missing field reads as 0. Type 'x' keeps the blanks around a field. A separator may be longer
// than one character.
INSTANTIATE_TEST_SUITE_P(
    Fields, Split,
    ::testing::Values(SplitCase{"SPLIT('A,B,C', 2, ',', 'C')", "B", 0}, SplitCase{"SPLIT('A,B,C', 4, ',', 'C')", "", 0},
                      SplitCase{"SPLIT('10, 2.5 kg,x', 2)", nullptr, 2.5},
                      SplitCase{"SPLIT('whole text', 1, ',', 'C')", "whole text", 0},
                      SplitCase{"SPLIT('A, B ,C', 2, ',', 'x')", " B ", 0},
                      SplitCase{"SPLIT('1;-20;3', 2, ';', 'n')", nullptr, -20},
                      SplitCase{"SPLIT('a,,b', 2, ',', 'C')", "", 0}, SplitCase{"SPLIT('a,b', 0, ',', 'C')", "", 0},
                      SplitCase{"SPLIT('abc', 1)", nullptr, 0}, SplitCase{"SPLIT('x', 9)", nullptr, 0},
                      SplitCase{"SPLIT('a::b::c', 3, '::', 'C')", "c", 0}));

struct MinutesCase {
  const char* expr;
  double minutes;
};
void PrintTo(const MinutesCase& c, std::ostream* os) { *os << c.expr; }

class Time2Time : public TicketFunctions, public ::testing::WithParamInterface<MinutesCase> {};
TEST_P(Time2Time, CountsMinutesBetweenTwoMoments) {
  Value v = eval(GetParam().expr);
  ASSERT_TRUE(v.isNumber());
  // Exact equality on doubles: the minute counts must come out as whole numbers.
  EXPECT_EQ(v.num(), GetParam().minutes);
}
// The dates carry the count across midnight: 05/01 23:50 to 06/01 00:10 is 20 minutes, so CTOD
// reads the day first. Swapping the two moments gives a negative count.
INSTANTIATE_TEST_SUITE_P(
    Moments, Time2Time,
    ::testing::Values(MinutesCase{"TIME2TIME(CTOD('05/01/2013'), '08:15', CTOD('05/01/2013'), '09:05')", 50},
                      MinutesCase{"TIME2TIME(CTOD('05/01/2013'), '23:50', CTOD('06/01/2013'), '00:10')", 20},
                      MinutesCase{"TIME2TIME(CTOD('06/01/2013'), '00:10', CTOD('05/01/2013'), '23:50')", -20},
                      // Seconds given are read as the minutes: 08:15:30 is 8 h 30 min.
                      MinutesCase{"TIME2TIME(CTOD('05/01/2013'), '08:15:30', CTOD('05/01/2013'), '09:00')", 30}));

// DEC2BIN, the status byte's reading, is callable from expressions as well.
TEST_F(TicketFunctions, Dec2BinGivesTheEightBitsOfACharacterCode) {
  struct Case {
    const char* expr;
    const char* bits;
  } cases[] = {{"DEC2BIN(2)", "00000010"},   {"DEC2BIN(ASC('0'))", "00110000"}, {"dec2bin(50)", "00110010"},
               {"DEC2BIN(255)", "11111111"}, {"DEC2BIN(0)", "00000000"},         {"DEC2BIN(300)", "11111111"},
               {"DEC2BIN(-5)", "00000000"},  {"DEC2BIN(65.9)", "01000001"}};
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr).asText(), c.bits) << c.expr;
  // A text argument is refused, as with BAHT.
  EXPECT_THROW(eval("DEC2BIN('2')"), RuntimeError);
}

TEST_F(TicketFunctions, Time2TimeRefusesWrongTypes) {
  // A text where a date is expected throws rather than being read as a date.
  EXPECT_THROW(eval("TIME2TIME('05/01/2013', '08:15', DATE(), '09:05')"), RuntimeError);
}

}  // namespace
}  // namespace kelvo::test
