// Two handles on one file stand for two workstations: whatever one changes, the other sees
// at its next call, whatever it had cached.
#include "storage/ntx/ntx_file.h"
#include "tests/storage/ntx/ntx_test_util.h"
#include "tests/support/temp_dir.h"

namespace kelvo::test {
namespace {

TEST(NtxShared, ChangesThroughOneHandleAreSeenByTheOtherAtItsNextCall) {
  TempDir dir;
  auto file = dir / "shared.ntx";
  std::vector<NtxEntry> entries;
  Model model;
  for (std::uint32_t i = 0; i < 5000; ++i) {
    entries.push_back({numberKey(i * 10, 8), i + 1});
    model.insert({numberKey(i * 10, 8), i + 1});
  }
  NtxFile::build(file, "code", 8, 0, false, entries);
  auto a = NtxFile::open(file);
  auto b = NtxFile::open(file);

  // b warms every cache it has: pages, counts, and where it stands.
  auto at = b->seekGE(numberKey(20000, 8));
  ASSERT_TRUE(at);
  EXPECT_EQ(b->position(*at), 2001u);
  EXPECT_EQ(b->count(), 5000u);

  // a puts a key right after b's entry, and enough before it to split pages.
  a->insert(numberKey(20001, 8), 90001);
  model.insert({numberKey(20001, 8), 90001});
  for (std::uint32_t i = 0; i < 600; ++i) {
    a->insert(numberKey(i * 10 + 5, 8), 80000 + i);
    model.insert({numberKey(i * 10 + 5, 8), 80000 + i});
  }
  a->commit();

  auto nextEntry = b->next(*at);
  ASSERT_TRUE(nextEntry);
  EXPECT_EQ(nextEntry->recno, 90001u);
  EXPECT_EQ(b->count(), 5601u);
  EXPECT_EQ(b->position(*at), 2601u);
  EXPECT_EQ(asPairs(b->entries()), asPairs(model));

  // And back the other way: b removes, a sees it.
  ASSERT_EQ(a->position({numberKey(20001, 8), 90001}), 2602u);
  ASSERT_TRUE(b->remove(numberKey(20001, 8), 90001));
  EXPECT_EQ(a->position({numberKey(20001, 8), 90001}), 0u);
  EXPECT_EQ(a->count(), 5600u);
  EXPECT_EQ(a->next(*at)->key, numberKey(20010, 8));
  EXPECT_EQ(a->header().version, b->header().version);
}

// Positions after a change made by this handle come from the counts it kept, and must
// still be right for entries on either side of the change.
TEST(NtxShared, PositionsStayRightAcrossOwnChanges) {
  TempDir dir;
  auto file = dir / "pos.ntx";
  std::vector<NtxEntry> entries;
  for (std::uint32_t i = 0; i < 3000; ++i) entries.push_back({numberKey(i * 2, 6), i + 1});
  NtxFile::build(file, "code", 6, 0, false, entries);
  auto ntx = NtxFile::open(file);
  EXPECT_EQ(ntx->position({numberKey(5998, 6), 3000}), 3000u);
  EXPECT_EQ(ntx->position({numberKey(0, 6), 1}), 1u);
  for (std::uint32_t i = 0; i < 500; ++i) ntx->insert(numberKey(i * 2 + 1, 6), 5000 + i);  // before 1000
  for (std::uint32_t i = 0; i < 200; ++i) ASSERT_TRUE(ntx->remove(numberKey(4000 + i * 2, 6), 2001 + i));
  EXPECT_EQ(ntx->position({numberKey(0, 6), 1}), 1u);
  EXPECT_EQ(ntx->position({numberKey(999, 6), 5499}), 1000u);
  EXPECT_EQ(ntx->position({numberKey(5998, 6), 3000}), 3300u);
  EXPECT_EQ(ntx->count(), 3300u);
}

}  // namespace
}  // namespace kelvo::test
