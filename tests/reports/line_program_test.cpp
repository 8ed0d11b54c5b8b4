// Line programs: reading the line format, loading a definition file into the user's
// definition table, the commands as drawn on a page, the accumulators, the page model and
// the compile-first check of every line.
#include <gtest/gtest.h>

#include "reports/definition_table.h"
#include "reports/line_program.h"
#include "storage/table_access.h"
#include "tests/reports/report_fixture.h"

namespace kelvo::test {
namespace {

using reports::DefinitionLine;
using reports::LineCommand;
using reports::LineProgram;
using reports::LineProgramRun;
using reports::TextAlign;

// Numbers the texts from 1 in the order given, the way a loaded definition file numbers its lines:
// {"a", "b"} becomes {1, "a"}, {2, "b"}. The number is taken from out.size() before each push.
std::vector<DefinitionLine> numbered(const std::vector<std::string>& texts) {
  std::vector<DefinitionLine> out;
  for (const std::string& t : texts) out.push_back({static_cast<int>(out.size()) + 1, t});
  return out;
}

// Expected result of compiling one line. The numeric fields a, b and c are read as hundredths:
// "00300" gives 3, "00150" gives 1.5 and "  150" also gives 1.5.
struct ParseCase {
  const char* line;
  char section;
  LineCommand command;
  int style;
  TextAlign align;
  double a, b, c;
  const char* expression;  // "" when none
};
// Labels each case by its raw line in the test output.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.line; }

class LineFormat : public ReportTest, public ::testing::WithParamInterface<ParseCase> {};

// Only text commands (LF, NF, LO) with a known style carry an alignment, so the alignment is
// checked for them alone. A line without an expression is compared as the empty string.
TEST_P(LineFormat, ReadsEachPartFromItsPositions) {
  const ParseCase& c = GetParam();
  LineProgram p = reports::compileLineProgram(rt(), numbered({c.line}), "t.txt");
  ASSERT_EQ(p.lines.size(), 1u) << c.line;
  const reports::ProgramLine& l = p.lines[0];
  EXPECT_EQ(l.section, c.section);
  EXPECT_EQ(l.command, c.command);
  EXPECT_EQ(l.style, c.style);
  if (c.style > 0 && (c.command == LineCommand::LF || c.command == LineCommand::NF || c.command == LineCommand::LO)) {
    EXPECT_EQ(l.align, c.align);
  }
  EXPECT_DOUBLE_EQ(l.a, c.a);
  EXPECT_DOUBLE_EQ(l.b, c.b);
  EXPECT_DOUBLE_EQ(l.c, c.c);
  EXPECT_EQ(l.expression ? l.expression->text() : std::string(), c.expression);
}

// The section letter is upper-cased ('h' reads as 'H'). SAYL gives Right and SAYR gives Left. An
// unknown subcommand (SAYX), style 4, or "PEN 2" on a rule all leave style 0. Trailing blanks
// after the expression are dropped, and lower-case "line1" is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineFormat,
    ::testing::Values(
        ParseCase{"D,LF,SAYL1,00300,'abc'", 'D', LineCommand::LF, 1, TextAlign::Right, 3, 0, 0, "'abc'"},
        ParseCase{"h,lf,sayr2,00150,WDATA->TRUCK   ", 'H', LineCommand::LF, 2, TextAlign::Left, 1.5, 0, 0,
                  "WDATA->TRUCK"},
        ParseCase{"T,NF,SAYC3,01000,STR(CTOT[1])", 'T', LineCommand::NF, 3, TextAlign::Center, 10, 0, 0, "STR(CTOT[1])"},
        ParseCase{"F,LO,SAYR1,00950,00100,'page ' + STR(NPAGE)", 'F', LineCommand::LO, 1, TextAlign::Left, 9.5, 1, 0,
                  "'page ' + STR(NPAGE)"},
        ParseCase{"D,LF,SAYX1,00300,'abc'", 'D', LineCommand::LF, 0, TextAlign::Left, 3, 0, 0, "'abc'"},
        ParseCase{"D,LF,SAYR4,00300,'abc'", 'D', LineCommand::LF, 0, TextAlign::Left, 3, 0, 0, "'abc'"},
        ParseCase{"G,LH,LINE2,00050,00750", 'G', LineCommand::LH, 2, TextAlign::Left, 0.5, 7.5, 0, ""},
        ParseCase{"G,LH,PEN 2,00050,00750", 'G', LineCommand::LH, 0, TextAlign::Left, 0.5, 7.5, 0, ""},
        ParseCase{"E,LX,LINE3,00100,00200,01500", 'E', LineCommand::LX, 3, TextAlign::Left, 1, 2, 15, ""},
        ParseCase{"S,LV,line1,00400", 'S', LineCommand::LV, 1, TextAlign::Left, 4, 0, 0, ""},
        ParseCase{"B,NH", 'B', LineCommand::NH, 0, TextAlign::Left, 0, 0, 0, ""},
        ParseCase{"D,SM,     ,00100,WDATA->W1", 'D', LineCommand::SM, 0, TextAlign::Left, 1, 0, 0, "WDATA->W1"},
        ParseCase{"D,NA,     ,00200,WDATA->COMPANY", 'D', LineCommand::NA, 0, TextAlign::Left, 2, 0, 0,
                  "WDATA->COMPANY"},
        ParseCase{"D,LF,SAYR1,  150,''", 'D', LineCommand::LF, 1, TextAlign::Left, 1.5, 0, 0, "''"},
        ParseCase{"D,LF,SAYR1,00100", 'D', LineCommand::LF, 1, TextAlign::Left, 1, 0, 0, ""}));

// The following lines all compile to nothing: a "*" comment, the unknown command XX, the unknown
// section Q, an empty line, and an unknown setting. The line that is kept still carries its file
// number 6, not 1.
TEST_F(ReportTest, LinesWithoutEffectAreLeftOut) {
  LineProgram p = reports::compileLineProgram(rt(),
                                              numbered({"* a comment line", "D,XX,SAYR1,00100,'x'", "Q,LF,SAYR1,00100,'x'",
                                                        "", "I,WHAT  something", "D,LF,SAYR1,00100,'kept'"}),
                                              "t.txt");
  ASSERT_EQ(p.lines.size(), 1u);
  EXPECT_EQ(p.lines[0].number, 6);
}

// CNAME is defined so that the last INPUT line, which names it three times, can be compiled. The
// setting keyword may be in any case ("i,group"). Its expression is trimmed and upper-cased, and
// LEFTM 00050 reads as 0.5. INPUT number 11 is left out, while 3 and 2 are kept in file order.
// Setting lines produce no drawing lines.
TEST_F(ReportTest, SettingLinesAreReadAndTheirExpressionsUpperCased) {
  rt().vars().setPublic("CNAME", Value::text("x"));
  LineProgram p = reports::compileLineProgram(
      rt(),
      numbered({"I,INDEX wdata->company+dtos(wdata->dayout)", "i,group WDATA->COMPANY", "I,BLOCK  wdata->product ",
                "I,CONDI wdata->w1 > 1000", "I,LEFTM 00050", "I,INPUT,03,'Title','Prompt',\"default\"",
                "I,INPUT,11,'ignored','',''", "I,INPUT,2,CNAME,CNAME,CNAME"}),
      "t.txt");
  EXPECT_EQ(p.settings.index, "WDATA->COMPANY+DTOS(WDATA->DAYOUT)");
  EXPECT_EQ(p.settings.group, "WDATA->COMPANY");
  EXPECT_EQ(p.settings.block, "WDATA->PRODUCT");
  EXPECT_EQ(p.settings.condition, "WDATA->W1 > 1000");
  EXPECT_DOUBLE_EQ(p.settings.leftMargin, 0.5);
  ASSERT_EQ(p.settings.inputs.size(), 2u);
  EXPECT_EQ(p.settings.inputs[0].number, 3);
  EXPECT_EQ(p.settings.inputs[1].number, 2);
  EXPECT_TRUE(p.lines.empty());
}

// Records every question as "title|prompt|default" and gives the same answer to each.
struct ScriptedInputBox final : reports::InputBox {
  std::vector<std::string> asked;
  std::string answer;
  std::string ask(const std::string& title, const std::string& prompt, const std::string& def) override {
    asked.push_back(title + "|" + prompt + "|" + def);
    return answer;
  }
};

// The answer looks like an expression and names a function that does not exist, so printing it
// proves it is stored and drawn as plain text. The default is padded to 40 characters ("north" +
// 35 blanks). The answer lands padded to 40 in CDNAME[3], which is array index 2.
TEST_F(ReportTest, InputAnswersAreStoredAsTextAndNeverEvaluated) {
  ScriptedInputBox box;
  box.answer = "1+1 .AND. NOSUCH()";
  rt().component<reports::ReportServices>().inputBox = &box;
  LineProgram p = reports::compileLineProgram(
      rt(), numbered({"I,INPUT,03,'Site','Name:','north'", "D,LF,SAYR1,00100,ALLTRIM(CDNAME[3])"}), "t.txt");
  LineProgramRun run(rt(), p, canvas, {}, 0, 0);
  reports::askInputs(rt(), p);
  ASSERT_EQ(box.asked.size(), 1u);
  EXPECT_EQ(box.asked[0], "Site|Name:|north" + std::string(35, ' '));
  const Value& names = rt().vars().get("CDNAME");
  EXPECT_EQ(names.asArray()[2].asText(), "1+1 .AND. NOSUCH()" + std::string(22, ' '));
  run.makeRoom();
  run.section('D');
  EXPECT_EQ(canvas.texts(), std::vector<std::string>{"1+1 .AND. NOSUCH()"});
  // The box is a local object, so the service pointer is cleared before it goes out of scope.
  rt().component<reports::ReportServices>().inputBox = nullptr;
}

// With no input box set, the default comes back padded to 40 characters: "abc" + 37 blanks.
TEST_F(ReportTest, GetboxWithoutAnInputBoxAnswersTheDefaultIn40Characters) {
  Value v = rt().eval("GETBOX('t', 'p', 'abc')");
  EXPECT_EQ(v.asText(), "abc" + std::string(37, ' '));
}

// A run over programs given inline: the page height 6500 dots with 60 + 5 lines gives a
// line spacing of 100 dots; 600 dots per inch.
struct DrawCase {
  // Used as the case label through PrintTo.
  const char* name;
  std::vector<std::string> lines;
  std::vector<std::string> drawn;  // after "page"
};
void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

class Drawing : public ReportTest, public ::testing::WithParamInterface<DrawCase> {};

// makeRoom() opens the page (the "page" op) before the D section is drawn. Only the ops after it
// differ between cases.
TEST_P(Drawing, PutsTextAndRulesWhereTheCommandsSay) {
  LineProgram p = reports::compileLineProgram(rt(), numbered(GetParam().lines), "t.txt");
  LineProgramRun run(rt(), p, canvas, {}, 0, 0);
  run.makeRoom();
  run.section('D');
  std::vector<std::string> expected{"page"};
  expected.insert(expected.end(), GetParam().drawn.begin(), GetParam().drawn.end());
  EXPECT_EQ(canvas.ops, expected);
}

// A "T" op reads y, x, style, alignment, text, and x is inches times 600: 00300 gives 1800. An "L"
// op reads y1 x1 y2 x2 pen; for example, a horizontal rule at y 200 runs from x 600 to x 3000.
// Text is trimmed. An unknown subcommand only feeds, so the following NF text sits on y 100. A
// vertical rule needs an area opened by LH or NH. Pen LINE9 draws nothing.
INSTANTIATE_TEST_SUITE_P(
    Commands, Drawing,
    ::testing::Values(
        DrawCase{"SayLEndsAtX", {"D,LF,SAYL1,00300,'  abc  '"}, {"T 100 1800 1 R abc"}},
        DrawCase{"SayRBeginsAtX", {"D,LF,SAYR1,00300,'abc'"}, {"T 100 1800 1 L abc"}},
        DrawCase{"SayCCentres", {"D,LF,SAYC2,00300,'abc'"}, {"T 100 1800 2 C abc"}},
        DrawCase{"TwoLineFeeds", {"D,LF,SAYR1,00100,'a'", "D,LF,SAYR1,00100,'b'"}, {"T 100 600 1 L a", "T 200 600 1 L b"}},
        DrawCase{"NoFeedStaysOnTheLine",
                 {"D,LF,SAYR1,00100,'a'", "D,NF,SAYR1,00200,'b'"},
                 {"T 100 600 1 L a", "T 100 1200 1 L b"}},
        DrawCase{"AbsolutePosition", {"D,LO,SAYR3,00100,00050,'x'"}, {"T 600 300 3 L x"}},
        DrawCase{"UnknownSubcommandFeedsOnly",
                 {"D,LF,SAYX1,00100,'x'", "D,NF,SAYR1,00100,'y'"},
                 {"T 100 600 1 L y"}},
        DrawCase{"ReplineInsideNoFeed",
                 {"D,NF,SAYR1,00100,REPLINE(2)", "D,LF,SAYR1,00100,'low'"},
                 {"T 0 600 1 L ", "T 300 600 1 L low"}},
        DrawCase{"RulesAndTheVerticalArea",
                 {"D,LH,LINE1,00100,00500", "D,LF,SAYR1,00100,'x'", "D,LH,LINE2,00100,00500", "D,LV,LINE3,00100"},
                 {"L 200 600 200 3000 1", "T 200 600 1 L x", "L 400 600 400 3000 2", "L 200 600 400 600 3"}},
        DrawCase{"AreaFromNH",
                 {"D,NH", "D,LH,LINE1,00100,00500", "D,LV,LINE1,00500"},
                 {"L 200 600 200 3000 1", "L 100 3000 200 3000 1"}},
        DrawCase{"NoAreaNoVerticalRule", {"D,LV,LINE1,00500"}, {}},
        DrawCase{"RuleBetweenLines", {"D,LX,LINE1,00100,00200,00500"}, {"L 300 600 600 600 1"}},
        DrawCase{"RuleWithoutPen", {"D,LX,LINE9,00100,00200,00500"}, {}}));

// LEFTM 0.5 inch becomes COFFSET 300 dots (0.5 × 600). The text at 1 inch is drawn at 600 + 300 =
// 900. The LX rule at 0 inches starts at x 300.
TEST_F(ReportTest, LeftMarginIsAddedToEveryX) {
  LineProgram p =
      reports::compileLineProgram(rt(), numbered({"I,LEFTM 00050", "D,LF,SAYR1,00100,'x'", "D,LX,LINE1,00000,00100,00200"}), "t.txt");
  LineProgramRun run(rt(), p, canvas, {}, 0, 0);
  EXPECT_EQ(rt().vars().get("COFFSET").num(), 300);
  run.makeRoom();
  run.section('D');
  EXPECT_EQ(canvas.ops, (std::vector<std::string>{"page", "T 100 900 1 L x", "L 200 300 300 300 1"}));
}

// SM adds its value into slot a of CSUB, CSUM and CTOT. With NW = 5 and three passes, CSUM[1] and
// CTOT[1] reach 15. CSUB[1] is 5 because CSUB is cleared before the third pass. Slot 40 gains 1
// per pass, giving 3. The lines for slots 41 and 0 must leave CTOT[2] at 0. NA stores 'north' in
// CDNAME slot 2.
TEST_F(ReportTest, AccumulatorsAndNames) {
  rt().vars().setPublic("NW", Value::number(5));
  LineProgram p = reports::compileLineProgram(
      rt(),
      numbered({"D,SM,     ,00100,NW", "D,SM,     ,04000,1", "D,SM,     ,04100,7", "D,SM,     ,00000,7",
                "D,NA,     ,00200,'north'", "D,NA,     ,01100,'no'", "B,NF,SAYR1,00000,''"}),
      "t.txt");
  LineProgramRun run(rt(), p, canvas, {}, 0, 0);
  run.section('D');
  run.section('D');
  run.clear("CSUB");
  run.section('D');
  // Turns a 1-based slot number into the 0-based array index.
  auto item = [&](const char* list, int i) { return rt().vars().get(list).asArray()[i - 1].num(); };
  EXPECT_EQ(item("CSUB", 1), 5);
  EXPECT_EQ(item("CSUM", 1), 15);
  EXPECT_EQ(item("CTOT", 1), 15);
  EXPECT_EQ(item("CTOT", 40), 3);
  EXPECT_EQ(item("CTOT", 2), 0);
  EXPECT_EQ(rt().vars().get("CDNAME").asArray()[1].asText(), "north");
  EXPECT_EQ(rt().eval("STR(CSUM[1], 5)").asText(), "   15");
}

// A numeric expression compiles, but drawing it as text fails at run time. The error names the
// file and line number.
TEST_F(ReportTest, TextCommandsNeedText) {
  LineProgram p = reports::compileLineProgram(rt(), numbered({"D,LF,SAYR1,00100,42"}), "daily.txt");
  LineProgramRun run(rt(), p, canvas, {}, 0, 0);
  try {
    run.section('D');
    FAIL() << "a number was printed as text";
  } catch (const RuntimeError& e) {
    EXPECT_NE(e.description().description.find("daily.txt line 1"), std::string::npos) << e.description().description;
  }
}

TEST_F(ReportTest, ABadLineIsReportedWithFileLineAndTextBeforeAnythingPrints) {
  std::vector<DefinitionLine> lines = numbered({"H,LF,SAYR1,00100,'title'", "D,LF,SAYR1,00100,'ok'",
                                                "D,LF,SAYR1,00200,SUBSTR(WDATA->TRUCK, 1,", "T,LF,SAYR1,00100,'end'"});
  try {
    reports::compileLineProgram(rt(), lines, "C:\\KELVO\\DAILY.txt");
    FAIL() << "the bad line went through";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.description().subsystem, "REPORT");
    EXPECT_EQ(e.description().fileName, "C:\\KELVO\\DAILY.txt");
    EXPECT_NE(e.description().description.find("C:\\KELVO\\DAILY.txt line 3"), std::string::npos);
    EXPECT_NE(e.description().description.find("D,LF,SAYR1,00200,SUBSTR(WDATA->TRUCK, 1,"), std::string::npos);
  }
  EXPECT_TRUE(canvas.ops.empty());
  // Setting lines are checked as well.
  EXPECT_THROW(reports::compileLineProgram(rt(), numbered({"I,GROUP WDATA->(", "D,LF,SAYR1,00100,'x'"}), "t.txt"),
               RuntimeError);
  // INPUT default expressions are compiled too.
  EXPECT_THROW(reports::compileLineProgram(rt(), numbered({"I,INPUT,1,'a','b',(", "D,LF,SAYR1,00100,'x'"}), "t.txt"),
               RuntimeError);
}

// The page model, driven as the reports drive it: makeRoom() before each record.
TEST_F(ReportTest, PagesBreakAtTheLinesPerPageWithTheFooterOnFullPages) {
  // Ten lines per page plus 3 footer lines give the spacing 6500 / 13 = 500 checked below.
  rt().vars().setPublic("CPAGEL", Value::text("10"));
  rt().vars().setPublic("CPLENGHT", Value::text("3"));
  LineProgram p = reports::compileLineProgram(
      rt(), numbered({"H,LF,SAYR1,00000,'head ' + LTRIM(STR(NPAGE))", "D,LF,SAYR1,00000,LTRIM(STR(NITEM))",
                      "F,LO,SAYR1,01000,00000,'foot'", "T,LF,SAYR1,00000,'total'"}),
      "t.txt");
  LineProgramRun run(rt(), p, canvas, {}, 0, 0);
  EXPECT_EQ(rt().vars().get("NLSPACE").num(), 500);  // 6500 / (10 + 3)
  // Each record is preceded by makeRoom(), which breaks the page when the lines per page are used
  // up.
  for (int i = 0; i < 20; ++i) {
    run.makeRoom();
    run.add("NITEM", 1);
    run.section('D');
  }
  run.section('T');
  // finish() closes the last page; the "end" op is checked below. Page 3 is not full, so it gets
  // no footer.
  run.finish();
  // Header + 9 records fill 10 lines: records 1-9, 10-18, 19-20 and the total.
  std::vector<std::string> texts = canvas.texts();
  std::vector<std::string> expected{"head 1"};
  for (int i = 1; i <= 9; ++i) expected.push_back(std::to_string(i));
  expected.insert(expected.end(), {"foot", "head 2"});
  for (int i = 10; i <= 18; ++i) expected.push_back(std::to_string(i));
  expected.insert(expected.end(), {"foot", "head 3", "19", "20", "total"});
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(canvas.pages, 3);
  EXPECT_EQ(canvas.ops.back(), "end");
}

TEST_F(ReportTest, AHeaderThatFillsThePageStillLeavesRoomForOneRecord) {
  rt().vars().setPublic("CPAGEL", Value::text("0"));  // reads as 60
  std::vector<std::string> lines;
  // 70 header lines exceed the 60 lines of a page.
  for (int i = 0; i < 70; ++i) lines.push_back("H,LF,SAYR1,00000,'h'");
  lines.push_back("D,LF,SAYR1,00000,'record'");
  LineProgram p = reports::compileLineProgram(rt(), numbered(lines), "t.txt");
  LineProgramRun run(rt(), p, canvas, {}, 0, 0);
  EXPECT_EQ(rt().vars().get("NMAXL").num(), 60);
  for (int i = 0; i < 3; ++i) {
    run.makeRoom();
    // Each record still gets a page of its own, so three records make three pages, each with its
    // record.
    run.section('D');
  }
  run.finish();
  EXPECT_EQ(canvas.pages, 3);
  auto texts = canvas.texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "record"), 3);
}

TEST_F(ReportTest, NoPageWithoutARecord) {
  LineProgram p = reports::compileLineProgram(rt(), numbered({"H,LF,SAYR1,00000,'h'"}), "t.txt");
  LineProgramRun run(rt(), p, canvas, {}, 0, 0);
  // finish() without any makeRoom() draws no page, not even the header.
  run.finish();
  EXPECT_EQ(run.pagesPrinted(), 0);
  EXPECT_TRUE(canvas.ops.empty());
}

// The run publishes its variables (CFCOND from CONDI, the CTOT accumulators) and removes them when
// it is destroyed.
TEST_F(ReportTest, RunVariablesLiveWhileTheRunDoes) {
  LineProgram p = reports::compileLineProgram(rt(), numbered({"I,CONDI WDATA->W1 > 5"}), "t.txt");
  {
    LineProgramRun run(rt(), p, canvas, {}, 0, 0);
    EXPECT_EQ(rt().vars().text("CFCOND"), "WDATA->W1 > 5");
    EXPECT_TRUE(rt().vars().exists("CTOT"));
  }
  EXPECT_FALSE(rt().vars().exists("CFCOND"));
  EXPECT_FALSE(rt().vars().exists("NLINE"));
  {
    // With all three options false, neither the accumulators nor the condition variable are made,
    // and RPCOND() is true.
    LineProgramRun run(rt(), p, canvas, {false, false, false}, 0, 0);
    EXPECT_FALSE(rt().vars().exists("CTOT"));
    EXPECT_FALSE(rt().vars().exists("CFCOND"));
    EXPECT_TRUE(rt().eval("RPCOND()").asLogical());
  }
}

// Font 2 is scaled by CPRNFAC 2.5: width 4 becomes 10 and height -12 becomes -30. Pen 3 takes
// CPEN3's 8. An empty program is enough, because fonts and pens are set up by the run's
// constructor.
TEST_F(ReportTest, FontsAreScaledByTheReportFactor) {
  rt().vars().setPublic("CFONT2", Value::text("Tahoma"));
  rt().vars().setPublic("CWIDTH2", Value::text("4"));
  rt().vars().setPublic("CHEIGHT2", Value::text("-12"));
  rt().vars().setPublic("CPRNFAC", Value::number(2.5));
  rt().vars().setPublic("CPEN3", Value::text("8"));
  LineProgram p;
  LineProgramRun run(rt(), p, canvas, {}, 0, 0);
  ASSERT_EQ(canvas.fonts.size(), 3u);
  EXPECT_EQ(canvas.fonts[1].face, "Tahoma");
  EXPECT_DOUBLE_EQ(canvas.fonts[1].width, 10);
  EXPECT_DOUBLE_EQ(canvas.fonts[1].height, -30);
  EXPECT_EQ(canvas.pens, (std::vector<int>{1, 3, 8}));
}

TEST_F(ReportTest, LoadingFillsTheUsersDefinitionTableLineByLine) {
  std::string longLine = "D,LF,SAYR1,00100,'" + std::string(250, 'x') + "'";
  // The file holds trailing blanks, an empty line, a 250-character line and a closing Ctrl-Z byte.
  writeFile(dir / "DAILY.txt", "H,LF,SAYR1,00100,'a'   \r\n\r\n" + longLine + "\r\nT,NH\r\n\x1A");
  auto loaded = reports::loadDefinition(rt(), "DAILY.txt");
  ASSERT_EQ(loaded.result, reports::LoadResult::Loaded);
  // The Ctrl-Z adds no line and the empty line is kept, so there are 4 lines. Trailing blanks are
  // trimmed and the long line is cut to 200 characters.
  ASSERT_EQ(loaded.lines.size(), 4u);
  EXPECT_EQ(loaded.lines[0].text, "H,LF,SAYR1,00100,'a'");
  EXPECT_EQ(loaded.lines[1].text, "");
  EXPECT_EQ(loaded.lines[2].text.size(), 200u);
  EXPECT_EQ(loaded.lines[3].number, 4);
  // The work table's name carries the user code, and REPPRN is left as the current area.
  EXPECT_TRUE(std::filesystem::exists(dir / "work" / "R_TEST.DBF"));
  EXPECT_EQ(workAreas(rt()).current().alias(), "REPPRN");
  // A second load replaces the lines.
  writeFile(dir / "DAILY.txt", "T,NH\r\n");
  loaded = reports::loadDefinition(rt(), "DAILY.txt");
  ASSERT_EQ(loaded.lines.size(), 1u);
  // A file that does not exist gives Missing rather than an error.
  EXPECT_EQ(reports::loadDefinition(rt(), "NOSUCH.txt").result, reports::LoadResult::Missing);
}

TEST_F(ReportTest, CodesThatWouldLeaveTheirDirectoryNameNoFile) {
  // The table directory is a folder of the test directory; a definition sits beside it.
  std::filesystem::create_directories(dir / "tables");
  rt().vars().setPublic("CDRV1", Value::text(dir.prefix() + "tables/"));
  writeFile(dir / "DAILY.txt", "T,NH\r\n");
  writeFile(dir / "tables" / "DAILY.txt", "T,NH\r\n");
  // Both slash styles of "..": the file exists one folder up, yet neither code finds it.
  for (const char* code : {"../DAILY", "..\\DAILY"})
    EXPECT_EQ(reports::loadDefinition(rt(), reports::definitionFileName(code)).result, reports::LoadResult::Missing)
        << code;
  // A user code from the user table builds the work table's name: one leading out of the
  // work directory is refused before any file is made.
  rt().vars().setPublic("CUSER", Value::text("../EV"));
  // The refused user code must not leave any R_ file behind; the recursive walk checks the whole
  // test directory.
  EXPECT_THROW(reports::loadDefinition(rt(), "DAILY.txt"), RuntimeError);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find("R_"), std::string::npos) << entry.path();
  rt().vars().setPublic("CUSER", Value::text("TEST  "));
  // The trailing blanks of the user code are ignored.
  EXPECT_EQ(reports::loadDefinition(rt(), "DAILY.txt").result, reports::LoadResult::Loaded);
}

TEST_F(ReportTest, AnotherWorkstationWithTheSameUserFindsTheDefinitionInUse) {
  writeFile(dir / "DAILY.txt", "T,NH\r\n");
  ASSERT_EQ(reports::loadDefinition(rt(), "DAILY.txt").result, reports::LoadResult::Loaded);
  TestWorkstation other;
  installExpressions(other.rt);
  registerStorageFunctions(other.rt);
  // The second workstation shares the directories and user code, so it reaches the same work
  // table.
  for (const char* v : {"CDRV1", "CDRV4", "CUSER"}) other.rt.vars().setPublic(v, rt().vars().get(v));
  // The first workstation still holds the table, so this load reports InUse.
  EXPECT_EQ(reports::loadDefinition(other.rt, "DAILY.txt").result, reports::LoadResult::InUse);
  workAreas(other.rt).closeAll();
  // The first workstation's lines are untouched.
  workAreas(rt()).select("REPPRN");
  // The first load's single line "T,NH" is still there.
  EXPECT_EQ(workAreas(rt()).current().reccount(), 1u);
}

}  // namespace
}  // namespace kelvo::test
