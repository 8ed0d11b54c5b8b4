// Exclusive use: changes held in memory reach the file whichever way exclusive use ends,
// the file on disk always holds one whole state (a crash loses held changes, never the
// tree's soundness), and a flush that cannot grow the file leaves it as it was.
#include <signal.h>
#include <sys/resource.h>

#include "storage/ntx/ntx_file.h"
#include "tests/storage/ntx/ntx_test_util.h"
#include "tests/support/temp_dir.h"

namespace kelvo::test {
namespace {

// What another reader of the file finds there now: every entry, and the faults of a walk.
void expectOnDisk(const std::filesystem::path& file, const Model& model, const std::string& when) {
  auto reader = NtxFile::open(file, true);
  EXPECT_EQ(asPairs(reader->entries()), asPairs(model)) << when;
  EXPECT_EQ(reader->count(), model.size()) << when;
  EXPECT_EQ(reader->verify(), std::vector<std::string>{}) << when;
}

// Random inserts and removes: splits, merges, pages freed and taken again while held.
void change(NtxFile& ntx, Model& model, std::mt19937& rng, int ops) {
  std::uniform_int_distribution<int> coin(0, 99);
  for (int op = 0; op < ops; ++op) {
    if (model.empty() || coin(rng) < 60) {
      std::string key = randomKey(rng, 26, 5);
      auto recno = static_cast<std::uint32_t>(coin(rng) + 1);
      ntx.insert(key, recno);
      model.insert({key, recno});
    } else {
      auto it = model.begin();
      std::advance(it, std::uniform_int_distribution<std::size_t>(0, model.size() - 1)(rng));
      ASSERT_TRUE(ntx.remove(it->first, it->second));
      model.erase(it);
    }
  }
}

enum class Ending { Flush, Commit, EndExclusiveUse, Close };

TEST(NtxExclusive, HeldChangesReachTheFileHoweverExclusiveUseEnds) {
  const struct {
    const char* name;
    Ending ending;
  } cases[] = {
      {"flush", Ending::Flush},
      {"commit", Ending::Commit},
      {"end of exclusive use", Ending::EndExclusiveUse},
      {"close", Ending::Close},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto file = dir / "held.ntx";
    std::mt19937 rng(77);
    std::vector<NtxEntry> seed;
    Model model;
    for (std::uint32_t i = 1; i <= 300; ++i) {
      std::string key = randomKey(rng, 26, 5);
      seed.push_back({key, i});
      model.insert({key, i});
    }
    NtxFile::build(file, "code", 26, 0, false, seed);
    Model built = model;
    auto ntx = NtxFile::open(file);
    ntx->setExclusiveUse(true);

    // Held: the file still holds the built state, whole.
    change(*ntx, model, rng, 2000);
    expectOnDisk(file, built, "before any flush");
    EXPECT_EQ(asPairs(ntx->entries()), asPairs(model));

    // A flush in between, then more changes on top of the written state.
    ntx->flush();
    expectOnDisk(file, model, "after a flush");
    Model flushed = model;
    change(*ntx, model, rng, 2000);
    expectOnDisk(file, flushed, "changes held after a flush");

    switch (c.ending) {
      case Ending::Flush: ntx->flush(); break;
      case Ending::Commit: ntx->commit(); break;
      case Ending::EndExclusiveUse: ntx->setExclusiveUse(false); break;
      case Ending::Close: ntx.reset(); break;
    }
    expectOnDisk(file, model, "at the end");
    if (ntx) {  // still usable, and its counts agree with the file
      EXPECT_EQ(ntx->count(), model.size());
      EXPECT_EQ(ntx->verify(), std::vector<std::string>{});
    }
  }
}

// Counting and verifying read the file itself: they see the held changes too.
TEST(NtxExclusive, CountPositionAndVerifySeeHeldChanges) {
  TempDir dir;
  auto file = dir / "count.ntx";
  NtxFile::build(file, "code", 26, 0, false, {});
  auto ntx = NtxFile::open(file);
  ntx->setExclusiveUse(true);
  Model model;
  std::mt19937 rng(5);
  change(*ntx, model, rng, 3000);
  EXPECT_EQ(ntx->count(), model.size());
  std::vector<ModelEntry> all = asPairs(model);
  for (std::size_t at : {std::size_t{0}, all.size() / 2, all.size() - 1})
    EXPECT_EQ(ntx->position({all[at].first, all[at].second}), at + 1);
  change(*ntx, model, rng, 500);
  EXPECT_EQ(ntx->verify(), std::vector<std::string>{});
  EXPECT_EQ(asPairs(ntx->entries()), asPairs(model));
}

// The file-size limit stands in for a full disk: the flush fails with a write error, the
// file keeps every byte it had after the last flush, and the held changes are all written
// by the next flush once there is room.
TEST(NtxExclusive, FlushThatCannotGrowTheFileLeavesItAsItWasAndKeepsTheChanges) {
  TempDir dir;
  auto file = dir / "full.ntx";
  NtxFile::build(file, "code", 26, 0, false, {});
  auto ntx = NtxFile::open(file);
  ntx->setExclusiveUse(true);
  Model model;
  for (std::uint32_t i = 0; i < 100; ++i) {
    ntx->insert(numberKey(i * 7, 26), i + 1);
    model.insert({numberKey(i * 7, 26), i + 1});
  }
  ntx->flush();
  Model flushed = model;
  std::string before = readFile(file);
  for (std::uint32_t i = 100; i < 600; ++i) {
    ntx->insert(numberKey(i * 7, 26), i + 1);
    model.insert({numberKey(i * 7, 26), i + 1});
  }

  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old;
  limit.rlim_cur = before.size();
  setrlimit(RLIMIT_FSIZE, &limit);
  auto failure = errorOf([&] { ntx->commit(); });
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);

  ASSERT_EQ(failure.first, gencode::kWrite);
  EXPECT_NE(failure.second.find("full.ntx"), std::string::npos);
  EXPECT_EQ(readFile(file), before);
  expectOnDisk(file, flushed, "after the failed flush");

  EXPECT_EQ(asPairs(ntx->entries()), asPairs(model));
  ntx->commit();
  expectOnDisk(file, model, "after the flush that had room");
}

}  // namespace
}  // namespace kelvo::test
