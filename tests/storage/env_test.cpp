// The file layer: the atomic file write under failures, and durability as the fault-
// injecting layer observes it (a power loss keeps what was synced and nothing else).
#include "core/env.h"

#include <gtest/gtest.h>

#include "tests/storage/storage_fixture.h"
#include "tests/support/fault_env.h"

namespace kelvo {
namespace {

using test::FaultEnv;
using test::Station;
using test::TempDir;

int filesIn(const std::filesystem::path& dir) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) (void)e, ++n;
  return n;
}

std::string contentOf(const std::filesystem::path& p) {
  auto f = Env::system().open(p, OpenMode::ReadOnly);
  std::string s(f->size(), '\0');
  f->readAt(0, s.data(), s.size());
  return s;
}

// Each way the atomic write can fail part-way leaves the old file and no temporary file.
TEST(AtomicWrite, AFailureAtAnyStepKeepsTheOldFileAndLeavesNoTemporaryFile) {
  struct Case {
    const char* what;
    int failWrite, failSync, err;
  };
  for (const Case& c : {Case{"full disk", 1, 0, ENOSPC}, Case{"write error", 1, 0, EIO}, Case{"sync error", 0, 1, EIO}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    FaultEnv env;
    writeFileAtomically(env, dir / "KELVO.INI", "old");
    env.failWrite(c.failWrite, c.err);
    env.failSync(c.failSync, c.err);
    try {
      writeFileAtomically(env, dir / "KELVO.INI", "new");
      ADD_FAILURE() << "the failure was not reported";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), c.err);
    }
    EXPECT_EQ(contentOf(dir / "KELVO.INI"), "old");
    EXPECT_EQ(filesIn(dir.path()), 1);
  }
}

TEST(FaultEnv, PowerLossKeepsWhatWasSyncedAndDropsTheRest) {
  TempDir dir;
  FaultEnv env;
  auto f = env.open(dir / "a", OpenMode::CreateNew);
  f->writeAt(0, "synced", 6);
  f->sync();
  f->writeAt(6, " and not", 8);
  auto g = env.open(dir / "b", OpenMode::CreateNew);
  g->writeAt(0, "never synced", 12);
  env.crashAfterWrite(1);
  f->writeAt(0, "SYNCED", 6);
  EXPECT_TRUE(env.crashed());
  EXPECT_THROW(f->writeAt(0, "x", 1), std::system_error) << "the machine has stopped";
  EXPECT_THROW(f->sync(), std::system_error);
  f.reset();
  g.reset();
  env.powerLoss();
  EXPECT_EQ(contentOf(dir / "a"), "synced");
  EXPECT_FALSE(std::filesystem::exists(dir / "b"));
}

// A committed record survives a power loss right after the commit; with the syncs skipped
// the same run loses it, which shows that the first half depends on them.
TEST(Durability, ACommittedRecordSurvivesAPowerLossAndIsLostWithoutTheSync) {
  for (bool skipSyncs : {false, true}) {
    SCOPED_TRACE(skipSyncs ? "syncs skipped" : "syncs made");
    TempDir dir;
    DbfFile::create(dir / "CODES.DBF", test::codeFields(), test::ymd(2026, 1, 1));
    {
      Station s;
      s.cur().open(dir / "CODES.DBF", "", false);
      s.cur().buildIndex(dir / "CODES.NTX", "CODE");
    }
    FaultEnv env;
    {
      Station s;
      s.rt().attachEnv(&env);
      WorkArea& a = s.cur();
      ASSERT_TRUE(a.open(dir / "CODES.DBF", "", false));
      a.attachIndex(dir / "CODES.NTX");
      env.skipSyncs(skipSyncs);
      test::fill(s, {"A1", "B2"});
      env.crashAfterWrite(1);  // whatever is written after the commits is never finished
      a.goTop();
    }
    env.powerLoss();
    Station s;
    WorkArea& a = s.cur();
    ASSERT_TRUE(a.open(dir / "CODES.DBF", "", false));
    a.attachIndex(dir / "CODES.NTX");
    EXPECT_TRUE(a.indexes()[0].file->verify().empty());
    EXPECT_EQ(a.reccount(), skipSyncs ? 0u : 2u);
    EXPECT_EQ(a.seek("B2", false), !skipSyncs);
  }
}

}  // namespace
}  // namespace kelvo
