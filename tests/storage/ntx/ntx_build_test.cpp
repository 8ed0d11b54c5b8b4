// The bulk build: the tree it lays down for every size, the header bytes other readers rely
// on, and that a failed build leaves the index it was to replace untouched.
#include <signal.h>
#include <sys/resource.h>

#include <cstring>

#include "storage/ntx/ntx_file.h"
#include "tests/storage/ntx/ntx_test_util.h"
#include "tests/support/temp_dir.h"

namespace kelvo::test {
namespace {

std::uint16_t u16At(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) | (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}
std::uint32_t u32At(const std::string& bytes, std::size_t at) {
  return u16At(bytes, at) | (static_cast<std::uint32_t>(u16At(bytes, at + 2)) << 16);
}

struct BuildCase {
  int keySize;
  int count;
};

class NtxBuildShape : public ::testing::TestWithParam<BuildCase> {};

// Sizes around page and level boundaries: with a 250-byte key a page holds two items, so
// 2, 3, 8, 9, 26, 27 cross from one level to the next.
TEST_P(NtxBuildShape, BuildsASoundTreeHoldingEveryEntryInOrder) {
  auto [keySize, count] = GetParam();
  TempDir dir;
  auto file = dir / "b.ntx";
  std::mt19937 rng(count * 31 + keySize);
  std::vector<NtxEntry> entries;
  Model model;
  for (int i = 0; i < count; ++i) {
    std::string key = randomKey(rng, keySize, 3);
    auto recno = static_cast<std::uint32_t>(count - i);
    entries.push_back({key, recno});
    model.insert({key, recno});
  }
  NtxFile::build(file, "code", keySize, 0, false, entries);
  auto ntx = NtxFile::open(file);
  EXPECT_EQ(ntx->verify(), std::vector<std::string>{});
  EXPECT_EQ(asPairs(ntx->entries()), asPairs(model));
  EXPECT_EQ(ntx->count(), static_cast<std::uint32_t>(count));
  if (count > 0) {
    auto lastEntry = *model.rbegin();
    EXPECT_EQ(ntx->position({lastEntry.first, lastEntry.second}), static_cast<std::uint32_t>(count));
  }
  // Header page plus tree pages, nothing else.
  EXPECT_EQ(std::filesystem::file_size(file) % 1024, 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, NtxBuildShape,
                         ::testing::Values(BuildCase{250, 0}, BuildCase{250, 1}, BuildCase{250, 2}, BuildCase{250, 3},
                                           BuildCase{250, 8}, BuildCase{250, 9}, BuildCase{250, 26},
                                           BuildCase{250, 27}, BuildCase{250, 81}, BuildCase{250, 500},
                                           BuildCase{26, 27}, BuildCase{26, 28}, BuildCase{26, 783},
                                           BuildCase{26, 784}, BuildCase{26, 20000}, BuildCase{1, 300},
                                           BuildCase{8, 5000}));

TEST(NtxBuild, HeaderBytesFollowTheClassicLayout) {
  TempDir dir;
  auto file = dir / "h.ntx";
  NtxFile::build(file, "dtos(wdata->dayin)+wdata->tmin+wdata->ticket1", 26, 0, false, {{std::string(26, 'x'), 1}});
  std::string bytes = readFile(file);
  ASSERT_EQ(bytes.size(), 2048u);
  EXPECT_EQ(u16At(bytes, 0), 6);                 // signature
  EXPECT_EQ(u32At(bytes, 4), 1024u);             // root
  EXPECT_EQ(u32At(bytes, 8), 0u);                // no free page
  EXPECT_EQ(u16At(bytes, 12), 34);               // item size = key size + 8
  EXPECT_EQ(u16At(bytes, 14), 26);               // key size
  EXPECT_EQ(u16At(bytes, 16), 0);                // decimals
  EXPECT_EQ(u16At(bytes, 18), 1020 / 36 - 1);    // items per page
  EXPECT_EQ(u16At(bytes, 20), (1020 / 36 - 1) / 2);
  EXPECT_STREQ(bytes.data() + 22, "dtos(wdata->dayin)+wdata->tmin+wdata->ticket1");
  EXPECT_EQ(bytes[278], 0);                      // not unique
  // The root page: one item, its offset slot, record number and key.
  EXPECT_EQ(u16At(bytes, 1024), 1);
  std::size_t item = 1024 + u16At(bytes, 1026);
  EXPECT_EQ(u32At(bytes, item), 0u);             // a leaf: no child
  EXPECT_EQ(u32At(bytes, item + 4), 1u);
  EXPECT_EQ(bytes.substr(item + 8, 26), std::string(26, 'x'));

  auto ntx = NtxFile::open(file);
  NtxHeader h = ntx->header();
  EXPECT_EQ(h.keyExpression, "dtos(wdata->dayin)+wdata->tmin+wdata->ticket1");
  EXPECT_EQ(h.keySize, 26);
  EXPECT_EQ(h.itemSize, 34);
}

TEST(NtxBuild, RefusesKeysOfTheWrongWidthAndImpossibleSizes) {
  TempDir dir;
  auto file = dir / "bad.ntx";
  EXPECT_EQ(errorOf([&] { NtxFile::build(file, "code", 4, 0, false, {{"ABC", 1}}); }).first, gencode::kArgument);
  EXPECT_EQ(errorOf([&] { NtxFile::build(file, "code", 0, 0, false, {}); }).first, gencode::kArgument);
  EXPECT_EQ(errorOf([&] { NtxFile::build(file, std::string(300, 'x'), 4, 0, false, {}); }).first, gencode::kArgument);
  EXPECT_FALSE(std::filesystem::exists(file));
}

// A write that runs out of room (here the file-size limit stands in for a full disk) must
// leave the index that was there, and no temporary file.
TEST(NtxBuild, FailedBuildLeavesTheOldIndexAsItWas) {
  TempDir dir;
  auto file = dir / "keep.ntx";
  NtxFile::build(file, "code", 10, 0, false, {{"0000000001", 1}, {"0000000002", 2}});
  std::string before = readFile(file);

  std::vector<NtxEntry> many;
  for (std::uint32_t i = 0; i < 50000; ++i) many.push_back({numberKey(i, 10), i + 1});
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 64 * 1024;
  setrlimit(RLIMIT_FSIZE, &small);
  auto [code, text] = errorOf([&] { NtxFile::build(file, "code", 10, 0, false, many); });
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(code, gencode::kWrite);
  EXPECT_NE(text.find("keep.ntx"), std::string::npos) << text;
  EXPECT_EQ(readFile(file), before);
  std::size_t files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u);
}

TEST(NtxBuild, ReplacesAnExistingIndexWhole) {
  TempDir dir;
  auto file = dir / "r.ntx";
  NtxFile::build(file, "old", 3, 0, false, {{"AAA", 1}, {"BBB", 2}});
  NtxFile::build(file, "new", 5, 0, false, {{"CCCCC", 7}});
  auto ntx = NtxFile::open(file);
  EXPECT_EQ(ntx->header().keyExpression, "new");
  EXPECT_EQ(asPairs(ntx->entries()), (std::vector<ModelEntry>{{"CCCCC", 7}}));
}

}  // namespace
}  // namespace kelvo::test
