// Insert, remove and navigation checked against a sorted model through thousands of
// random changes, with page splits, merges, a tree emptied to nothing and grown again.
#include <sys/stat.h>

#include <algorithm>

#include "storage/ntx/ntx_file.h"
#include "tests/storage/ntx/ntx_test_util.h"
#include "tests/support/temp_dir.h"

namespace kelvo::test {
namespace {

// Checks everything an index promises against the model: order both ways, count,
// positions, and a clean verify.
void expectMatches(NtxFile& ntx, const Model& model, std::mt19937& rng) {
  ASSERT_EQ(asPairs(ntx.entries()), asPairs(model));
  EXPECT_EQ(ntx.count(), model.size());
  EXPECT_EQ(ntx.verify(), std::vector<std::string>{});

  std::vector<ModelEntry> backward;
  for (auto e = ntx.last(); e; e = ntx.prev(*e)) backward.emplace_back(e->key, e->recno);
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, asPairs(model));

  // In bulk, as a read-ahead walks: runs of pages read at once, whatever lies between the
  // leaves after splits, merges and reused free pages.
  std::vector<ModelEntry> bulk;
  if (auto e = ntx.first()) {
    bulk.emplace_back(e->key, e->recno);
    const std::size_t width = e->key.size();
    NtxEntry at = *e;
    std::string keys;
    std::vector<std::uint32_t> recnos;
    while (ntx.nextEntries(at, 37, keys, recnos) > 0) {
      for (std::size_t i = 0; i < recnos.size(); ++i) bulk.emplace_back(keys.substr(i * width, width), recnos[i]);
      at = {bulk.back().first, bulk.back().second};
      keys.clear();
      recnos.clear();
    }
  }
  EXPECT_EQ(bulk, asPairs(model));

  if (model.empty()) return;
  std::vector<ModelEntry> all = asPairs(model);
  std::uniform_int_distribution<std::size_t> pick(0, all.size() - 1);
  for (int i = 0; i < 20; ++i) {
    std::size_t at = pick(rng);
    EXPECT_EQ(ntx.position({all[at].first, all[at].second}), at + 1) << all[at].first << "/" << all[at].second;
  }
}

class NtxRandomTest : public ::testing::TestWithParam<int> {};

TEST_P(NtxRandomTest, RandomInsertsAndRemovesMatchModelDownToEmptyAndBack) {
  const int keySize = GetParam();
  TempDir dir;
  auto file = dir / "rand.ntx";
  NtxFile::build(file, "code", keySize, 0, false, {});
  auto ntx = NtxFile::open(file);
  std::mt19937 rng(1234 + keySize);
  Model model;

  // Grow with a mix biased to inserts: splits at every level.
  const int ops = keySize >= 200 ? 1500 : 4000;
  std::uniform_int_distribution<int> coin(0, 99);
  std::uniform_int_distribution<std::uint32_t> recnos(1, 400);
  for (int op = 1; op <= ops; ++op) {
    if (model.empty() || coin(rng) < 70) {
      std::string key = randomKey(rng, keySize, 5);
      std::uint32_t recno = recnos(rng);
      ntx->insert(key, recno);
      model.insert({key, recno});
    } else if (coin(rng) < 90) {
      auto it = model.begin();
      std::advance(it, std::uniform_int_distribution<std::size_t>(0, model.size() - 1)(rng));
      EXPECT_TRUE(ntx->remove(it->first, it->second));
      model.erase(it);
    } else {
      std::string key = randomKey(rng, keySize, 5);
      std::uint32_t recno = 100000 + op;  // never inserted
      EXPECT_FALSE(ntx->remove(key, recno));
    }
    if (op % 500 == 0) expectMatches(*ntx, model, rng);
  }
  expectMatches(*ntx, model, rng);
  ASSERT_GT(ntx->header().root, 1024u) << "the root should have split at least once";

  // Empty it: merges all the way up until the root is a lone empty leaf.
  std::vector<ModelEntry> order = asPairs(model);
  std::shuffle(order.begin(), order.end(), rng);
  std::size_t removed = 0;
  for (const auto& [key, recno] : order) {
    ASSERT_TRUE(ntx->remove(key, recno));
    model.erase({key, recno});
    if (++removed % 400 == 0) expectMatches(*ntx, model, rng);
  }
  expectMatches(*ntx, model, rng);
  EXPECT_FALSE(ntx->first());
  EXPECT_FALSE(ntx->last());
  EXPECT_FALSE(ntx->seekGE(""));
  NtxHeader empty = ntx->header();
  EXPECT_NE(empty.freeList, 0u) << "emptied pages go to the free list";
  auto sizeEmpty = std::filesystem::file_size(file);

  // And back: freed pages are reused before the file grows.
  for (int i = 0; i < 200; ++i) {
    std::string key = randomKey(rng, keySize, 5);
    ntx->insert(key, static_cast<std::uint32_t>(i + 1));
    model.insert({key, static_cast<std::uint32_t>(i + 1)});
  }
  expectMatches(*ntx, model, rng);
  EXPECT_EQ(std::filesystem::file_size(file), sizeEmpty);
}

// 4 bytes: 73 items a page; 26: the weighing key; 250: two items a page, the deepest trees.
INSTANTIATE_TEST_SUITE_P(KeySizes, NtxRandomTest, ::testing::Values(4, 26, 250));

TEST(NtxTree, ChangesToABuiltIndexMatchModel) {
  TempDir dir;
  auto file = dir / "built.ntx";
  std::mt19937 rng(77);
  Model model;
  std::vector<NtxEntry> entries;
  for (std::uint32_t r = 1; r <= 5000; ++r) {
    std::string key = randomKey(rng, 12, 8);
    entries.push_back({key, r});
    model.insert({key, r});
  }
  NtxFile::build(file, "left(name,12)", 12, 0, false, entries);
  auto ntx = NtxFile::open(file);
  expectMatches(*ntx, model, rng);
  for (std::uint32_t r = 1; r <= 5000; r += 2) {
    ASSERT_TRUE(ntx->remove(entries[r - 1].key, r));
    model.erase({entries[r - 1].key, r});
    std::string key = randomKey(rng, 12, 8);
    ntx->insert(key, 10000 + r);
    model.insert({key, 10000 + r});
  }
  expectMatches(*ntx, model, rng);
}

// A build tells its beat between its steps: after the keys are packed and sorted, after
// each megabyte of pages written, and once the file is in place; the index is as without.
TEST(NtxTree, ABuildBeatsBetweenItsSteps) {
  TempDir dir;
  std::vector<NtxEntry> entries;
  for (std::uint32_t r = 1; r <= 150000; ++r) entries.push_back({std::to_string(2000000 - r), r});
  int beats = 0;
  NtxFile::build(dir / "beat.ntx", "code", 7, 0, false, entries, Env::system(), [&] { ++beats; });
  // 150,000 keys of 7 bytes fill about 2,500 pages: more than two megabytes written.
  EXPECT_GE(beats, 5);
  auto ntx = NtxFile::open(dir / "beat.ntx");
  EXPECT_EQ(ntx->count(), 150000u);
  EXPECT_EQ(ntx->first()->recno, 150000u);
  EXPECT_TRUE(ntx->verify().empty());
}

// A leaf with room takes a new key in place, in the unused item slot its offset table
// names next. Other writers may lay a page out differently, and a damaged table may name a
// live item as unused: the insert must then neither lose nor overwrite a key.
TEST(NtxTree, InsertsIntoLeavesOfAnyItemLayoutKeepEveryKey) {
  const int keySize = 10;
  const std::uint16_t maxItems = static_cast<std::uint16_t>((1024 - 4) / (keySize + 10) - 1);
  const std::size_t itemSize = keySize + 8, base = 2 + 2 * (std::size_t{maxItems} + 1);
  auto slot = [](std::string& page, std::size_t i) -> std::uint16_t {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(page[2 + 2 * i]) |
                                      (static_cast<unsigned char>(page[3 + 2 * i]) << 8));
  };
  auto setSlot = [](std::string& page, std::size_t i, std::size_t v) {
    page[2 + 2 * i] = static_cast<char>(v & 0xFF);
    page[3 + 2 * i] = static_cast<char>(v >> 8);
  };
  const struct {
    const char* name;
    std::function<void(std::string&, int)> relayout;  // (root page bytes, item count)
  } cases[] = {
      {"as we write it", [](std::string&, int) {}},
      {"items stored in reverse",
       [&](std::string& page, int) {
         std::string copy = page;
         for (std::size_t i = 0; i <= maxItems; ++i) {
           std::size_t to = base + (maxItems - i) * itemSize;
           std::copy_n(copy.begin() + slot(copy, i), itemSize, page.begin() + static_cast<std::ptrdiff_t>(to));
           setSlot(page, i, to);
         }
       }},
      {"unused slot names a live item", [&](std::string& page, int n) { setSlot(page, n + 1, slot(page, 0)); }},
      {"unused slot overlaps a live item",
       [&](std::string& page, int n) { setSlot(page, n + 1, slot(page, n - 1) + itemSize / 2); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto file = dir / "layout.ntx";
    Model model;
    std::vector<NtxEntry> entries;
    for (std::uint32_t r = 1; r <= 6; ++r) {
      entries.push_back({numberKey(r * 10, keySize), r});
      model.insert({numberKey(r * 10, keySize), r});
    }
    NtxFile::build(file, "code", keySize, 0, false, entries);
    std::uint32_t root = NtxFile::open(file)->header().root;
    std::string bytes = readFile(file);
    std::string page = bytes.substr(root, 1024);
    c.relayout(page, 6);
    bytes.replace(root, 1024, page);
    writeFile(file, bytes);

    auto ntx = NtxFile::open(file);
    ASSERT_EQ(asPairs(ntx->entries()), asPairs(model));
    for (std::uint32_t r : {35u, 5u, 65u, 36u}) {
      ntx->insert(numberKey(r, keySize), 100 + r);
      model.insert({numberKey(r, keySize), 100 + r});
      ASSERT_EQ(asPairs(ntx->entries()), asPairs(model)) << "after inserting " << r;
    }
    EXPECT_EQ(ntx->verify(), std::vector<std::string>{});
    EXPECT_EQ(asPairs(NtxFile::open(file)->entries()), asPairs(model));
  }
}

TEST(NtxTree, EqualKeysFollowRecordNumberWhateverTheInsertOrder) {
  TempDir dir;
  auto file = dir / "dup.ntx";
  NtxFile::build(file, "stat", 3, 0, false, {});
  auto ntx = NtxFile::open(file);
  for (std::uint32_t r : {50u, 7u, 300u, 8u, 1u}) ntx->insert("AAA", r);
  ntx->insert("AAB", 2);
  ntx->insert("AA ", 99);
  std::vector<ModelEntry> want = {{"AA ", 99}, {"AAA", 1}, {"AAA", 7}, {"AAA", 8}, {"AAA", 50}, {"AAA", 300}, {"AAB", 2}};
  EXPECT_EQ(asPairs(ntx->entries()), want);
  // Stepping from the middle of a run of equal keys, without any earlier call to lean on.
  auto again = NtxFile::open(file);
  EXPECT_EQ(again->next({"AAA", 8})->recno, 50u);
  EXPECT_EQ(again->prev({"AAA", 8})->recno, 7u);
  EXPECT_EQ(again->position({"AAA", 8}), 4u);
  // Inserting an entry that is already there changes nothing.
  auto version = ntx->header().version;
  ntx->insert("AAA", 7);
  EXPECT_EQ(ntx->count(), 7u);
  EXPECT_EQ(ntx->header().version, version);
}

TEST(NtxTree, EveryChangeBumpsTheVersionCounter) {
  TempDir dir;
  auto file = dir / "ver.ntx";
  NtxFile::build(file, "code", 5, 0, false, {});
  auto ntx = NtxFile::open(file);
  auto v0 = ntx->header().version;
  ntx->insert("AAAAA", 1);
  EXPECT_EQ(ntx->header().version, static_cast<std::uint16_t>(v0 + 1));
  EXPECT_TRUE(ntx->remove("AAAAA", 1));
  EXPECT_EQ(ntx->header().version, static_cast<std::uint16_t>(v0 + 2));
  EXPECT_FALSE(ntx->remove("AAAAA", 1));
  EXPECT_EQ(ntx->header().version, static_cast<std::uint16_t>(v0 + 2));
}

TEST(NtxTree, UniqueIndexKeepsTheFirstRecordOfAKey) {
  TempDir dir;
  auto file = dir / "uniq.ntx";
  NtxFile::build(file, "code", 2, 0, true, {{"BB", 4}, {"AA", 9}, {"AA", 3}, {"BB", 2}});
  auto ntx = NtxFile::open(file);
  EXPECT_EQ(asPairs(ntx->entries()), (std::vector<ModelEntry>{{"AA", 3}, {"BB", 2}}));
  ntx->insert("AA", 1);
  ntx->insert("CC", 5);
  EXPECT_EQ(asPairs(ntx->entries()), (std::vector<ModelEntry>{{"AA", 3}, {"BB", 2}, {"CC", 5}}));
  EXPECT_TRUE(ntx->header().unique);
}

TEST(NtxTree, WrongKeyWidthAndReadOnlyChangesAreRefused) {
  TempDir dir;
  auto file = dir / "w.ntx";
  NtxFile::build(file, "code", 4, 0, false, {{"ABCD", 1}});
  auto ntx = NtxFile::open(file);
  EXPECT_EQ(errorOf([&] { ntx->insert("ABC", 2); }).first, gencode::kArgument);
  auto ro = NtxFile::open(file, true);
  auto [code, text] = errorOf([&] { ro->insert("ABCE", 2); });
  EXPECT_EQ(code, gencode::kArgument);
  EXPECT_NE(text.find("w.ntx"), std::string::npos);
  EXPECT_EQ(ro->count(), 1u);
}

}  // namespace
}  // namespace kelvo::test
