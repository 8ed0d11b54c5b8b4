// Seeking and stepping: exact, prefix and soft seeks as the table engine builds them from
// seekGE, code-page-874 byte order, and steps from entries that are no longer there.
#include "storage/ntx/ntx_file.h"
#include "tests/storage/ntx/ntx_test_util.h"
#include "tests/support/temp_dir.h"

namespace kelvo::test {
namespace {

class NtxSeek : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<NtxEntry> entries = {{"AB  ", 1}, {"ABC ", 7}, {"ABC ", 3}, {"ABD ", 4}, {"B   ", 5}, {"BA  ", 6}};
    // Enough filler that the entries span several pages and levels.
    for (std::uint32_t i = 0; i < 3000; ++i) entries.push_back({"M" + numberKey(i, 3), 100 + i});
    NtxFile::build(dir_ / "s.ntx", "code", 4, 0, false, entries);
    ntx_ = NtxFile::open(dir_ / "s.ntx");
  }
  TempDir dir_;
  std::unique_ptr<NtxFile> ntx_;
};

struct SeekCase {
  const char* search;
  const char* foundKey;  // nullptr: past the end
  std::uint32_t recno;
};

TEST_F(NtxSeek, SeekGEFindsTheFirstKeyNotBelowTheSearchOverItsLength) {
  const SeekCase cases[] = {
      {"ABC ", "ABC ", 3},  // exact: the lowest record number of equal keys
      {"ABC", "ABC ", 3},   // a shorter key is a prefix
      {"AB", "AB  ", 1},
      {"A", "AB  ", 1},
      {"ABCA", "ABD ", 4},  // soft: the next greater key
      {"AC", "B   ", 5},    // a prefix with its last byte raised: past every key it begins
      {"", "AB  ", 1},      // nothing to match: the first key
      {"M150", "M150", 250},
      {"M1505", "M150", 250},  // longer than the key: cut to the key size
      {"Z", nullptr, 0},
  };
  for (const auto& c : cases) {
    auto e = ntx_->seekGE(c.search);
    if (!c.foundKey) {
      EXPECT_FALSE(e) << c.search;
      continue;
    }
    ASSERT_TRUE(e) << c.search;
    EXPECT_EQ(e->key, c.foundKey) << c.search;
    EXPECT_EQ(e->recno, c.recno) << c.search;
  }
  // From the soft-seek position of "AC", one step back is the last key beginning with "AB".
  EXPECT_EQ(ntx_->prev(*ntx_->seekGE("AC"))->key, "ABD ");
}

TEST_F(NtxSeek, StepsFromAnEntryThatWasRemovedInBetween) {
  auto at = ntx_->seekGE("ABC");  // ("ABC ", 3)
  ASSERT_TRUE(at);
  // Another handle removes it; this one steps from where it stood.
  auto other = NtxFile::open(dir_ / "s.ntx");
  ASSERT_TRUE(other->remove("ABC ", 3));
  EXPECT_EQ(ntx_->next(*at)->recno, 7u);
  EXPECT_EQ(ntx_->prev(*at)->key, "AB  ");
  EXPECT_EQ(ntx_->position(*at), 0u);
  EXPECT_EQ(ntx_->position({"ABC ", 7}), 2u);
}

TEST_F(NtxSeek, FirstLastAndTheEnds) {
  EXPECT_EQ(ntx_->first()->key, "AB  ");
  EXPECT_EQ(ntx_->last()->key, "M999");
  EXPECT_FALSE(ntx_->prev(*ntx_->first()));
  EXPECT_FALSE(ntx_->next(*ntx_->last()));
  EXPECT_EQ(ntx_->position(*ntx_->last()), ntx_->count());
  EXPECT_EQ(ntx_->count(), 3006u);
}

// Code page 874 puts Thai letters at 0xA1 and above; keys compare as unsigned bytes, so
// every Thai key follows every ASCII key and Thai consonants keep their code order
// (ก 0xA1, ข 0xA2, ค 0xA4, ฮ 0xCE), with a leading vowel such as เ (0xE0) after them all.
TEST(NtxThai, Cp874KeysOrderAsUnsignedBytes) {
  TempDir dir;
  auto file = dir / "thai.ntx";
  const std::string kor = "\xA1", khor = "\xA2", khokhwai = "\xA4", hor = "\xCE", sara_e = "\xE0";
  std::vector<std::string> keys = {sara_e + kor + " ", kor + "  ", "Z  ", hor + "  ", khokhwai + kor + " ",
                                   khor + "  ", "1  ", kor + khor + " "};
  std::vector<NtxEntry> entries;
  for (std::size_t i = 0; i < keys.size(); ++i) entries.push_back({keys[i], static_cast<std::uint32_t>(i + 1)});
  NtxFile::build(file, "name", 3, 0, false, entries);
  auto ntx = NtxFile::open(file);
  std::vector<std::string> want = {"1  ", "Z  ", kor + "  ", kor + khor + " ", khor + "  ", khokhwai + kor + " ",
                                   hor + "  ", sara_e + kor + " "};
  std::vector<std::string> got;
  for (const auto& e : ntx->entries()) got.push_back(e.key);
  EXPECT_EQ(got, want);
  // Inserted keys land in the same order.
  ntx->insert(khor + kor + " ", 20);
  EXPECT_EQ(ntx->next({khor + "  ", 6})->key, khor + kor + " ");
  EXPECT_EQ(ntx->seekGE(kor)->key, kor + "  ");
  EXPECT_EQ(ntx->seekGE("\xA3")->key, khokhwai + kor + " ");
}

}  // namespace
}  // namespace kelvo::test
