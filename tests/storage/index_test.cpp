// Tables with their NTX indexes through the table access layer: OPEN building and keeping
// indexes, keys kept up to date on writes, seek, E_SEEK, moves in index order, positions,
// key ranges, relations, and another workstation seeing an append at its next seek.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/cp874.h"
#include "core/text.h"
#include "tests/storage/storage_fixture.h"

namespace kelvo {
namespace {

using test::Station;
using test::TempDir;

class IndexTest : public ::testing::Test {
 protected:
  void SetUp() override { DbfFile::create(dir / "Codes.DBF", test::codeFields(), test::ymd(2026, 1, 1)); }
  // Fills the table through a plain shared open (no index attached).
  void seed(const std::vector<std::string>& codes) {
    ASSERT_TRUE(NET_USE(a.rt(), dir.prefix() + "Codes", false, 10));
    test::fill(a, codes);
    a.areas().closeAll();
  }
  bool open(Station& s, bool exclusive = false) {
    return OPEN(s.rt(), dir.prefix(), "Codes", "code", exclusive, "Codes", "Codes");
  }
  std::string code(Station& s) { return std::string(rtrimBlanks(s.cur().field("CODE").asText())); }
  std::vector<std::string> walk(Station& s) {
    std::vector<std::string> out;
    for (s.cur().goTop(); !s.cur().eof(); s.cur().skip()) out.push_back(code(s));
    return out;
  }
  void put(Station& s, const std::string& field, Value v) {
    ASSERT_TRUE(REC_LOCK(s.rt(), 0));
    s.cur().setField(field, v);
    s.cur().commit();
    s.areas().unlockAll();
  }
  TempDir dir;
  Station a, b;
};

TEST_F(IndexTest, OpenBuildsAMissingIndexAndASharedOpenLeavesItAlone) {
  seed({"C", "A", "B"});
  ASSERT_FALSE(std::filesystem::exists(dir / "Codes.NTX"));
  ASSERT_TRUE(open(a));
  EXPECT_TRUE(std::filesystem::exists(dir / "Codes.NTX"));
  EXPECT_EQ(walk(a), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(a.cur().indexes().size(), 1u);
  EXPECT_EQ(a.cur().order(), 1);
  a.areas().closeAll();

  // A record appended behind the index's back: a shared open keeps the stale file as it is,
  // an exclusive open rebuilds it.
  seed({"0"});
  std::string before = test::readFile(dir / "Codes.NTX");
  ASSERT_TRUE(open(b));
  EXPECT_EQ(test::readFile(dir / "Codes.NTX"), before);
  EXPECT_EQ(walk(b), (std::vector<std::string>{"A", "B", "C"}));
  b.areas().closeAll();
  ASSERT_TRUE(open(b, true));
  EXPECT_EQ(walk(b), (std::vector<std::string>{"0", "A", "B", "C"}));
  EXPECT_TRUE(b.areas().current().exclusive());
}

TEST_F(IndexTest, OpenOfAMissingTableShowsItsMessage) {
  std::filesystem::remove(dir / "Codes.DBF");
  EXPECT_FALSE(OPEN(a.rt(), dir.prefix(), "Codes", "code", false, tis("ตารางรหัสบริษัท"), "Codes"));
  ASSERT_EQ(a.ws.messages.shown.size(), 1u);
  EXPECT_EQ(a.ws.messages.shown[0].text, tis("ไม่พบแฟ้ม ตารางรหัสบริษัท"));
  EXPECT_EQ(a.ws.messages.shown[0].title, tis("ส่วนการเปิดแฟ้ม"));
  EXPECT_EQ(a.areas().currentAlias(), "");
}

TEST_F(IndexTest, OpenOfATableHeldExclusiveElsewhereGivesUpAfterTenSeconds) {
  seed({"A"});
  ASSERT_TRUE(open(b, true));
  EXPECT_FALSE(open(a));
  ASSERT_EQ(a.ws.messages.shown.size(), 1u);
  EXPECT_EQ(a.ws.messages.shown[0].text, tis("ไม่สามารถเปิดแฟ้ม Codes"));
  EXPECT_EQ(a.ws.messages.shown[0].title, tis("ส่วนการเปิดแฟ้ม"));
  double waited = a.ws.clock.secondsSinceMidnight() - 8 * 3600;
  EXPECT_GE(waited, 10.0);
  EXPECT_LT(waited, 10.1);
}

// A table this account may not write: waiting cannot help, so the message comes at once and
// says which file and why (a lock another workstation holds keeps the ten-second wait above).
TEST_F(IndexTest, OpenOfATableThisAccountMayNotWriteSaysWhyAtOnce) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to open the table as another account";
  seed({"A"});
  std::filesystem::permissions(dir.path(), std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The workstation of an operator's account (nobody) that may read the table, not write it.
    ::close(out[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    Station c;
    bool opened = open(c);
    std::string report = std::string(opened ? "opened" : "refused") + "\n" +
                         std::to_string(c.ws.clock.secondsSinceMidnight() - 8 * 3600) + "\n";
    for (const auto& m : c.ws.messages.shown) report += m.title + "\n" + m.text + "\n";
    if (::write(out[1], report.data(), report.size()) != static_cast<ssize_t>(report.size())) ::_exit(4);
    ::_exit(0);
  }
  ::close(out[1]);
  std::string report;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(report, "refused\n0.000000\n" + tis("ส่วนการเปิดแฟ้ม") + "\n" + tis("ไม่สามารถเปิดแฟ้ม Codes") + "\n" +
                        (dir / "Codes.DBF").string() + "\n" + tis("ผู้ใช้นี้ไม่มีสิทธิ์อ่านและเขียนแฟ้มนี้") +
                        " (Permission denied)\n");
}

TEST_F(IndexTest, OpenOfAnAliasAlreadyOpenClosesTheEarlierOne) {
  seed({"A"});
  ASSERT_TRUE(open(a));
  int first = a.areas().currentArea();
  a.areas().select(7);
  ASSERT_TRUE(open(a));
  EXPECT_EQ(a.areas().currentArea(), first) << "the closed area was the lowest free one again";
  int used = 0;
  for (int n = 1; n <= 10; ++n) used += a.areas().area(n).used() ? 1 : 0;
  EXPECT_EQ(used, 1);
}

TEST_F(IndexTest, WritesAndAppendsKeepTheIndexUpToDate) {
  seed({"B", "D"});
  ASSERT_TRUE(open(a));
  ASSERT_TRUE(a.cur().seekValue(Value::text("D"), false));
  put(a, "CODE", Value::text("A"));
  EXPECT_FALSE(a.cur().seekValue(Value::text("D"), false));
  EXPECT_TRUE(a.cur().seekValue(Value::text("A"), false));
  EXPECT_EQ(a.cur().recno(), 2u);
  ASSERT_TRUE(ADD_REC(a.rt(), 0));
  a.cur().setField("CODE", Value::text("C"));
  a.cur().commit();
  a.areas().unlockAll();
  EXPECT_EQ(walk(a), (std::vector<std::string>{"A", "B", "C"}));
  // A record marked deleted is still found.
  ASSERT_TRUE(a.cur().seekValue(Value::text("B"), false));
  ASSERT_TRUE(REC_LOCK(a.rt(), 0));
  a.cur().setDeleted(true);
  a.areas().unlockAll();
  EXPECT_TRUE(a.cur().seekValue(Value::text("B"), false));
  EXPECT_TRUE(a.cur().deleted());
  // Every record is in the index exactly once, with the key its expression gives.
  auto entries = a.cur().indexes()[0].file->entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].key, padRight("A", 10));
  EXPECT_EQ(entries[0].recno, 2u);
  EXPECT_TRUE(a.cur().indexes()[0].file->verify().empty());
}

TEST_F(IndexTest, SeekExactByPrefixSoftAndFailed) {
  seed({"11", "12A", "12B", "13"});
  ASSERT_TRUE(open(a));
  WorkArea& w = a.cur();
  EXPECT_TRUE(w.seekValue(Value::text("12"), false));
  EXPECT_EQ(code(a), "12A") << "a shorter key matches the first key beginning with it";
  EXPECT_TRUE(a.areas().found());
  EXPECT_FALSE(w.seekValue(Value::text("125"), false));
  EXPECT_TRUE(w.eof());
  EXPECT_EQ(w.recno(), 5u);
  EXPECT_FALSE(a.areas().found());
  EXPECT_FALSE(w.seekValue(Value::text("12C"), true));
  EXPECT_FALSE(w.eof()) << "soft seek stands on the next greater key";
  EXPECT_EQ(code(a), "13");
  EXPECT_FALSE(w.seekValue(Value::text("125"), true));
  EXPECT_EQ(code(a), "12A") << "'A' sorts after '5'";
  EXPECT_FALSE(w.seekValue(Value::text("2"), true));
  EXPECT_TRUE(w.eof());
}

TEST_F(IndexTest, ESeekStandsAfterEveryKeyWithThePrefix) {
  seed({"13", "12B", "11", "12A"});
  ASSERT_TRUE(open(a));
  ASSERT_TRUE(E_SEEK(a.rt(), "12"));
  EXPECT_EQ(code(a), "13");
  EXPECT_FALSE(a.areas().softSeek()) << "soft seek is switched off again";
  a.cur().skip(-1);
  EXPECT_EQ(code(a), "12B");
  ASSERT_TRUE(E_SEEK(a.rt(), ""));
  EXPECT_TRUE(a.cur().eof());
  ASSERT_TRUE(E_SEEK(a.rt(), "2"));
  EXPECT_TRUE(a.cur().eof());
  a.cur().skip(-1);
  EXPECT_EQ(code(a), "13");
}

TEST_F(IndexTest, SkipsInIndexOrderStopAtBothEnds) {
  seed({"C", "A", "B"});
  ASSERT_TRUE(open(a));
  WorkArea& w = a.cur();
  w.goTop();
  EXPECT_EQ(code(a), "A");
  w.skip(-1);
  EXPECT_TRUE(w.bof());
  EXPECT_EQ(code(a), "A");
  w.skip(2);
  EXPECT_EQ(code(a), "C");
  w.skip(1);
  EXPECT_TRUE(w.eof());
  EXPECT_EQ(w.recno(), 4u);
  w.skip(-1);
  EXPECT_EQ(code(a), "C");
  w.goBottom();
  EXPECT_EQ(code(a), "C");
  w.skip(-5);
  EXPECT_TRUE(w.bof());
  EXPECT_EQ(code(a), "A");
}

TEST_F(IndexTest, PositionAndKeyCountFollowTheControllingIndex) {
  std::vector<std::string> codes;
  for (int i = 0; i < 60; ++i) codes.push_back(ZERO(59 - i, 3));
  seed(codes);
  ASSERT_TRUE(open(a));
  WorkArea& w = a.cur();
  ASSERT_TRUE(w.seekValue(Value::text("056"), false));
  EXPECT_EQ(w.position(), 57u);
  EXPECT_EQ(w.keyCount(), 60u);
  w.skip(-3);
  EXPECT_EQ(w.position(), 54u);
  w.goBottom();
  EXPECT_EQ(w.position(), 60u);
  w.skip();
  EXPECT_EQ(w.position(), 0u) << "the end position has no place in the index";
}

TEST_F(IndexTest, AKeyRangeLimitsTheBrowse) {
  seed({"2X", "1C", "1A", "3A", "1B"});
  ASSERT_TRUE(open(a));
  WorkArea& w = a.cur();
  w.setScope(std::string("1"));
  EXPECT_EQ(walk(a), (std::vector<std::string>{"1A", "1B", "1C"}));
  w.goBottom();
  EXPECT_EQ(code(a), "1C");
  EXPECT_EQ(w.position(), 3u);
  EXPECT_EQ(w.keyCount(), 3u);
  w.skip();
  EXPECT_TRUE(w.eof());
  w.goTop();
  w.skip(-1);
  EXPECT_TRUE(w.bof());
  EXPECT_EQ(code(a), "1A");
  w.setScope(std::string("9"));
  w.goTop();
  EXPECT_TRUE(w.eof());
  EXPECT_EQ(w.keyCount(), 0u);
  w.setScope(std::nullopt);
  EXPECT_EQ(w.keyCount(), 5u);
}

TEST_F(IndexTest, ARelationKeepsTheChildOnTheParentsKey) {
  seed({"A", "B"});
  DbfFile::create(dir / "Moves.DBF", {{"NO", 'N', 4, 0}, {"COMPANY", 'C', 10}}, test::ymd(2026, 1, 1));
  ASSERT_TRUE(open(a));
  int child = a.areas().currentArea();
  a.areas().select(0);
  ASSERT_TRUE(NET_USE(a.rt(), dir.prefix() + "Moves", false, 10));
  for (const char* c : {"B", "Z", "A"}) {
    ASSERT_TRUE(ADD_REC(a.rt(), 0));
    a.cur().setField("COMPANY", Value::text(c));
  }
  a.areas().unlockAll();
  WorkArea& parent = a.cur();
  parent.setRelation(child, "moves->company");
  WorkArea& codes = a.areas().area(child);
  parent.goTop();
  EXPECT_EQ(codes.field("NAME").asText().substr(0, 9), "name of B");
  parent.skip();
  EXPECT_TRUE(codes.eof()) << "no company Z: the child stands at its end";
  EXPECT_EQ(codes.field("NAME").asText(), std::string(20, ' '));
  parent.skip();
  EXPECT_EQ(codes.field("NAME").asText().substr(0, 9), "name of A");
  Value v;
  ASSERT_TRUE(a.areas().aliasField("codes", "qty", v));
  EXPECT_EQ(v.num(), 1);
}

TEST_F(IndexTest, AnAppendByOneWorkstationIsSeenByTheOthersNextSeek) {
  seed({"A"});
  ASSERT_TRUE(open(a));
  ASSERT_TRUE(open(b));
  EXPECT_FALSE(b.cur().seekValue(Value::text("NEW"), false));
  ASSERT_TRUE(ADD_REC(a.rt(), 0));
  a.cur().setField("CODE", Value::text("NEW"));
  a.cur().commit();
  a.areas().unlockAll();
  EXPECT_TRUE(b.cur().seekValue(Value::text("NEW"), false));
  EXPECT_EQ(b.cur().recno(), 2u);
  EXPECT_EQ(b.cur().keyCount(), 2u);
  // And a key changed by one is seen by the other.
  put(a, "CODE", Value::text("ZZ"));
  EXPECT_FALSE(b.cur().seekValue(Value::text("NEW"), false));
  EXPECT_TRUE(b.cur().seekValue(Value::text("ZZ"), false));
}

TEST_F(IndexTest, AnIndexWhoseKeySizeDoesNotMatchItsExpressionIsRefused) {
  seed({"A"});
  ASSERT_TRUE(open(a));
  a.areas().closeAll();
  DbfFile::create(dir / "Wide.DBF", {{"CODE", 'C', 12}}, test::ymd(2026, 1, 1));
  std::filesystem::copy_file(dir / "Codes.NTX", dir / "Wide.NTX");
  std::string before = test::readFile(dir / "Wide.NTX");
  try {
    OPEN(a.rt(), dir.prefix(), "Wide", "code", false, "Wide", "Wide");
    FAIL() << "attached an index of another key size";
  } catch (const RuntimeError& e) {
    EXPECT_NE(e.description().fileName.find("Wide.NTX"), std::string::npos);
    EXPECT_NE(e.description().description.find("key size 10"), std::string::npos) << e.what();
  }
  EXPECT_EQ(test::readFile(dir / "Wide.NTX"), before);
}

TEST_F(IndexTest, ADamagedIndexIsAnErrorNamingIt) {
  seed({"A"});
  test::writeFile(dir / "Codes.NTX", std::string(700, 'x'));
  try {
    open(a);
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_NE(e.description().fileName.find("Codes.NTX"), std::string::npos) << e.what();
  }
  EXPECT_EQ(test::readFile(dir / "Codes.NTX"), std::string(700, 'x'));
}

TEST_F(IndexTest, PackRemovesDeletedRecordsAndRebuildsTheIndex) {
  seed({"C", "A", "B"});
  ASSERT_TRUE(open(a, true));
  ASSERT_TRUE(a.cur().seekValue(Value::text("A"), false));
  a.cur().setDeleted(true);
  a.cur().pack();
  EXPECT_EQ(walk(a), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(a.cur().keyCount(), 2u);
  EXPECT_TRUE(a.cur().seekValue(Value::text("B"), false));
  EXPECT_EQ(a.cur().recno(), 2u);
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

// The key text of an index comes from its file, so it runs read-only: a key that would
// append, lock or write refuses at the open, names the index, and the table stays as it was.
TEST_F(IndexTest, AKeyStoredInAnIndexFileCannotChangeTheTable) {
  seed({"A", "B"});
  struct Case {
    std::string key;
    int size;
    std::string function;  // refused, or empty for an error of another kind
  } cases[] = {
      {"ADD_REC(0)", 1, "ADD_REC"},
      {"CODE+IIF(REC_LOCK(0),'','')", 10, "REC_LOCK"},
      // A definition may open tables for reading; a key may not open any.
      {"CODE+IIF(NET_USE('Codes',.F.,1,'OTHER'),'','')", 10, "NET_USE"},
      {"CODE+IIF(OPEN('','Codes','CODE',.F.,'x','Codes','OTHER'),'','')", 10, "OPEN"},
      {"CODE+IIF(FIL_LOCK(0),'','')", 10, "FIL_LOCK"},
      {"IIF(DBDELETE()==NIL,CODE,CODE)", 10, "DBDELETE"},
      {"CODE+IIF(EMPTY(FIELDPUT('NAME','x')),'','')", 10, "FIELDPUT"},
      {"CODE+NOSUCH", 10, ""},
  };
  std::string table = test::readFile(dir / "Codes.DBF");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    NtxFile::build(dir / "Evil.NTX", c.key, c.size, 0, false, {});
    ASSERT_TRUE(NET_USE(a.rt(), dir.prefix() + "Codes", false, 10));
    try {
      a.cur().attachIndex(dir / "Evil.NTX");
      FAIL() << "attached";
    } catch (const RuntimeError& e) {
      EXPECT_NE(e.description().fileName.find("Evil.NTX"), std::string::npos) << e.what();
      if (!c.function.empty()) {
        EXPECT_EQ(e.description().genCode, gencode::kReadOnly) << e.what();
        EXPECT_EQ(e.description().operation, c.function);
      }
    }
    EXPECT_EQ(a.rt().storedExpression(), nullptr);
    EXPECT_EQ(a.cur().reccount(), 2u);
    a.areas().closeAll();
    EXPECT_EQ(test::readFile(dir / "Codes.DBF"), table);
  }

  // Building an index runs its key read-only too: the key is stored in the new file.
  ASSERT_TRUE(NET_USE(a.rt(), dir.prefix() + "Codes", true, 10));
  EXPECT_THROW(a.cur().buildIndex(dir / "Built.NTX", "CODE+IIF(ADD_REC(0),'','')"), RuntimeError);
  EXPECT_EQ(a.cur().reccount(), 2u);
  a.areas().closeAll();
  EXPECT_EQ(test::readFile(dir / "Codes.DBF"), table);

  // Outside the key, the same functions work.
  ASSERT_TRUE(NET_USE(a.rt(), dir.prefix() + "Codes", false, 10));
  EXPECT_TRUE(a.rt().eval("ADD_REC(0)").asLogical());
  EXPECT_EQ(a.cur().reccount(), 3u);
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

// A key whose blank value is longer text than some records' values: a date or a logical key
// is padded with blanks to the key size, alike when the index is built and when a save puts
// a record's key in, so the index stays sorted and a seek by value finds the record.
TEST_F(IndexTest, DateAndLogicalKeysArePaddedToTheKeySize) {
  struct Case {
    const char* keyText;
    std::string builtKey;  // the first record's key, made by the index build
    std::string savedKey;  // the second's, put in by a save
    Value sought;          // the second's key value
  };
  const Case cases[] = {
      {"IIF(EMPTY(CODE), \"----------\", DAY)", "20251231  ", "20260304  ", Value::date(test::ymd(2026, 3, 4))},
      {"IIF(EMPTY(CODE), \"---\", QTY > 1)", "F  ", "T  ", Value::logical(true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyText);
    std::filesystem::path ntx = dir / "Pad.NTX";
    std::filesystem::remove(ntx);
    DbfFile::create(dir / "Codes.DBF", test::codeFields(), test::ymd(2026, 1, 1));
    ASSERT_TRUE(NET_USE(a.rt(), dir.prefix() + "Codes", false, 10));
    WorkArea& w = a.cur();
    test::fill(a, {"A"});  // QTY 1
    put(a, "DAY", Value::date(test::ymd(2025, 12, 31)));
    w.buildIndex(ntx, c.keyText);
    w.attachIndex(ntx);
    test::fill(a, {"B"});
    put(a, "DAY", Value::date(test::ymd(2026, 3, 4)));
    put(a, "QTY", Value::number(2));
    a.areas().closeAll();

    auto index = NtxFile::open(ntx, true);
    EXPECT_TRUE(index->verify().empty());
    std::vector<NtxEntry> entries = index->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].key, c.builtKey);
    EXPECT_EQ(entries[0].recno, 1u);
    EXPECT_EQ(entries[1].key, c.savedKey);
    EXPECT_EQ(entries[1].recno, 2u);

    ASSERT_TRUE(NET_USE(a.rt(), dir.prefix() + "Codes", false, 10));
    a.cur().attachIndex(ntx);
    EXPECT_TRUE(a.cur().seekValue(c.sought, false));
    EXPECT_EQ(a.cur().recno(), 2u);
    a.areas().closeAll();
  }
}

}  // namespace
}  // namespace kelvo
