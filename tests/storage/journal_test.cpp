// The rollback journal on its own, with a small spill threshold so that a save holding more
// than it spills several times: what a save wrote is read back whole before and after its
// commit, and a crash at any write of a spilled save leaves the file as it was before that
// save or as the save made it, never a mix.
#include "storage/journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/fault_env.h"
#include "tests/support/temp_dir.h"

namespace kelvo {
namespace {

using test::FaultEnv;
using test::TempDir;

constexpr std::int64_t kSmallSpill = 4096;

std::string contentOf(Env& env, const std::filesystem::path& p) {
  auto f = env.open(p, OpenMode::ReadOnly);
  std::string s(f->size(), '\0');
  s.resize(f->readAt(0, s.data(), s.size()));
  return s;
}

// Where two contents first differ (their sizes, when one is the start of the other); -1 when
// they are the same. Keeps a failure's message short.
long firstDifference(const std::string& a, const std::string& b) {
  auto m = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (m.first == a.end() && m.second == b.end()) return -1;
  return static_cast<long>(m.first - a.begin());
}

void writeModel(std::string& model, std::uint64_t at, const std::string& bytes) {
  if (model.size() < at + bytes.size()) model.resize(at + bytes.size(), '\0');
  model.replace(at, bytes.size(), bytes);
}

struct Write {
  std::uint64_t at;
  std::string bytes;
};

// The writes of one save in the shapes the engine makes: records of a DBF appended and
// rewritten (289 bytes, across block edges), NTX pages (1 KB, aligned) added and rewritten,
// and the header rewritten last.
std::vector<Write> aSave(std::uint64_t startSize, int records, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Write> ws;
  std::uint64_t end = startSize;
  for (int i = 0; i < records; ++i) {
    char fill = static_cast<char>('A' + rng() % 26);
    switch (rng() % 4) {
      case 0:
      case 1:  // a record appended
        ws.push_back({end, std::string(289, fill)});
        end += 289;
        break;
      case 2:  // a record rewritten in place
        ws.push_back({rng() % (end - 289), std::string(289, fill)});
        break;
      default:  // a page written at an aligned place, maybe past the end
        ws.push_back({(rng() % (end / 1024 + 2)) * 1024, std::string(1024, fill)});
        end = std::max<std::uint64_t>(end, ws.back().at + 1024);
        break;
    }
  }
  ws.push_back({0, std::string(32, 'H')});
  return ws;
}

std::string startingFile() {
  std::string s;
  for (int i = 0; i < 9000; ++i) s.push_back(static_cast<char>('a' + i % 23));
  return s;
}

TEST(JournalSpill, WritesOfASpilledSaveAreReadBackWholeBeforeAndAfterCommit) {
  struct Case {
    const char* what;
    int records;
    std::int64_t spill;
  };
  for (const Case& c : {Case{"no spill", 10, Journal::kSpillBytes}, Case{"spills often", 400, kSmallSpill},
                        Case{"spill of one block", 200, 1024}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Env& env = Env::system();
    std::string model = startingFile();
    {
      auto f = env.open(dir / "T.DBF", OpenMode::ReadWriteCreate);
      f->writeAt(0, model.data(), model.size());
    }
    Journal j(env, dir / "T.DBF", false, c.spill);
    auto f = j.open(dir / "T.DBF", OpenMode::ReadWrite);
    j.begin();
    for (const Write& w : aSave(model.size(), c.records, 7)) {
      f->writeAt(w.at, w.bytes.data(), w.bytes.size());
      writeModel(model, w.at, w.bytes);
      ASSERT_EQ(f->size(), model.size());
    }
    std::string seen(model.size(), '\0');
    f->readAt(0, seen.data(), seen.size());
    ASSERT_EQ(firstDifference(seen, model), -1) << "read back before the commit";
    EXPECT_EQ(j.spilled(), c.spill == kSmallSpill || c.spill == 1024);
    j.commit();
    EXPECT_FALSE(j.hot());
    EXPECT_EQ(firstDifference(contentOf(env, dir / "T.DBF"), model), -1) << "on disk after the commit";
  }
}

// A crash after each write of a spilled save (the journal's, the spilled blocks', the
// commit's), then a power loss: the next one to open rolls the journal back and finds the
// file as it was before the save, or, once the journal was emptied, as the save made it.
TEST(JournalSpill, ACrashAtAnyWriteOfASpilledSaveLeavesTheFileBeforeOrAfterIt) {
  const std::string before = startingFile();
  const std::vector<Write> save = aSave(before.size(), 120, 11);
  std::string after = before;
  for (const Write& w : save) writeModel(after, w.at, w.bytes);

  int seenAfter = 0, seenBefore = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("crash after write " + std::to_string(n));
    TempDir dir;
    FaultEnv env;
    {
      auto f = env.open(dir / "T.DBF", OpenMode::ReadWriteCreate);
      f->writeAt(0, before.data(), before.size());
      f->sync();
    }
    bool finished = false;
    {
      Journal j(env, dir / "T.DBF", false, kSmallSpill);
      auto f = j.open(dir / "T.DBF", OpenMode::ReadWrite);
      env.crashAfterWrite(n);
      try {
        j.begin();
        for (const Write& w : save) f->writeAt(w.at, w.bytes.data(), w.bytes.size());
        j.commit();
        finished = !env.crashed();
      } catch (const std::system_error&) {
      }
    }
    env.powerLoss();
    env.clearFaults();
    {
      Journal j(env, dir / "T.DBF");
      if (j.hot()) j.rollBackHot();
    }
    std::string now = contentOf(env, dir / "T.DBF");
    if (now == after) {
      ++seenAfter;
    } else {
      ASSERT_EQ(firstDifference(now, before), -1) << "neither before nor after the save";
      ++seenBefore;
    }
    if (finished) break;
  }
  EXPECT_GT(seenBefore, 3) << "the walk crashed in the spills";
  EXPECT_GE(seenAfter, 1);
}

// A spilled save that is given up, or whose commit fails, puts the file back as it was.
TEST(JournalSpill, ASpilledSaveDiscardedOrFailingAtCommitIsRolledBack) {
  for (bool failCommit : {false, true}) {
    SCOPED_TRACE(failCommit ? "commit fails" : "discarded");
    TempDir dir;
    FaultEnv env;
    const std::string before = startingFile();
    {
      auto f = env.open(dir / "T.DBF", OpenMode::ReadWriteCreate);
      f->writeAt(0, before.data(), before.size());
      f->sync();
    }
    Journal j(env, dir / "T.DBF", false, kSmallSpill);
    auto f = j.open(dir / "T.DBF", OpenMode::ReadWrite);
    j.begin();
    for (const Write& w : aSave(before.size(), 100, 3)) f->writeAt(w.at, w.bytes.data(), w.bytes.size());
    ASSERT_TRUE(j.spilled());
    if (failCommit) {
      env.failWrite(1, ENOSPC);
      EXPECT_THROW(j.commit(), std::system_error);
    } else {
      j.discard();
    }
    EXPECT_FALSE(j.hot());
    EXPECT_EQ(firstDifference(contentOf(env, dir / "T.DBF"), before), -1);
  }
}

// A long save tells its heartbeat between the steps of each spill and of its commit.
TEST(JournalSpill, TheHeartbeatComesDuringSpillsAndTheCommit) {
  TempDir dir;
  Env& env = Env::system();
  const std::string before = startingFile();
  {
    auto f = env.open(dir / "T.DBF", OpenMode::ReadWriteCreate);
    f->writeAt(0, before.data(), before.size());
  }
  Journal j(env, dir / "T.DBF", false, kSmallSpill);
  int beats = 0;
  j.setHeartbeat([&] { ++beats; });
  auto f = j.open(dir / "T.DBF", OpenMode::ReadWrite);
  j.begin();
  for (const Write& w : aSave(before.size(), 100, 5)) f->writeAt(w.at, w.bytes.data(), w.bytes.size());
  ASSERT_TRUE(j.spilled());
  const int inSpills = beats;
  EXPECT_GT(inSpills, 0);
  j.commit();
  EXPECT_GT(beats, inSpills);
  const int afterCommit = beats;
  j.setHeartbeat(nullptr);
  j.begin();
  f->writeAt(0, "x", 1);
  j.commit();
  EXPECT_EQ(beats, afterCommit) << "no beat once it is cleared";
}

// An ordinary save empties its journal without waiting for the disk: the files were synced
// before, and a journal that a power loss brings back records what they hold once the save
// is made. Whoever finds it then keeps the save when the files hold all of it, and undoes it
// when anything differs from it (the save was cut short before it reached both files).
TEST(JournalAfterState, AJournalBroughtBackByAPowerLossKeepsAMadeSaveAndUndoesAnUnfinishedOne) {
  struct Case {
    const char* what;
    std::function<void(Env&, const std::filesystem::path&)> disturb;  // the files after the power loss
    bool kept;
  };
  auto poke = [](const char* file, std::uint64_t at) {
    return [=](Env& env, const std::filesystem::path& dir) {
      auto f = env.open(dir / file, OpenMode::ReadWrite);
      f->writeAt(at, "?", 1);
    };
  };
  const Case cases[] = {
      {"the files hold the whole save", [](Env&, const std::filesystem::path&) {}, true},
      {"the index lacks one written page", poke("T.NTX", 2048 + 5), false},
      {"the table lacks its header", poke("T.DBF", 3), false},
      {"the table is cut back to its old length",
       [](Env& env, const std::filesystem::path& dir) { env.open(dir / "T.DBF", OpenMode::ReadWrite)->truncate(9000); },
       false},
      {"the index is missing",
       [](Env& env, const std::filesystem::path& dir) { env.remove(dir / "T.NTX"); }, false},
  };
  const std::string before = startingFile();  // 9,000 bytes each
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    FaultEnv env;
    for (const char* name : {"T.DBF", "T.NTX"}) {
      auto f = env.open(dir / name, OpenMode::ReadWriteCreate);
      f->writeAt(0, before.data(), before.size());
      f->sync();
    }
    std::string dbfAfter = before, ntxAfter = before;
    {
      Journal j(env, dir / "T.DBF");
      auto dbf = j.open(dir / "T.DBF", OpenMode::ReadWrite);
      auto ntx = j.open(dir / "T.NTX", OpenMode::ReadWrite);
      j.begin();
      for (const Write& w : aSave(before.size(), 6, 17)) {
        dbf->writeAt(w.at, w.bytes.data(), w.bytes.size());
        writeModel(dbfAfter, w.at, w.bytes);
      }
      ntx->writeAt(2048, std::string(1024, 'P').data(), 1024);
      ntx->writeAt(9216, std::string(1024, 'Q').data(), 1024);  // a page added
      writeModel(ntxAfter, 2048, std::string(1024, 'P'));
      writeModel(ntxAfter, 9216, std::string(1024, 'Q'));
      const int syncs = env.syncs();
      j.commit();
      EXPECT_FALSE(j.hot());
      EXPECT_EQ(env.syncs() - syncs, 3) << "the journal, then both files together; no sync for the cut";
    }
    env.powerLoss();  // the cut was never synced: the journal is back
    c.disturb(env, dir.path());
    Journal j(env, dir / "T.DBF");
    ASSERT_TRUE(j.hot());
    j.rollBackHot();
    EXPECT_FALSE(j.hot());
    const bool keptDbf = contentOf(env, dir / "T.DBF") == dbfAfter;
    EXPECT_EQ(keptDbf, c.kept);
    if (!c.kept) {
      EXPECT_EQ(firstDifference(contentOf(env, dir / "T.DBF"), before), -1) << "the table undone";
      if (env.exists(dir / "T.NTX"))
        EXPECT_EQ(firstDifference(contentOf(env, dir / "T.NTX"), before), -1) << "the index undone";
    } else {
      EXPECT_EQ(firstDifference(contentOf(env, dir / "T.NTX"), ntxAfter), -1);
    }
  }
}

// A save whose files failed to sync is reported as failed. When even its undo cannot be
// written, the journal stays hot; whoever finds it must undo the save even though the files
// (in the system's memory, where the failed sync left them) hold all of it, or a save
// reported as failed would stay.
TEST(JournalAfterState, ASaveReportedAsFailedIsUndoneEvenWhenItsFilesHoldIt) {
  TempDir dir;
  FaultEnv env;
  const std::string before = startingFile();
  {
    auto f = env.open(dir / "T.DBF", OpenMode::ReadWriteCreate);
    f->writeAt(0, before.data(), before.size());
    f->sync();
  }
  const std::vector<Write> save = aSave(before.size(), 6, 23);
  std::string after = before;
  for (const Write& w : save) writeModel(after, w.at, w.bytes);
  {
    Journal j(env, dir / "T.DBF");
    auto f = j.open(dir / "T.DBF", OpenMode::ReadWrite);
    j.begin();
    for (const Write& w : save) f->writeAt(w.at, w.bytes.data(), w.bytes.size());
    env.failSync(2);        // the table's sync, after the journal's
    env.crashAfterSync(3);  // the next sync that works is the last: the undo cannot be written
    EXPECT_THROW(j.commit(), std::system_error);
    EXPECT_TRUE(env.crashed());
  }
  env.clearFaults();  // running again, nothing lost from memory
  {
    auto f = env.open(dir / "T.DBF", OpenMode::ReadWrite);
    f->writeAt(0, after.data(), after.size());
  }
  Journal j(env, dir / "T.DBF");
  ASSERT_TRUE(j.hot());
  j.rollBackHot();
  EXPECT_EQ(firstDifference(contentOf(env, dir / "T.DBF"), before), -1);
}

// A hot journal left by an earlier version (format 1, records sealed with 32-bit FNV-1a
// byte by byte) is still rolled back, up to its first record that does not check out.
// The journal is written here byte by byte as that version laid it out.
TEST(JournalFormat, AHotJournalOfTheByteWiseFormatIsRolledBack) {
  auto fnv32 = [](std::uint32_t salt, const std::string& bytes) {
    std::uint32_t h = 2166136261u ^ salt;
    for (unsigned char c : bytes) {
      h ^= c;
      h *= 16777619u;
    }
    return h;
  };
  auto le = [](std::uint64_t v, int width) {
    std::string out;
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    return out;
  };
  const std::uint32_t salt = 0x5EED1234;
  auto sealed = [&](const std::string& record, bool damaged) {
    std::uint32_t sum = fnv32(salt, record);
    return record + le(damaged ? sum ^ 1u : sum, 4);
  };
  const std::string before = startingFile();  // 9,000 bytes
  struct Case {
    const char* what;
    bool secondDamaged;
  } cases[] = {{"every record sound", false}, {"the second block's checksum wrong", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Env& env = Env::system();
    // The save had rewritten blocks 0 and 1 and grown the file when its writer died.
    std::string during = before;
    during.replace(0, 2048, std::string(2048, '#'));
    during += std::string(3000, '+');
    {
      auto f = env.open(dir / "T.DBF", OpenMode::ReadWriteCreate);
      f->writeAt(0, during.data(), during.size());
    }
    std::string journal = std::string("KELVOJNL") + le(1, 4) + le(salt, 4);
    journal += sealed(std::string("F") + le(0, 4) + le(before.size(), 8) + le(5, 2) + "T.DBF", false);
    journal += sealed(std::string("B") + le(0, 4) + le(0, 8) + le(1024, 4) + before.substr(0, 1024), false);
    journal += sealed(std::string("B") + le(0, 4) + le(1024, 8) + le(1024, 4) + before.substr(1024, 1024),
                      c.secondDamaged);
    {
      auto f = env.open(Journal::journalPathFor(dir / "T.DBF"), OpenMode::ReadWriteCreate);
      f->writeAt(0, journal.data(), journal.size());
    }
    Journal j(env, dir / "T.DBF");
    ASSERT_TRUE(j.hot());
    j.rollBackHot();
    EXPECT_FALSE(j.hot());
    std::string expected = before;
    if (c.secondDamaged) expected.replace(1024, 1024, std::string(1024, '#'));
    EXPECT_EQ(firstDifference(contentOf(env, dir / "T.DBF"), expected), -1);
  }
}

}  // namespace
}  // namespace kelvo
