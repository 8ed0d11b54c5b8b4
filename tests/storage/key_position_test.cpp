// Going to the k-th key of the controlling index (the browse's scroll thumb): every place
// of a tree several levels deep, inside a key range, and past either end.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/text.h"
#include "tests/storage/storage_fixture.h"

namespace kelvo {
namespace {

using test::Station;
using test::TempDir;

class KeyPosition : public ::testing::Test {
 protected:
  void SetUp() override { DbfFile::create(dir / "Codes.DBF", test::codeFields(), test::ymd(2026, 1, 1)); }
  void seed(const std::vector<std::string>& codes) {
    ASSERT_TRUE(NET_USE(a.rt(), dir.prefix() + "Codes", true, 10));  // one commit for all
    for (const std::string& c : codes) {
      ASSERT_TRUE(ADD_REC(a.rt(), 0));
      a.cur().setField("CODE", Value::text(c));
    }
    a.cur().commit();
    a.areas().closeAll();
    ASSERT_TRUE(OPEN(a.rt(), dir.prefix(), "Codes", "code", false, "Codes", "Codes"));
  }
  std::string code() { return std::string(rtrimBlanks(a.cur().field("CODE").asText())); }
  TempDir dir;
  Station a;
};

TEST_F(KeyPosition, EveryPlaceOfADeepTreeIsReachedAndReportsItsOwnPosition) {
  // 3000 keys in scrambled order: three levels of pages, entries on branch pages too.
  std::vector<std::string> codes;
  for (int i = 0; i < 3000; ++i) codes.push_back(ZERO((i * 7919) % 3000, 5));
  seed(codes);
  std::sort(codes.begin(), codes.end());
  WorkArea& w = a.cur();
  for (std::uint32_t k = 1; k <= 3000; ++k) {
    w.goPosition(k);
    ASSERT_FALSE(w.eof()) << k;
    ASSERT_EQ(code(), codes[k - 1]) << k;
    ASSERT_EQ(w.position(), k);
  }
  for (std::uint32_t k : {0u, 3001u, 0xFFFFFFFFu}) {
    w.goPosition(k);
    EXPECT_TRUE(w.eof()) << k;
  }
  w.goPosition(2999);
  w.skip();
  EXPECT_EQ(code(), codes[2999]) << "moves go on from the place reached";
}

TEST_F(KeyPosition, InsideAKeyRangeCountsFromTheRangesFirstKey) {
  seed({"2X", "1C", "1A", "3A", "1B", "0Z"});
  WorkArea& w = a.cur();
  w.setScope(std::string("1"));
  struct Case {
    std::uint32_t k;
    const char* code;  // "" = the end position
  } cases[] = {{1, "1A"}, {2, "1B"}, {3, "1C"}, {4, ""}, {0, ""}};
  for (const Case& c : cases) {
    w.goPosition(c.k);
    EXPECT_EQ(w.eof() ? "" : code(), c.code) << c.k;
  }
  w.setScope(std::string("9"));
  w.goPosition(1);
  EXPECT_TRUE(w.eof()) << "an empty range has no first key";
}

TEST_F(KeyPosition, AnotherWorkstationsAppendIsCountedAtTheNextMove) {
  seed({"B", "D"});
  Station b;
  ASSERT_TRUE(OPEN(b.rt(), dir.prefix(), "Codes", "code", false, "Codes", "Codes"));
  a.cur().goPosition(2);
  EXPECT_EQ(code(), "D");
  ASSERT_TRUE(ADD_REC(b.rt(), 0));
  b.cur().setField("CODE", Value::text("C"));
  b.cur().commit();
  b.areas().unlockAll();
  a.cur().goPosition(2);
  EXPECT_EQ(code(), "C");
  a.cur().goPosition(3);
  EXPECT_EQ(code(), "D");
}

}  // namespace
}  // namespace kelvo
