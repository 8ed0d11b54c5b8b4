// The table functions expressions call (registered in storage/storage_functions.cpp), run
// as site rules and layouts run them: through expression texts, on a real table with its
// index, with a second workstation reading what the first wrote.
#include <gtest/gtest.h>

#include "core/text.h"
#include "tests/storage/storage_fixture.h"

namespace kelvo {
namespace {

using test::Station;
using test::TempDir;
namespace fs = std::filesystem;

class TableFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    DbfFile::create(dir / "Codes.DBF", test::codeFields(), test::ymd(2026, 1, 1));
    ASSERT_TRUE(NET_USE(a.rt(), dir.prefix() + "Codes", false, 10));
    test::fill(a, {"C", "A", "B"});
    a.areas().closeAll();
    for (Station* s : {&a, &b}) s->rt().vars().setPublic("DIR", Value::text(dir.prefix()));
    ASSERT_TRUE(eval(a, "OPEN(DIR, 'Codes', 'CODE', .F., 'Codes', 'Codes')").asLogical());
    ASSERT_TRUE(eval(b, "OPEN(DIR, 'Codes', 'CODE', .F., 'Codes', 'Codes')").asLogical());
  }
  static Value eval(Station& s, std::string_view text) { return s.rt().eval(text); }
  static std::string str(Station& s, std::string_view text) {
    Value v = eval(s, text);
    EXPECT_TRUE(v.isText()) << text;
    return v.isText() ? std::string(rtrimBlanks(v.asText())) : std::string();
  }
  static double num(Station& s, std::string_view text) {
    Value v = eval(s, text);
    EXPECT_TRUE(v.isNumber()) << text;
    return v.isNumber() ? v.num() : -1;
  }
  static bool yes(Station& s, std::string_view text) {
    Value v = eval(s, text);
    EXPECT_TRUE(v.isLogical()) << text;
    return v.isLogical() && v.asLogical();
  }
  TempDir dir;
  Station a, b;
};

TEST_F(TableFunctions, MovesAndSeeksFollowTheIndex) {
  struct Case {
    const char* expr;
    const char* code;  // CODE afterwards
    double keyNo;      // ORDKEYNO() afterwards
  } cases[] = {
      {"DBGOTOP()", "A", 1},
      {"DBGOBOTTOM()", "C", 3},
      {"(DBGOTOP(), DBSKIP())", "B", 2},
      {"(DBGOBOTTOM(), DBSKIP(-2))", "A", 1},
      {"DBGOTO(1)", "C", 3},  // record 1 holds C
      {"DBSEEK('B')", "B", 2},
      {"DBSEEK('BZ', .T.)", "C", 3},  // soft: the next key
      {"E_SEEK('A')", "B", 2},        // after every key beginning with A
  };
  for (const Case& c : cases) {
    eval(a, c.expr);
    EXPECT_EQ(str(a, "CODE"), c.code) << c.expr;
    EXPECT_EQ(num(a, "ORDKEYNO()"), c.keyNo) << c.expr;
  }
  EXPECT_TRUE(yes(a, "DBSEEK('A')"));
  EXPECT_TRUE(yes(a, "FOUND()"));
  EXPECT_FALSE(yes(a, "DBSEEK('Q')"));
  EXPECT_TRUE(yes(a, "EOF()"));
  EXPECT_FALSE(yes(a, "DBSEEK('Q', .F.)"));
  EXPECT_EQ(num(a, "LASTREC()"), 3);
  EXPECT_EQ(num(a, "ORDKEYCOUNT()"), 3);
  EXPECT_THROW(eval(a, "DBSEEK()"), RuntimeError);
  EXPECT_THROW(eval(a, "DBSKIP('x')"), RuntimeError);
}

TEST_F(TableFunctions, WritesThroughExpressionsReachTheOtherWorkstation) {
  // A rule that changes the current record: lock, write by name and by number, commit.
  ASSERT_TRUE(yes(a, "DBSEEK('B')"));
  eval(a, "(REC_LOCK(0), FIELDPUT('NAME', 'changed'), FIELDPUT(3, 42), DBCOMMIT(), DBUNLOCK())");
  ASSERT_TRUE(yes(b, "DBSEEK('B')"));
  EXPECT_EQ(str(b, "NAME"), "changed");
  EXPECT_EQ(num(b, "QTY"), 42);
  EXPECT_TRUE(yes(b, "REC_LOCK(1)")) << "DBUNLOCK released the record";
  EXPECT_FALSE(yes(a, "FIL_LOCK(1)")) << "the other's record lock keeps the file lock out";
  eval(b, "DBUNLOCKALL()");
  EXPECT_TRUE(yes(a, "FIL_LOCK(1)"));
  eval(a, "DBUNLOCKALL()");

  // An append, its key written and committed: the other workstation finds it by its key.
  EXPECT_TRUE(yes(a, "ADD_REC(0)"));
  eval(a, "(FIELDPUT('CODE', 'D'), DBCOMMITALL(), DBUNLOCK())");
  EXPECT_EQ(num(b, "LASTREC()"), 4);
  EXPECT_TRUE(yes(b, "DBSEEK('D')"));
  EXPECT_EQ(num(b, "RECNO()"), 4);
  EXPECT_EQ(num(b, "ORDKEYCOUNT()"), 4);

  // Deletion marks, set and taken back.
  eval(a, "(DBSEEK('A'), REC_LOCK(0), DBDELETE(), DBCOMMIT())");
  EXPECT_TRUE(yes(b, "(DBSEEK('A'), DELETED())"));
  eval(a, "(DBRECALL(), DBCOMMIT(), DBUNLOCK())");
  EXPECT_FALSE(yes(b, "(DBSEEK('A'), DELETED())"));
}

TEST_F(TableFunctions, AreasAreSelectedAndClosedByNameOrNumber) {
  EXPECT_EQ(num(a, "SELECT()"), 1);
  EXPECT_EQ(num(a, "SELECT('Codes')"), 1);
  EXPECT_EQ(num(a, "SELECT('NOSUCH')"), 0);
  ASSERT_TRUE(yes(a, "(DBSELECTAREA(2), NET_USE(DIR + 'Codes', .F., 5, 'Other'))"));
  EXPECT_EQ(num(a, "SELECT()"), 2);
  EXPECT_EQ(num(a, "SELECT('Other')"), 2);
  EXPECT_EQ(num(a, "LASTREC()"), 3);
  eval(a, "DBSELECTAREA('Codes')");
  EXPECT_EQ(num(a, "SELECT()"), 1);
  eval(a, "DBCLOSEAREA()");
  EXPECT_EQ(num(a, "SELECT('Codes')"), 0);
  EXPECT_EQ(num(a, "SELECT('Other')"), 2);
  EXPECT_EQ(num(a, "LASTREC()"), 0) << "the current area is closed";
  eval(a, "DBCLOSEALL()");
  EXPECT_EQ(num(a, "SELECT('Other')"), 0);
}

// A ticket script or a report definition may look a name up in a table it opens itself.
// It reads; it never closes, moves or unlocks what the program holds, and never writes.
TEST_F(TableFunctions, ADefinitionOpensTablesForReadingOnly) {
  DbfFile::create(dir / "Side.DBF", test::codeFields(), test::ymd(2026, 1, 1));
  ASSERT_TRUE(yes(b, "NET_USE(DIR + 'Side', .F., 5)"));
  test::fill(b, {"S2", "S1"});
  b.areas().closeAll();
  ASSERT_TRUE(yes(b, "OPEN(DIR, 'Side', 'CODE', .F., 'Side', 'Side')"));  // builds Side.NTX
  b.areas().closeAll();
  ASSERT_TRUE(yes(b, "OPEN(DIR, 'Codes', 'CODE', .F., 'Codes', 'Codes')"));
  const std::string sideTable = test::readFile(dir / "Side.DBF");
  const std::string sideIndex = test::readFile(dir / "Side.NTX");

  // The program: Codes current on B, that record locked for a save.
  ASSERT_TRUE(yes(a, "(DBSEEK('B'), REC_LOCK(0))"));
  struct Case {
    const char* expression;
    const char* value;  // what it gives, as text
  } cases[] = {
      // Opened for reading in a free area, whatever the exclusive flag asks.
      {"IIF(NET_USE(DIR + 'Side', .T., 5, 'SIDE'), SIDE->NAME, 'no')", "name of S2"},
      {"IIF(OPEN(DIR, 'Side', 'CODE', .T., 'Side', 'Side', 'LOOK'), (DBSEEK('S1'), NAME), 'no')", "name of S1"},
      // Opened twice, the second time only selected; the alias derived from the file name.
      {"(NET_USE(DIR + 'Side', .F., 5), NET_USE(DIR + 'Side', .F., 5), STR(SELECT('Side'), 1) + STR(SELECT(), 1))",
       "22"},
      // The program's own table is selected as it stands: order, record and lock.
      {"IIF(OPEN(DIR, 'Codes', 'NAME', .F., 'Codes', 'NOSUCH'), CODE, 'no')", "B"},
      {"IIF(NET_USE(DIR + 'Codes', .F., 5, 'CODES'), TRIM(CODE) + STR(ORDKEYNO(), 2), 'no')", "B 2"},
      // Locks answer true on an open area and take nothing.
      {"IIF(REC_LOCK(0) .AND. FIL_LOCK(0), 'yes', 'no')", "yes"},
      {"IIF((NET_USE(DIR + 'Side', .F., 5, 'SIDE'), REC_LOCK(0)), 'yes', 'no')", "yes"},
      {"IIF((DBSELECTAREA(9), REC_LOCK(0)), 'yes', 'no')", "no"},
      // An index a reader would have to build is a message and false.
      {"IIF(OPEN(DIR, 'Side', 'CODE', .F., 'Side', 'NOSUCH', 'LOOK2'), 'opened', 'no')", "no"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    a.ws.messages.shown.clear();
    {
      StoredExpressionScope stored(a.rt(), "TICKET.TXT", 3);
      EXPECT_EQ(str(a, c.expression), c.value);
    }
    // The program has its area back, on its record, with its lock.
    EXPECT_EQ(a.areas().currentAlias(), "CODES");
    EXPECT_EQ(str(a, "CODE"), "B");
    EXPECT_FALSE(yes(b, "(DBSEEK('B'), REC_LOCK(1))")) << "the program's lock was let go";
    EXPECT_FALSE(a.areas().current().readOnly());
    for (const char* alias : {"SIDE", "LOOK"}) {
      if (WorkArea* side = a.areas().find(alias)) {
        EXPECT_TRUE(side->readOnly()) << alias;
      }
    }
  }
  EXPECT_EQ(a.ws.messages.shown.size(), 1u);
  EXPECT_NE(a.ws.messages.shown.at(0).text.find("NOSUCH.NTX"), std::string::npos) << a.ws.messages.shown.at(0).text;
  EXPECT_FALSE(fs::exists(dir / "NOSUCH.NTX"));

  // What a definition opened it reads while another workstation saves, and never writes.
  ASSERT_TRUE(yes(b, "(NET_USE(DIR + 'Side', .F., 5), DBGOTO(1), REC_LOCK(0))"));
  b.cur().setField("NAME", Value::text("renamed"));
  b.cur().commit();
  b.areas().unlockAll();
  const char* const writes[] = {"(NET_USE(DIR + 'Side', .F., 5, 'SIDE'), FIELDPUT('NAME', 'x'))",
                                "(NET_USE(DIR + 'Side', .F., 5, 'SIDE'), ADD_REC(0))",
                                "(NET_USE(DIR + 'Side', .F., 5, 'SIDE'), DBDELETE())",
                                "(NET_USE(DIR + 'Side', .F., 5, 'SIDE'), DBCLOSEAREA())"};
  for (const char* w : writes) {
    SCOPED_TRACE(w);
    StoredExpressionScope stored(a.rt(), "TICKET.TXT", 7);
    try {
      eval(a, w);
      ADD_FAILURE() << "it ran";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.description().genCode, gencode::kReadOnly);
      EXPECT_EQ(e.description().fileName, "TICKET.TXT line 7");
    }
  }
  {
    StoredExpressionScope stored(a.rt(), "TICKET.TXT", 8);
    EXPECT_EQ(str(a, "(NET_USE(DIR + 'Side', .F., 5, 'SIDE'), DBGOTO(1), SIDE->NAME)"), "renamed");
  }
  a.areas().closeAll();
  b.areas().closeAll();
  EXPECT_EQ(test::readFile(dir / "Side.NTX"), sideIndex);
  std::string side = test::readFile(dir / "Side.DBF");
  EXPECT_EQ(side.size(), sideTable.size()) << "a record was added";
}

// The program's own expressions keep NET_USE and OPEN as they are: the current area, and
// the exclusive flag, are obeyed.
TEST_F(TableFunctions, TheProgramsOwnOpenStillUsesTheCurrentArea) {
  ASSERT_TRUE(yes(a, "NET_USE(DIR + 'Codes', .F., 5, 'AGAIN')"));
  EXPECT_EQ(num(a, "SELECT('AGAIN')"), 1);
  EXPECT_EQ(num(a, "SELECT('Codes')"), 0) << "the earlier table was closed, as a plain open does";
  EXPECT_FALSE(a.cur().readOnly());
}

TEST_F(TableFunctions, NumberHelpers) {
  EXPECT_EQ(num(a, "XROUND(2.345, 2)"), 2.35);
  EXPECT_EQ(num(a, "XROUND(2.3449, 2)"), 2.34);
  EXPECT_EQ(str(a, "ZERO(42, 5)"), "00042");
  EXPECT_EQ(str(a, "ZERO(123456, 3)"), "***");
}

}  // namespace
}  // namespace kelvo
