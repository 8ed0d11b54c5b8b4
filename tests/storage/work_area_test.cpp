// Work areas without indexes: opening, fields, the end position, natural-order moves,
// appends, deletion marks, pack, copy, append from text, and what expressions see.
#include "storage/work_area.h"

#include <gtest/gtest.h>

#include "core/cp874.h"
#include "core/text.h"
#include "tests/storage/storage_fixture.h"

namespace kelvo {
namespace {

using test::Station;
using test::TempDir;

// Each test starts from an empty CODES.DBF with the code fields; s is destroyed before dir,
// closing the areas while the files still exist.
class WorkAreaTest : public ::testing::Test {
 protected:
  void SetUp() override { DbfFile::create(dir / "CODES.DBF", test::codeFields(), test::ymd(2026, 1, 1)); }
  std::string table() { return dir.prefix() + "codes"; }  // written in another case than on disk
  TempDir dir;
  Station s;
};

// NET_USE opens in whichever area is selected; select(0) goes to the lowest free area, 1 after the
// open in 3, then 2 once area 1 is taken; closeAll returns the selection to area 1.
TEST_F(WorkAreaTest, NetUseOpensInTheCurrentAreaUnderTheFileNameAsAlias) {
  s.areas().select(3);
  ASSERT_TRUE(NET_USE(s.rt(), table(), false, 10));
  EXPECT_EQ(s.areas().currentArea(), 3);
  EXPECT_EQ(s.areas().currentAlias(), "CODES");
  EXPECT_EQ(s.areas().areaOf("Codes"), 3) << "aliases are case-insensitive";
  EXPECT_EQ(s.areas().areaOf("OTHER"), 0);
  EXPECT_EQ(s.areas().lowestFree(), 1);
  s.areas().select(0);
  EXPECT_EQ(s.areas().currentArea(), 1);
  ASSERT_TRUE(NET_USE(s.rt(), table(), false, 10, "second"));
  EXPECT_EQ(s.areas().currentAlias(), "SECOND");
  s.areas().select(0);
  EXPECT_EQ(s.areas().currentArea(), 2);
  s.areas().closeAll();
  EXPECT_EQ(s.areas().currentArea(), 1);
  EXPECT_EQ(s.areas().areaOf("CODES"), 0);
}

// One record, so goTo(2) is the end position, where each field reads as the blank of its type; an
// unknown name answers false instead of throwing, and field names match without regard to case.
TEST_F(WorkAreaTest, FieldsReadBlankAtTheEndPosition) {
  ASSERT_TRUE(NET_USE(s.rt(), table(), false, 10));
  test::fill(s, {"A"});
  WorkArea& a = s.cur();
  a.goTo(2);
  EXPECT_TRUE(a.eof());
  EXPECT_EQ(a.recno(), 2u);
  Value v;
  ASSERT_TRUE(s.areas().currentField("code", v));
  EXPECT_EQ(v, Value::text(std::string(10, ' ')));
  ASSERT_TRUE(s.areas().currentField("QTY", v));
  EXPECT_EQ(v, Value::number(0));
  ASSERT_TRUE(s.areas().currentField("DAY", v));
  EXPECT_TRUE(v.isDate() && v.asDate().empty());
  EXPECT_FALSE(s.areas().currentField("NOSUCH", v));
  a.goTo(1);
  ASSERT_TRUE(s.areas().aliasField("codes", "QTY", v));
  EXPECT_EQ(v, Value::number(1));
}

// Natural-order moves on three records: skipping back from the first sets bof but stays on 1, and
// skipping past the last gives recno 4 (reccount + 1) with eof.
TEST_F(WorkAreaTest, NaturalOrderMovesSetTheBeginAndEndFlags) {
  ASSERT_TRUE(NET_USE(s.rt(), table(), false, 10));
  WorkArea& a = s.cur();
  a.goTop();
  EXPECT_TRUE(a.eof() && a.bof()) << "an empty table is at both ends";
  test::fill(s, {"A", "B", "C"});
  a.goTop();
  EXPECT_EQ(a.recno(), 1u);
  a.skip(-1);
  EXPECT_TRUE(a.bof());
  EXPECT_EQ(a.recno(), 1u) << "stays on the first record";
  a.goBottom();
  EXPECT_EQ(a.recno(), 3u);
  a.skip(1);
  EXPECT_TRUE(a.eof());
  EXPECT_EQ(a.recno(), 4u);
  a.skip(-1);
  EXPECT_FALSE(a.eof());
  EXPECT_EQ(a.recno(), 3u);
  // A record number past the table, e.g. 99 of 3, also lands at the end position.
  a.goTo(99);
  EXPECT_TRUE(a.eof());
}

// In a shared open, setField throws "Lock required" naming the file until REC_LOCK(0) locks the
// current record; after that, a type mismatch and the end position still throw.
TEST_F(WorkAreaTest, WritesNeedTheRecordLockInSharedUse) {
  ASSERT_TRUE(NET_USE(s.rt(), table(), false, 10));
  test::fill(s, {"A"});
  WorkArea& a = s.cur();
  a.goTop();
  try {
    a.setField("NAME", Value::text("x"));
    FAIL() << "wrote without the lock";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.description().description, "Lock required");
    EXPECT_NE(e.description().fileName.find("CODES.DBF"), std::string::npos);
  }
  ASSERT_TRUE(REC_LOCK(s.rt(), 0));
  EXPECT_THROW(a.setField("QTY", Value::text("x")), RuntimeError) << "a text does not go into a number";
  a.setField("NAME", Value::text(tis("ชื่อ")));
  a.commit();
  a.unlockAll();
  a.goTop();
  // The text is stored padded to the field's width of 20.
  EXPECT_EQ(a.field("NAME").asText(), padRight(tis("ชื่อ"), 20));
  a.goTo(2);
  EXPECT_THROW(a.setField("NAME", Value::text("x")), RuntimeError) << "no record at the end position";
}

// Records 2 and 4 are marked under their own locks; moves still show all four, and only an
// exclusive open may pack them away.
TEST_F(WorkAreaTest, DeletionMarksStayVisibleAndPackRemovesThem) {
  ASSERT_TRUE(NET_USE(s.rt(), table(), false, 10));
  test::fill(s, {"A", "B", "C", "D"});
  WorkArea& a = s.cur();
  for (std::uint32_t n : {2u, 4u}) {
    a.goTo(n);
    ASSERT_TRUE(a.tryLockRecord());
    a.setDeleted(true);
  }
  a.goTo(3);  // leaving the record writes it
  a.unlockAll();
  a.goTo(2);
  EXPECT_TRUE(s.areas().deleted());
  a.goTo(4);
  EXPECT_TRUE(a.deleted());
  long visible = 0;
  for (a.goTop(); !a.eof(); a.skip()) ++visible;
  EXPECT_EQ(visible, 4) << "marked records stay visible to every move";
  // This open is shared, so pack is refused; the table is reopened exclusive just below.
  EXPECT_THROW(a.pack(), RuntimeError) << "pack needs exclusive use";

  s.areas().closeAll();
  ASSERT_TRUE(NET_USE(s.rt(), table(), true, 5));
  s.cur().pack();
  EXPECT_EQ(s.cur().reccount(), 2u);
  s.cur().goTop();
  EXPECT_EQ(s.cur().field("CODE").asText().substr(0, 1), "A");
  s.cur().skip();
  EXPECT_EQ(s.cur().field("CODE").asText().substr(0, 1), "C");
  std::string bytes = test::readFile(dir / "CODES.DBF");
  // After the pack the file is exactly the header, the 2 remaining records and one end-of-file
  // byte 0x1A, so nothing of the removed records remains.
  EXPECT_EQ(bytes.size(), static_cast<std::size_t>(s.cur().table().headerLength() + 2 * s.cur().table().recordLength() + 1));
  EXPECT_EQ(bytes.back(), 0x1A);
}

// fill sets QTY to each record's position, so QTY >= 2 selects B and C; C was marked deleted and
// is copied all the same, mark included.
TEST_F(WorkAreaTest, CopyToTakesTheRecordsThatMeetTheCondition) {
  ASSERT_TRUE(NET_USE(s.rt(), table(), false, 10));
  test::fill(s, {"A", "B", "C"});
  WorkArea& a = s.cur();
  a.goTo(3);
  ASSERT_TRUE(a.tryLockRecord());
  a.setDeleted(true);
  a.unlockAll();
  std::uint32_t n = a.copyTo(dir / "BACKUP.DBF", [&] { return a.field("QTY").num() >= 2; });
  EXPECT_EQ(n, 2u);
  auto copy = DbfFile::open(dir / "BACKUP.DBF");
  ASSERT_EQ(copy->recordCount(), 2u);
  ASSERT_EQ(copy->fields().size(), test::codeFields().size());
  std::string rec(static_cast<std::size_t>(copy->recordLength()), ' ');
  // Record 2 of the copy is C, record 3 of the source.
  copy->readRecord(2, rec.data());
  EXPECT_EQ(rec[0], '*') << "the deletion mark is copied with the record";
  EXPECT_EQ(readField(copy->fields()[0], rec.data()).asText().substr(0, 1), "C");
  // The copy is written first to a temporary named with ".tmp" and the process id; none may remain
  // afterwards.
  EXPECT_FALSE(std::filesystem::exists(dir / ("BACKUP.DBF.tmp" + std::to_string(getpid()))));
}

// A copy larger than the pieces it is written in (1 MB): every record that meets the
// condition arrives once, in order, with the count and the end-of-file mark after the last.
TEST_F(WorkAreaTest, ALargeCopyHoldsEveryRecordInOrder) {
  // Opened exclusive, directly on the work area, so the appends below take no record locks.
  ASSERT_TRUE(s.cur().open(dir / "CODES.DBF", "", true));
  WorkArea& a = s.cur();
  const int records = 60000;  // 45-byte records: about 2.7 MB
  for (int i = 1; i <= records; ++i) {
    a.append();
    a.setField("QTY", Value::number(i));
  }
  a.commit();
  // Dropping every multiple of 3 from 60000 records leaves 40000.
  std::uint32_t n = a.copyTo(dir / "BACKUP.DBF", [&] { return static_cast<long>(a.field("QTY").num()) % 3 != 0; });
  ASSERT_EQ(n, 40000u);
  auto copy = DbfFile::open(dir / "BACKUP.DBF");
  ASSERT_EQ(copy->recordCount(), n);
  std::string rec(static_cast<std::size_t>(copy->recordLength()), ' ');
  long expected = 0;
  for (std::uint32_t r = 1; r <= n; ++r) {
    // The expected QTY skips multiples of 3: copy records 1, 2, 3, 4, 5 hold 1, 2, 4, 5, 7.
    if (++expected % 3 == 0) ++expected;
    copy->readRecord(r, rec.data());
    ASSERT_EQ(readField(copy->fields()[2], rec.data()).num(), expected) << "record " << r;
  }
  // The size proves the header's count matches the records written and that one end-of-file byte
  // follows the last.
  EXPECT_EQ(std::filesystem::file_size(dir / "BACKUP.DBF"),
            static_cast<std::uintmax_t>(copy->headerLength()) + std::uintmax_t{n} * rec.size() + 1);
}

// CRLF and LF both end a line, an empty line is an empty record, the 250-character line is cut to
// the field's 200, and the last line, ended only by 0x1A, still counts: five records.
TEST_F(WorkAreaTest, AppendFromTextMakesOneRecordPerLine) {
  DbfFile::create(dir / "P_ADMIN.DBF", {{"Code", 'C', 200}}, test::ymd(2026, 1, 1));
  std::string longLine(250, 'x');
  test::writeFile(dir / "ticket1.txt", "first line\r\n" + tis("บรรทัดไทย") + "\r\n\r\n" + longLine + "\nlast\x1A");
  ASSERT_TRUE(NET_USE(s.rt(), dir.prefix() + "P_ADMIN", true, 5, "ticprn"));
  WorkArea& a = s.cur();
  EXPECT_EQ(a.appendFromText(dir / "ticket1.txt"), 5u);
  std::vector<std::string> got;
  // The field is defined as "Code" and read as CODE; padding is trimmed before comparing.
  for (a.goTop(); !a.eof(); a.skip()) got.push_back(std::string(rtrimBlanks(a.field("CODE").asText())));
  std::vector<std::string> want = {"first line", tis("บรรทัดไทย"), "", std::string(200, 'x'), "last"};
  EXPECT_EQ(got, want);
  // A missing source file raises an error rather than appending nothing.
  EXPECT_THROW(a.appendFromText(dir / "missing.txt"), RuntimeError);
}

// A missing file throws at once naming NOTHERE.DBF and leaves netError false; a file of 100 'z'
// bytes throws too and is left unchanged.
TEST_F(WorkAreaTest, NetUseOfAMissingOrDamagedFileIsAnErrorNotAWait) {
  try {
    NET_USE(s.rt(), dir.prefix() + "NOTHERE", false, 10);
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_NE(e.description().fileName.find("NOTHERE.DBF"), std::string::npos);
  }
  EXPECT_FALSE(s.rt().netError());
  test::writeFile(dir / "BAD.DBF", std::string(100, 'z'));
  EXPECT_THROW(NET_USE(s.rt(), dir.prefix() + "BAD", false, 10), RuntimeError);
  EXPECT_EQ(test::readFile(dir / "BAD.DBF"), std::string(100, 'z'));
  // The test clock still reads 08:00, so neither failure waited out its 10 seconds.
  EXPECT_EQ(s.ws.clock.secondsSinceMidnight(), 8 * 3600) << "no time was spent waiting";
}

// One entry per open area, each with its alias, whether it is selected, its record number and its
// record count.
TEST_F(WorkAreaTest, TheErrorReportListsTheOpenTables) {
  ASSERT_TRUE(NET_USE(s.rt(), table(), false, 10));
  test::fill(s, {"A", "B"});
  s.cur().goTo(2);
  auto report = s.areas().reportAreas();
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].alias, "CODES");
  EXPECT_TRUE(report[0].selected);
  EXPECT_EQ(report[0].recno, 2);
  EXPECT_EQ(report[0].reccount, 2);
}

struct XroundCase {
  double n;
  int d;
  double want;
};

// 2.4999995 reaches 3 while 2.4999 gives 2: a value just short of the half counts as the half; the
// same allowance takes 1.005, stored in binary slightly below 1.005, to 1.01.
TEST(TableAccessHelpers, XroundRoundsHalfUpWithItsThreshold) {
  const XroundCase cases[] = {
      {2.4999995, 0, 3}, {2.4999, 0, 2}, {2.5, 0, 3}, {-2.7, 0, -2}, {1.005, 2, 1.01}, {0.125, 2, 0.13},
      {-0.125, 2, -0.12}, {1234.5678, 2, 1234.57}, {0, 2, 0},
  };
  for (const XroundCase& c : cases) EXPECT_DOUBLE_EQ(XROUND(c.n, c.d), c.want) << c.n << " to " << c.d;
}

// The number is padded with zeros to the width; one too wide gives that many asterisks, e.g. 123
// in 2 gives "**".
TEST(TableAccessHelpers, ZeroPadsWithZerosOrGivesAsterisks) {
  EXPECT_EQ(ZERO(7, 2), "07");
  EXPECT_EQ(ZERO(123, 2), "**");
  EXPECT_EQ(ZERO(5, 4), "0005");
  EXPECT_EQ(ZERO(12, 2), "12");
  EXPECT_EQ(ZERO(0, 3), "000");
}

// The Station registers the functions; a lower-case lookup such as "zero" finds one, which is
// called with the runtime and a span of argument values.
TEST(TableAccessHelpers, ExpressionsCanCallTheOperations) {
  Station s;
  const NativeFunction* zero = s.rt().functions().find("zero");
  ASSERT_NE(zero, nullptr);
  Value args[] = {Value::number(7), Value::number(2)};
  EXPECT_EQ((*zero)(s.rt(), args), Value::text("07"));
  for (const char* name : {"NET_USE", "FIL_LOCK", "REC_LOCK", "ADD_REC", "OPEN", "E_SEEK", "XROUND"})
    EXPECT_NE(s.rt().functions().find(name), nullptr) << name;
}

}  // namespace
}  // namespace kelvo
