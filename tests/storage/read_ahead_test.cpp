// Reading ahead: a bulk reader's skips served from batches of entries and records read
// under one lock. It visits what moving record by record visits, sees another
// workstation's commit from the next batch on, and starts afresh after a write of its own.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/text.h"
#include "tests/storage/storage_fixture.h"

namespace kelvo {
namespace {

using test::Station;
using test::TempDir;

// More than two batches of 256, so that a scan crosses batch edges.
constexpr int kRecords = 700;

std::string codeOf(int i) { return "C" + ZERO((i * 337) % 1000, 3); }  // not in record order

struct Seen {
  std::uint32_t recno;
  std::string code, name;
  bool deleted;
  bool operator==(const Seen&) const = default;
};

class ReadAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DbfFile::create(dir / "CODES.DBF", test::codeFields(), test::ymd(2026, 1, 1));
    Station s;
    WorkArea& w = s.cur();
    ASSERT_TRUE(w.open(dir / "CODES.DBF", "CODES", true));
    for (int i = 0; i < kRecords; ++i) {
      w.append();
      w.setField("CODE", Value::text(codeOf(i)));
      w.setField("NAME", Value::text("first " + codeOf(i)));
      if (i % 7 == 3) w.setDeleted(true);
    }
    w.commit();
    w.buildIndex(dir / "CODES.NTX", "CODE");
    w.close();
    open(a);
    open(b);
  }

  void open(Station& s) {
    ASSERT_TRUE(s.cur().open(dir / "CODES.DBF", "CODES", false));
    s.cur().attachIndex(dir / "CODES.NTX");
  }

  static Seen here(WorkArea& w) {
    return {w.recno(), std::string(rtrimBlanks(w.field("CODE").asText())),
            std::string(rtrimBlanks(w.field("NAME").asText())), w.deleted()};
  }

  // Every record from the top to the end, `atEach` run on each before moving on.
  static std::vector<Seen> scan(WorkArea& w, bool ahead, const std::function<void(WorkArea&)>& atEach = {}) {
    std::optional<WorkArea::ReadAhead> batches;
    if (ahead) batches.emplace(w);
    std::vector<Seen> seen;
    for (w.goTop(); !w.eof(); w.skip()) {
      seen.push_back(here(w));
      if (atEach) atEach(w);
    }
    return seen;
  }

  void changeName(std::uint32_t recno, const std::string& name) {
    WorkArea& w = b.cur();
    w.goTo(recno);
    ASSERT_TRUE(w.tryLockRecord());
    w.setField("NAME", Value::text(name));
    w.commit();
    w.unlockAll();
  }

  TempDir dir;
  Station a, b;
};

TEST_F(ReadAheadTest, VisitsWhatMovingRecordByRecordVisits) {
  struct Case {
    const char* what;
    int order;
    std::optional<std::string> scope;
    std::size_t expected;
  };
  std::size_t inC1 = 0;
  for (int i = 0; i < kRecords; ++i) inC1 += codeOf(i).rfind("C1", 0) == 0;
  for (const Case& c : {Case{"index order", 1, std::nullopt, kRecords}, Case{"record order", 0, std::nullopt, kRecords},
                        Case{"within a key range", 1, "C1", inC1}, Case{"an empty key range", 1, "D", 0}}) {
    SCOPED_TRACE(c.what);
    WorkArea& w = a.cur();
    w.setOrder(c.order);
    w.setScope(c.scope);
    std::vector<Seen> stepByStep = scan(w, false);
    std::vector<Seen> ahead = scan(w, true);
    EXPECT_EQ(ahead.size(), c.expected);
    EXPECT_EQ(ahead, stepByStep);
    EXPECT_TRUE(w.eof());
    EXPECT_EQ(w.recno(), static_cast<std::uint32_t>(kRecords + 1));
    for (std::size_t i = 1; c.order == 1 && i < ahead.size(); ++i) ASSERT_LT(ahead[i - 1].code, ahead[i].code);
  }
}

// A batch is the table as it was when it was read: a change committed meanwhile by another
// workstation shows from the next batch on, and a record it appends is visited at the end.
TEST_F(ReadAheadTest, AnotherWorkstationsCommitShowsFromTheNextBatchOn) {
  WorkArea& w = a.cur();
  std::vector<Seen> before = scan(w, false);
  const std::uint32_t inThisBatch = before[10].recno, inALaterOne = before[600].recno;
  int visited = 0;
  std::vector<Seen> seen = scan(w, true, [&](WorkArea&) {
    if (++visited != 2) return;  // the first skip has read the batch this record came in
    changeName(inThisBatch, "second");
    changeName(inALaterOne, "second");
    WorkArea& other = b.cur();
    ASSERT_TRUE(other.append());
    other.setField("CODE", Value::text("Z01"));
    other.commit();
    other.unlockAll();
  });
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kRecords + 1));
  EXPECT_EQ(seen[10].name, before[10].name) << "read with the first batch, before the change";
  EXPECT_EQ(seen[600].name, "second");
  EXPECT_EQ(seen.back().code, "Z01");
  // Moving afresh sees the change at once.
  w.goTo(inThisBatch);
  EXPECT_EQ(here(w).name, "second");
}

// Writing the current record drops the batch: when its key moves, the next skip goes on
// from where the record now stands, as it does record by record (here, past the last key:
// without the batch dropped, the old successors would follow).
TEST_F(ReadAheadTest, AWriteOfItsOwnStartsAfresh) {
  for (bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "read ahead" : "record by record");
    int visited = 0;
    std::uint32_t moved = 0;
    std::vector<Seen> seen = scan(a.cur(), ahead, [&](WorkArea& w) {
      if (++visited != 5) return;
      moved = w.recno();
      ASSERT_TRUE(w.tryLockRecord());
      w.setField("CODE", Value::text("Y" + std::string(rtrimBlanks(w.field("CODE").asText()))));
      w.commit();
      w.unlockAll();
    });
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen.back().recno, moved);
    ASSERT_TRUE(a.cur().seek("Y", true));
    EXPECT_EQ(a.cur().recno(), moved);
    // Put back for the next round.
    ASSERT_TRUE(a.cur().tryLockRecord());
    a.cur().setField("CODE", Value::text(seen.back().code));
    a.cur().commit();
    a.cur().unlockAll();
  }
}

}  // namespace
}  // namespace kelvo
