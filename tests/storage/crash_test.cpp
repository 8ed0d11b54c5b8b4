// Saves under crashes and write errors, through the fault-injecting file layer: every write
// point of an append, a key change (old key out, new key in), page splits and merges, and a
// pack is visited in turn. After a crash that drops everything not synced, the next
// workstation to open the table finds every committed record, through every index, and
// sound indexes; after a failed write or sync the save is reported, leaves the files as they
// were, and succeeds when made again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <random>
#include <set>

#include "core/text.h"
#include "storage/journal.h"
#include "storage/work_area_save.h"
#include "tests/storage/storage_fixture.h"
#include "tests/support/fault_env.h"

namespace kelvo {
namespace {

using test::FaultEnv;
using test::Station;
using test::TempDir;

// The state a test expects: code -> name of every committed record.
using Expected = std::map<std::string, std::string>;

std::string code(int i) { return "C" + std::string(ZERO(i, 4)); }

// A table of codes with two indexes (CODE and NAME), `n` records, names "M" + code. Made
// once for each size, then copied.
void makeSite(const std::filesystem::path& dir, int n, Expected& expected) {
  for (int i = 1; i <= n; ++i) expected[code(i * 2)] = "M" + code(i * 2);
  static std::map<int, std::unique_ptr<TempDir>> made;
  auto& tpl = made[n];
  if (!tpl) {
    tpl = std::make_unique<TempDir>();
    DbfFile::create(*tpl / "CODES.DBF", test::codeFields(), test::ymd(2026, 1, 1));
    Station s;
    WorkArea& a = s.cur();
    ASSERT_TRUE(a.open(*tpl / "CODES.DBF", "", true));
    for (int i = 1; i <= n; ++i) {
      a.append();
      a.setField("CODE", Value::text(code(i * 2)));
      a.setField("NAME", Value::text("M" + code(i * 2)));
    }
    a.commit();
    a.buildIndex(*tpl / "CODES.NTX", "CODE");
    a.buildIndex(*tpl / "NAMES.NTX", "NAME");
    a.close();
  }
  for (const char* f : {"CODES.DBF", "CODES.NTX", "NAMES.NTX", "CODES.JNL"})
    std::filesystem::copy_file(*tpl / f, dir / f, std::filesystem::copy_options::overwrite_existing);
}

void openBoth(WorkArea& a, const std::filesystem::path& dir, bool exclusive = false) {
  ASSERT_TRUE(a.open(dir / "CODES.DBF", "", exclusive));
  a.attachIndex(dir / "CODES.NTX");
  a.attachIndex(dir / "NAMES.NTX");
}

bool blankRecord(WorkArea& a) {
  return trimBlanks(a.field("CODE").asText()).empty() && trimBlanks(a.field("NAME").asText()).empty();
}

// The table as the next workstation finds it: both indexes sound and holding exactly the
// keys of the records (blank records of an interrupted append aside), and every expected
// record there with its name. `maybe` lists the records of the save cut short: either state.
void checkSite(const std::filesystem::path& dir, const Expected& expected, const Expected& maybe = {}) {
  Station s;
  WorkArea& a = s.cur();
  ASSERT_TRUE(a.open(dir / "CODES.DBF", "", false));
  EXPECT_EQ(std::filesystem::file_size(Journal::journalPathFor(dir / "CODES.DBF")), 0u)
      << "the journal is rolled back at the open";
  // Nothing for repair or reindex: both indexes there, no temporary file left beside them.
  for (const char* ix : {"CODES.NTX", "NAMES.NTX"}) ASSERT_TRUE(std::filesystem::exists(dir / ix)) << ix << " missing";
  for (const auto& e : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path() << " left behind";
  a.attachIndex(dir / "CODES.NTX");
  a.attachIndex(dir / "NAMES.NTX");
  std::vector<std::vector<NtxEntry>> want(2);
  Expected found;
  a.setOrder(0);
  for (a.goTop(); !a.eof(); a.skip(1)) {
    if (blankRecord(a)) continue;
    for (std::size_t i = 0; i < 2; ++i) want[i].push_back({a.currentKey(i), a.recno()});
    std::string c(trimBlanks(a.field("CODE").asText()));
    EXPECT_FALSE(found.count(c)) << "record " << c << " twice";
    found[c] = std::string(trimBlanks(a.field("NAME").asText()));
  }
  for (std::size_t i = 0; i < 2; ++i) {
    NtxFile& f = *a.indexes()[i].file;
    EXPECT_EQ(f.verify(), std::vector<std::string>{}) << f.path();
    std::sort(want[i].begin(), want[i].end(), [](const NtxEntry& x, const NtxEntry& y) {
      return x.key != y.key ? x.key < y.key : x.recno < y.recno;
    });
    std::vector<NtxEntry> got = f.entries();
    ASSERT_EQ(got.size(), want[i].size()) << f.path();
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].key, want[i][k].key) << f.path();
      EXPECT_EQ(got[k].recno, want[i][k].recno) << f.path();
    }
  }
  for (const auto& [c, name] : expected) {
    auto m = maybe.find(c);
    auto it = found.find(c);
    if (it == found.end()) {
      EXPECT_TRUE(m != maybe.end() && m->second.empty()) << "committed record " << c << " lost";
      continue;
    }
    EXPECT_TRUE(it->second == name || (m != maybe.end() && it->second == m->second))
        << c << " reads " << it->second << ", committed " << name;
    a.setOrder(1);
    EXPECT_TRUE(a.seek(c, false)) << c << " not found through the CODE index";
    a.setOrder(2);
    EXPECT_TRUE(a.seek(it->second, false)) << c << " not found through the NAME index";
  }
  for (const auto& [c, name] : found)
    EXPECT_TRUE(expected.count(c) || maybe.count(c)) << "record " << c << " was never saved";
}

// One operation of a scenario: changes the open work area, and says what is committed once
// it returns (`done`) and what the state of the save in progress may be (`maybe`; an empty
// name: the record may be missing).
struct Step {
  std::function<void(WorkArea&)> run;
  Expected done;
  Expected maybe;
};

Step appendStep(const std::string& c, const std::string& name) {
  return {[=](WorkArea& a) {
            ASSERT_TRUE(a.append());
            a.setField("CODE", Value::text(c));
            a.setField("NAME", Value::text(name));
            a.commit();
            a.unlockAll();
          },
          {{c, name}},
          {{c, ""}}};
}

Step renameStep(const std::string& c, const std::string& from, const std::string& to) {
  return {[=](WorkArea& a) {
            a.setOrder(1);
            ASSERT_TRUE(a.seek(c, false));
            ASSERT_TRUE(a.tryLockRecord());
            a.setField("NAME", Value::text(to));
            a.commit();
            a.unlockAll();
          },
          {{c, to}},
          {{c, from}}};
}

struct Scenario {
  const char* name;
  int records;  // in the site before
  std::vector<Step> steps;
  bool exclusive = false;
};

std::vector<Scenario> scenarios() {
  std::vector<Scenario> all;
  all.push_back({"append", 10, {appendStep("C0005", "NEW5")}});
  all.push_back({"key change", 10, {renameStep(code(6), "M" + code(6), "A" + code(6))}});
  // 49 keys fill the CODE index's one leaf (50 items a page); more split it.
  all.push_back({"page split", 49, {appendStep("C0041", "MC0041"), appendStep("C0043", "MC0043"), appendStep("C0045", "MC0045")}});
  {
    // The NAME index holds 60 keys in two leaves (33 items a page, 16 at least): moving 16
    // names from the first to the end splits the second and empties the first below half.
    Scenario s{"page split and merge", 60, {}};
    for (int i = 1; i <= 16; ++i) s.steps.push_back(renameStep(code(i * 2), "M" + code(i * 2), "Z" + code(i * 2)));
    all.push_back(std::move(s));
  }
  {
    Scenario s{"exclusive appends", 10, {}, true};
    for (int i = 0; i < 3; ++i) s.steps.push_back(appendStep("C" + std::string(ZERO(101 + 2 * i, 4)), "X"));
    all.push_back(std::move(s));
  }
  return all;
}

// Runs the scenario against a fresh site; returns the writes it made.
int runScenario(const Scenario& sc, const std::filesystem::path& dir, FaultEnv& env, Expected& expected,
                Expected& maybe) {
  makeSite(dir, sc.records, expected);
  Station s;
  s.rt().attachEnv(&env);
  WorkArea& a = s.cur();
  openBoth(a, dir, sc.exclusive);
  env.clearFaults();
  try {
    for (const Step& step : sc.steps) {
      maybe = step.maybe;
      step.run(a);
      for (const auto& [c, name] : step.done) expected[c] = name;
      maybe.clear();
    }
    a.close();
  } catch (const RuntimeError&) {
  }
  return env.writes();
}

TEST(CrashWalk, EveryWritePointOfEachSaveLeavesEveryCommittedRecordAndSoundIndexes) {
  for (const Scenario& sc : scenarios()) {
    SCOPED_TRACE(sc.name);
    int total;
    {
      TempDir dir;
      FaultEnv env;
      Expected expected, maybe;
      total = runScenario(sc, dir.path(), env, expected, maybe);
      ASSERT_GT(total, 0);
      env.powerLoss();  // a clean run: everything it committed is on disk
      checkSite(dir.path(), expected);
    }
    for (int n = 1; n <= total; ++n) {
      SCOPED_TRACE("crash after write " + std::to_string(n) + " of " + std::to_string(total));
      TempDir dir;
      FaultEnv env;
      Expected expected, maybe;
      makeSite(dir.path(), sc.records, expected);
      Station s;
      s.rt().attachEnv(&env);
      WorkArea& a = s.cur();
      openBoth(a, dir.path(), sc.exclusive);
      env.clearFaults();
      env.crashAfterWrite(n);
      try {
        for (const Step& step : sc.steps) {
          maybe = step.maybe;
          step.run(a);
          for (const auto& [c, name] : step.done) expected[c] = name;
          maybe.clear();
        }
        a.close();
      } catch (const RuntimeError&) {
      }
      EXPECT_TRUE(env.crashed());
      try {
        s.areas().closeAll();
      } catch (const RuntimeError&) {
      }
      env.powerLoss();
      checkSite(dir.path(), expected, maybe);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// The first save of a table makes its journal: a power loss at any write of that save must
// find the journal's name on disk, or half the save could not be undone. (The file layer
// here forgets a new file's name at a power loss unless its folder was synced after.)
// A table held alone may have its files replaced (a code table restored from its copy). A
// save cuts its journal without a sync; the exclusive open makes that cut durable first, so
// that a power loss afterwards never brings back a journal whose before-images would then
// be written into the new files.
TEST(CrashWalk, FilesReplacedUnderAnExclusiveOpenAreNeverWrittenByAnOldJournal) {
  TempDir dir, other;
  FaultEnv env;
  Expected before, replacement;
  makeSite(dir.path(), 10, before);
  makeSite(other.path(), 60, replacement);
  {
    Station s;
    s.rt().attachEnv(&env);
    WorkArea& a = s.cur();
    openBoth(a, dir.path());
    appendStep("C0005", "NEW5").run(a);
    a.close();
    openBoth(a, dir.path(), true);
    for (const char* f : {"CODES.DBF", "CODES.NTX", "NAMES.NTX"}) {
      std::string bytes;
      {
        auto in = env.open(other.path() / f, OpenMode::ReadOnly);
        bytes.resize(in->size());
        in->readAt(0, bytes.data(), bytes.size());
      }
      const std::filesystem::path tmp = dir.path() / (std::string(f) + ".new");
      {
        auto out = env.open(tmp, OpenMode::CreateNew);
        out->writeAt(0, bytes.data(), bytes.size());
        out->sync();
      }
      env.rename(tmp, dir.path() / f);
    }
    env.syncDir(dir.path());
    a.close();
  }
  env.powerLoss();
  checkSite(dir.path(), replacement);
}

TEST(CrashWalk, TheJournalMadeForTheFirstSaveOutlivesAPowerLoss) {
  const Scenario sc{"append", 10, {appendStep("C0005", "NEW5")}};
  int writes = 0, syncs = 0;
  {
    TempDir dir;
    FaultEnv env;
    Expected e, m;
    writes = runScenario(sc, dir.path(), env, e, m);
    syncs = env.syncs();
  }
  // Every write, then every sync (the syncs of one save run at the same time: after one of
  // them the others' files are still as before, and only the journal can put them back).
  for (int n = 1; n <= writes + syncs; ++n) {
    const bool atSync = n > writes;
    const int at = atSync ? n - writes : n;
    SCOPED_TRACE(std::string("power loss after ") + (atSync ? "sync " : "write ") + std::to_string(at));
    TempDir dir;
    FaultEnv env;
    Expected expected, maybe;
    makeSite(dir.path(), sc.records, expected);
    std::filesystem::remove(dir.path() / "CODES.JNL");
    env.loseUnsyncedNames(true);
    {
      Station s;
      s.rt().attachEnv(&env);
      WorkArea& a = s.cur();
      openBoth(a, dir.path());
      env.clearFaults();
      if (atSync)
        env.crashAfterSync(at);
      else
        env.crashAfterWrite(at);
      try {
        maybe = sc.steps[0].maybe;
        sc.steps[0].run(a);
      } catch (const RuntimeError&) {
      }
      try {
        s.areas().closeAll();
      } catch (const RuntimeError&) {
      }
    }
    env.powerLoss();
    checkSite(dir.path(), expected, maybe);
    if (::testing::Test::HasFailure()) return;
  }
}

// A write or sync that fails (I/O error, full disk) at any point: the save is reported, the
// files stay sound, and the same save made again succeeds.
TEST(FailureWalk, AFailedSaveIsReportedRolledBackAndCanBeMadeAgain) {
  struct Fault {
    const char* what;
    bool sync;
    int err;
  };
  for (const Scenario& sc : scenarios()) {
    if (sc.exclusive) continue;  // below: a save of exclusive use retried by commit
    for (const Fault& f : {Fault{"write error", false, EIO}, Fault{"full disk", false, ENOSPC},
                           Fault{"sync error", true, EIO}}) {
      int total;
      {
        TempDir dir;
        FaultEnv env;
        Expected e, m;
        runScenario(sc, dir.path(), env, e, m);
        total = f.sync ? env.syncs() : env.writes();
      }
      for (int n = 1; n <= total; ++n) {
        SCOPED_TRACE(std::string(sc.name) + ", " + f.what + " at " + std::to_string(n) + " of " + std::to_string(total));
        TempDir dir;
        FaultEnv env;
        Expected expected;
        makeSite(dir.path(), sc.records, expected);
        {
          Station s;
          s.rt().attachEnv(&env);
          WorkArea& a = s.cur();
          openBoth(a, dir.path());
          env.clearFaults();
          if (f.sync)
            env.failSync(n, f.err);
          else
            env.failWrite(n, f.err);
          bool reported = false;
          for (const Step& step : sc.steps) {
            try {
              step.run(a);
            } catch (const RuntimeError& e) {
              reported = true;
              EXPECT_EQ(e.description().genCode, gencode::kWrite) << e.what();
              // Made again: the pending record is still in the work area; an append
              // refused before it took a number is made whole again.
              if (a.eof() || !a.recordLocked(a.recno()))
                step.run(a);
              else {
                a.commit();
                a.unlockAll();
              }
            }
            for (const auto& [c, name] : step.done) expected[c] = name;
          }
          EXPECT_TRUE(reported);
          a.close();
        }
        checkSite(dir.path(), expected);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

// In exclusive use the save runs until commit; a failed commit keeps the changes, and the
// next commit writes them.
TEST(FailureWalk, AFailedCommitInExclusiveUseKeepsTheChangesForTheNextCommit) {
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    TempDir dir;
    FaultEnv env;
    Expected expected;
    makeSite(dir.path(), 10, expected);
    {
      Station s;
      s.rt().attachEnv(&env);
      WorkArea& a = s.cur();
      openBoth(a, dir.path(), true);
      for (int i = 0; i < 3; ++i) {
        a.append();
        a.setField("CODE", Value::text(code(101 + 2 * i)));
        a.setField("NAME", Value::text("X"));
        expected[code(101 + 2 * i)] = "X";
      }
      env.clearFaults();
      env.failWrite(n, ENOSPC);
      EXPECT_THROW(a.commit(), RuntimeError);
      a.commit();
      a.close();
    }
    checkSite(dir.path(), expected);
  }
}

// Files this process left as temporaries, renamed as a process that is no more would have
// left them (the next open keeps those of a process still running on the machine).
void asIfLeftByADeadProcess(const std::filesystem::path& dir) {
  const std::string mine = ".tmp" + std::to_string(::getpid());
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    bool changed = false;
    for (std::size_t at; (at = name.find(mine)) != std::string::npos; changed = true)
      name.replace(at, mine.size(), ".tmp99999999");
    if (changed) std::filesystem::rename(e.path(), dir / name);
  }
}

// The pack both pack walks make: a site of 40 weighings with every third marked deleted,
// opened exclusively through `env`, its faults cleared.
void readyToPack(Station& s, FaultEnv& env, const std::filesystem::path& dir, Expected& expected) {
  makeSite(dir, 40, expected);
  s.rt().attachEnv(&env);
  openBoth(s.cur(), dir, true);
  WorkArea& a = s.cur();
  a.setOrder(0);
  for (a.goTop(); !a.eof(); a.skip(1))
    if (a.recno() % 3 == 0) a.setDeleted(true);
  a.commit();
  env.clearFaults();
}

// What `count` counts of that pack made without a fault: the points a walk visits.
template <class Count>
int countOfACleanPack(Count count) {
  TempDir dir;
  FaultEnv env;
  Expected expected;
  Station s;
  readyToPack(s, env, dir.path(), expected);
  s.cur().pack();
  EXPECT_EQ(s.cur().reccount(), 27u);
  return count(env);
}

// Pack: a crash after any step (a write, a sync of a file or of the folder, a cut, a rename
// or a removal; killed, or with the power lost and new names not yet synced into their
// folder lost too) leaves the table and both its indexes as they were before the pack or as
// the pack made them, every live record, and no temporary file after the next open. The
// pack writes a new table and new indexes and switches to them by rename: the walk covers
// every rename of the switch.
TEST(CrashWalk, PackCutShortAtAnyStepLosesNoLiveRecord) {
  const int total = countOfACleanPack([](FaultEnv& env) { return env.steps(); });
  for (int n = 1; n <= 2 * total; ++n) {
    const bool powerLoss = n > total;
    const int at = powerLoss ? n - total : n;
    SCOPED_TRACE(std::string(powerLoss ? "power loss" : "killed") + " after step " + std::to_string(at) + " of " +
                 std::to_string(total) + " steps");
    TempDir dir;
    FaultEnv env;
    Expected expected, maybe;
    {
      Station s;
      readyToPack(s, env, dir.path(), expected);
      env.loseUnsyncedNames(powerLoss);
      env.crashAfterStep(at);
      try {
        s.cur().pack();
      } catch (const RuntimeError&) {
      }
      try {
        s.areas().closeAll();
      } catch (const RuntimeError&) {
      }
    }
    if (powerLoss) env.powerLoss();
    std::uint32_t seenFirst = 0;
    {
      // Rolls back or completes the pack (its journal may still need its new files), and
      // then reads the table as it is from now on, never the file it replaced.
      Station s;
      ASSERT_TRUE(s.cur().open(dir.path() / "CODES.DBF", "", false));
      seenFirst = s.cur().reccount();
    }
    asIfLeftByADeadProcess(dir.path());
    {
      Station s;
      ASSERT_TRUE(s.cur().open(dir.path() / "CODES.DBF", "", false));
      std::uint32_t count = s.cur().reccount();
      EXPECT_TRUE(count == 40 || count == 27) << count << " records: half a pack";
      EXPECT_EQ(count, seenFirst) << "the open that completed the pack read the old table";
    }
    // Live records are records 1, 2, 4, 5, ...; deleted ones may be gone or still there.
    for (int i = 1; i <= 40; ++i)
      if (i % 3 == 0) {
        maybe[code(i * 2)] = "M" + code(i * 2);
        expected.erase(code(i * 2));
      }
    checkSite(dir.path(), expected, maybe);
    if (::testing::Test::HasFailure()) return;
  }
}

// A pack whose write or sync fails (I/O error, full disk) at any point: the failure is
// reported, the table and its indexes are as before the pack or as it made them (a failure
// after its commit leaves the switch to the next open), no temporary file stays, and the
// pack made again succeeds.
TEST(FailureWalk, AFailedPackIsReportedAndCanBeMadeAgain) {
  struct Fault {
    const char* what;
    bool sync;
    int err;
  };
  for (const Fault& f : {Fault{"write error", false, EIO}, Fault{"full disk", false, ENOSPC},
                         Fault{"sync error", true, EIO}}) {
    const int total = countOfACleanPack([&](FaultEnv& env) { return f.sync ? env.syncs() : env.writes(); });
    for (int n = 1; n <= total; ++n) {
      SCOPED_TRACE(std::string(f.what) + " at " + std::to_string(n) + " of " + std::to_string(total));
      TempDir dir;
      FaultEnv env;
      Expected expected;
      {
        Station s;
        readyToPack(s, env, dir.path(), expected);
        WorkArea& a = s.cur();
        if (f.sync)
          env.failSync(n, f.err);
        else
          env.failWrite(n, f.err);
        bool reported = false;
        try {
          a.pack();
        } catch (const RuntimeError& e) {
          reported = true;
          EXPECT_TRUE(e.description().genCode == gencode::kWrite || e.description().genCode == gencode::kCreate)
              << e.what();
        }
        EXPECT_TRUE(reported);
        env.clearFaults();
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
          EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path() << " left behind";
        if (!a.used()) openBoth(a, dir.path(), true);  // closed by a failure after the commit
        const std::uint32_t after = a.reccount();
        EXPECT_TRUE(after == 40 || after == 27) << after << " records: half a pack";
        a.pack();
        EXPECT_EQ(a.reccount(), 27u);
        a.close();
      }
      for (int i = 3; i <= 40; i += 3) expected.erase(code(i * 2));
      checkSite(dir.path(), expected);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Two workstations saving at once, one killed at a random moment: the next one opens the
// table (rolling back whatever save was cut short) and finds every record either reported
// committed, and sound indexes.
TEST(KilledWorkstation, TwoWorkstationsSavingOneKilledLeavesASoundTable) {
  constexpr int kSaves = 80;
  TempDir dir;
  Expected expected;
  makeSite(dir.path(), 20, expected);
  int pipes[2][2];
  pid_t kids[2];
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(::pipe(pipes[k]), 0);
    kids[k] = fork();
    ASSERT_GE(kids[k], 0);
    if (kids[k] == 0) {
      ::close(pipes[k][0]);
      int rc = 0;
      try {
        Station s;
        WorkArea& a = s.cur();
        openBoth(a, dir.path());
        for (int i = 0; i < kSaves; ++i) {
          std::string c = "K" + std::to_string(k) + std::string(ZERO(i, 3));
          // The other workstation may hold the append lock for a moment: try again, as
          // ADD_REC does.
          while (!a.append()) ::usleep(1000);
          a.setField("CODE", Value::text(c));
          a.setField("NAME", Value::text("N" + c));
          a.commit();
          a.unlockAll();
          if (i % 4 == 3) {  // and a key change of an earlier one
            a.setOrder(1);
            std::string old = "K" + std::to_string(k) + std::string(ZERO(i - 3, 3));
            if (a.seek(old, false) && a.tryLockRecord()) {
              a.setField("NAME", Value::text("R" + old));
              a.commit();
              a.unlockAll();
              std::string line = old + " R" + old + "\n";
              if (::write(pipes[k][1], line.data(), line.size()) < 0) rc = 3;
            }
          }
          std::string line = c + " N" + c + "\n";
          if (::write(pipes[k][1], line.data(), line.size()) < 0) rc = 3;
        }
      } catch (const RuntimeError& e) {
        std::fprintf(stderr, "workstation %d: %s\n", k, e.description().description.c_str());
        rc = 2;
      } catch (const std::exception& e) {
        std::fprintf(stderr, "workstation %d: %s\n", k, e.what());
        rc = 2;
      }
      _exit(rc);
    }
    ::close(pipes[k][1]);
  }
  // A moment chosen at random, not a timing to check: whatever the moment, the table must
  // come out sound.
  std::mt19937 rng(std::random_device{}());
  ::usleep(std::uniform_int_distribution<int>(20000, 300000)(rng));
  ::kill(kids[0], SIGKILL);
  for (int k = 0; k < 2; ++k) {
    int status = 0;
    ASSERT_EQ(waitpid(kids[k], &status, 0), kids[k]);
    if (k == 1) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "the surviving workstation ended with status " << status << " (2: an error, printed above)";
    }
    std::string all;
    char buf[4096];
    ssize_t r;
    while ((r = ::read(pipes[k][0], buf, sizeof buf)) > 0) all.append(buf, static_cast<std::size_t>(r));
    ::close(pipes[k][0]);
    for (std::size_t at = 0; at < all.size();) {
      std::size_t nl = all.find('\n', at);
      if (nl == std::string::npos) break;  // cut short by the kill
      std::string line = all.substr(at, nl - at);
      std::size_t sp = line.find(' ');
      expected[line.substr(0, sp)] = line.substr(sp + 1);
      at = nl + 1;
    }
  }
  // The killed one's save in progress may or may not be there; everything reported is.
  Expected maybe;
  for (int i = 0; i < kSaves; ++i) {
    std::string c = "K0" + std::string(ZERO(i, 3));
    if (!expected.count(c)) maybe[c] = "";
    else if (expected[c][0] == 'N') maybe[c] = "R" + c;
  }
  checkSite(dir.path(), expected, maybe);
}

}  // namespace
}  // namespace kelvo

// ---------------------------------------------------------------- saves of several tables

namespace kelvo {
namespace {

// A weighing site in small: the ticket counters (COUNTER, used exclusively, in the tables
// folder), the weighings (WEIGH, shared, indexed by state + truck and by weigh-in ticket)
// and the audit trail (LOG, shared, indexed by ticket) in the data folder. A weigh-in draws
// a number, appends the weighing and its audit entry; a weigh-out draws a weigh-out number,
// completes the pending weighing and appends its audit entry: each one save of three tables.
struct WeighSite {
  std::filesystem::path tables, data;
  std::filesystem::path counter() const { return tables / "COUNTER.DBF"; }
  std::filesystem::path weigh() const { return data / "WEIGH.DBF"; }
  std::filesystem::path log() const { return data / "LOG.DBF"; }
};

const FieldList& weighFields() {
  static const FieldList f = {{"STAT", 'C', 1}, {"TRUCK", 'C', 10}, {"TICKET1", 'C', 10}, {"TICKET2", 'C', 10}, {"W1", 'N', 6, 0}};
  return f;
}
const FieldList& logFields() {
  static const FieldList f = {{"TICKET", 'C', 10}, {"DESCRIP", 'C', 20}};
  return f;
}

std::string ticketText(int n) { return std::string(ZERO(n, 10)); }

// `pending` trucks weighed in (tickets 1..pending), none out; counters at pending+1 and 1.
void makeWeighSite(const WeighSite& s, int pending) {
  static std::map<int, std::unique_ptr<TempDir>> made;
  auto& tpl = made[pending];
  if (!tpl) {
    tpl = std::make_unique<TempDir>();
    std::filesystem::create_directories(*tpl / "tables");
    std::filesystem::create_directories(*tpl / "data");
    WeighSite t{*tpl / "tables", *tpl / "data"};
    DbfFile::create(t.counter(), {{"CODE", 'C', 10}}, test::ymd(2026, 1, 1));
    DbfFile::create(t.weigh(), weighFields(), test::ymd(2026, 1, 1));
    DbfFile::create(t.log(), logFields(), test::ymd(2026, 1, 1));
    Station st;
    WorkArea& c = st.cur();
    ASSERT_TRUE(c.open(t.counter(), "", true));
    for (int v : {pending + 1, 1}) {
      c.append();
      c.setField("CODE", Value::text(std::to_string(v)));
    }
    c.close();
    ASSERT_TRUE(c.open(t.weigh(), "", true));
    for (int i = 1; i <= pending; ++i) {
      c.append();
      c.setField("STAT", Value::text("1"));
      c.setField("TRUCK", Value::text("T" + std::to_string(i)));
      c.setField("TICKET1", Value::text(ticketText(i)));
      c.setField("W1", Value::number(1000 + i));
    }
    c.commit();
    c.buildIndex(t.data / "WEIGH.NTX", "STAT+TRUCK");
    c.buildIndex(t.data / "WEIGH2.NTX", "TICKET1");
    c.close();
    ASSERT_TRUE(c.open(t.log(), "", true));
    for (int i = 1; i <= pending; ++i) {
      c.append();
      c.setField("TICKET", Value::text(ticketText(i)));
      c.setField("DESCRIP", Value::text("IN"));
    }
    c.commit();
    c.buildIndex(t.data / "LOG.NTX", "TICKET");
    c.close();
  }
  std::filesystem::copy(*tpl / "tables", s.tables, std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy(*tpl / "data", s.data, std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

// The workstation of the small site: WEIGH in area 1, LOG in area 2 (both shared).
void openWeighSite(Station& st, const WeighSite& s) {
  WorkAreas& w = st.areas();
  w.select(1);
  ASSERT_TRUE(w.current().open(s.weigh(), "", false));
  w.current().attachIndex(s.data / "WEIGH.NTX");
  w.current().attachIndex(s.data / "WEIGH2.NTX");
  w.select(2);
  ASSERT_TRUE(w.current().open(s.log(), "", false));
  w.current().attachIndex(s.data / "LOG.NTX");
  w.select(1);
}

// Draws the next number of counter `d` (1 in, 2 out): the counter table is opened
// exclusively in a free area and closed again, as the ticket counter is.
struct CounterBusy {};

int drawNumber(Station& st, const WeighSite& s, int d) {
  WorkAreas& w = st.areas();
  int back = w.currentArea();
  w.select(0);
  WorkArea& c = w.current();
  if (!c.open(s.counter(), "", true)) {
    w.select(back);
    throw CounterBusy{};
  }
  c.goTo(static_cast<std::uint32_t>(d));
  int n = std::stoi(std::string(trimBlanks(c.field("CODE").asText())));
  c.setField("CODE", Value::text(std::to_string(n + 1)));
  c.commit();
  c.close();
  w.select(back);
  return n;
}

void addLog(Station& st, int ticket, const char* what) {
  WorkAreas& w = st.areas();
  w.select(2);
  WorkArea& l = w.current();
  ASSERT_TRUE(l.append());
  l.setField("TICKET", Value::text(ticketText(ticket)));
  l.setField("DESCRIP", Value::text(what));
  l.commit();
  l.unlockAll();
  w.select(1);
}

void weighIn(Station& st, const WeighSite& s, const std::string& truck) {
  SaveTogether save(st.rt());
  int n = drawNumber(st, s, 1);
  WorkArea& a = st.areas().area(1);
  ASSERT_TRUE(a.append());
  a.setField("STAT", Value::text("1"));
  a.setField("TRUCK", Value::text(truck));
  a.setField("TICKET1", Value::text(ticketText(n)));
  a.setField("W1", Value::number(1000 + n));
  a.commit();
  a.unlockAll();
  addLog(st, n, "IN");
  save.commit();
}

void weighOut(Station& st, const WeighSite& s, const std::string& truck) {
  SaveTogether save(st.rt());
  WorkArea& a = st.areas().area(1);
  a.setOrder(1);
  ASSERT_TRUE(a.seek("1" + truck, false));
  ASSERT_TRUE(a.tryLockRecord());
  int n = drawNumber(st, s, 2);
  a.setField("STAT", Value::text("2"));
  a.setField("TICKET2", Value::text(ticketText(n)));
  a.commit();
  a.unlockAll();
  addLog(st, n, "OUT");
  save.commit();
}

// What the next workstation finds: every table's journal rolled back, no blank record,
// sound indexes holding exactly their records' keys, each counter one past the highest
// number it issued (no number lost, none twice), one audit entry for each weighing step;
// and, of the save cut short, all or nothing: `before` weighings and weigh-outs, or one more.
struct WeighState {
  int weighings = 0, out = 0;
};
WeighState checkWeighSite(const WeighSite& s) {
  WeighState st;
  Station ws;
  WorkArea& c = ws.cur();
  EXPECT_TRUE(c.open(s.counter(), "", false));
  c.goTo(1);
  int nextIn = std::stoi(std::string(trimBlanks(c.field("CODE").asText())));
  c.goTo(2);
  int nextOut = std::stoi(std::string(trimBlanks(c.field("CODE").asText())));
  c.close();
  auto sound = [](WorkArea& a, const std::vector<std::string>& keys) {
    for (std::size_t i = 0; i < a.indexes().size(); ++i) {
      NtxFile& f = *a.indexes()[i].file;
      EXPECT_EQ(f.verify(), std::vector<std::string>{}) << f.path();
      std::vector<NtxEntry> want;
      a.setOrder(0);
      for (a.goTop(); !a.eof(); a.skip(1)) want.push_back({a.currentKey(i), a.recno()});
      std::sort(want.begin(), want.end(), [](const NtxEntry& x, const NtxEntry& y) {
        return x.key != y.key ? x.key < y.key : x.recno < y.recno;
      });
      std::vector<NtxEntry> got = f.entries();
      EXPECT_EQ(got.size(), want.size()) << f.path();
      for (std::size_t k = 0; k < std::min(got.size(), want.size()); ++k)
        EXPECT_TRUE(got[k].key == want[k].key && got[k].recno == want[k].recno) << f.path() << " entry " << k;
    }
    (void)keys;
  };
  EXPECT_TRUE(c.open(s.weigh(), "", false));
  c.attachIndex(s.data / "WEIGH.NTX");
  c.attachIndex(s.data / "WEIGH2.NTX");
  std::set<int> in, out;
  for (c.goTop(); !c.eof(); c.skip(1)) {
    std::string t1(trimBlanks(c.field("TICKET1").asText()));
    EXPECT_FALSE(t1.empty()) << "blank record " << c.recno();
    if (t1.empty()) continue;
    ++st.weighings;
    EXPECT_TRUE(in.insert(std::stoi(t1)).second) << "weigh-in number " << t1 << " twice";
    if (trimBlanks(c.field("STAT").asText()) == "2") {
      ++st.out;
      EXPECT_TRUE(out.insert(std::stoi(std::string(trimBlanks(c.field("TICKET2").asText())))).second);
    }
  }
  sound(c, {});
  c.close();
  EXPECT_EQ(nextIn, static_cast<int>(in.size()) + 1) << "weigh-in numbers issued and kept differ";
  EXPECT_EQ(in.empty() ? 0 : *in.rbegin(), static_cast<int>(in.size())) << "a weigh-in number was skipped";
  EXPECT_EQ(nextOut, static_cast<int>(out.size()) + 1) << "weigh-out numbers issued and kept differ";
  EXPECT_EQ(out.empty() ? 0 : *out.rbegin(), static_cast<int>(out.size())) << "a weigh-out number was skipped";
  EXPECT_TRUE(c.open(s.log(), "", false));
  c.attachIndex(s.data / "LOG.NTX");
  int logIn = 0, logOut = 0;
  for (c.goTop(); !c.eof(); c.skip(1)) {
    std::string what(trimBlanks(c.field("DESCRIP").asText()));
    EXPECT_TRUE(what == "IN" || what == "OUT") << "blank or stray audit record " << c.recno();
    (what == "IN" ? logIn : logOut) += 1;
  }
  sound(c, {});
  c.close();
  EXPECT_EQ(logIn, st.weighings) << "audit entries of weigh-ins";
  EXPECT_EQ(logOut, st.out) << "audit entries of weigh-outs";
  for (const auto& p : {s.counter(), s.weigh(), s.log()})
    EXPECT_EQ(std::filesystem::file_size(Journal::journalPathFor(p)), 0u) << p;
  // Nothing left behind: the opens above removed a super-journal no journal names.
  for (const auto& folder : {s.tables, s.data})
    for (const auto& e : std::filesystem::directory_iterator(folder))
      EXPECT_NE(e.path().extension(), ".SJN") << e.path() << " left behind";
  return st;
}

struct WeighScenario {
  const char* name;
  int pending;  // weighings in the site before
  std::function<void(Station&, const WeighSite&)> run;
  WeighState before, after;
};

std::vector<WeighScenario> weighScenarios() {
  return {
      {"weigh-in", 3, [](Station& st, const WeighSite& s) { weighIn(st, s, "NEW"); }, {3, 0}, {4, 0}},
      {"weigh-out", 3, [](Station& st, const WeighSite& s) { weighOut(st, s, "T2"); }, {3, 0}, {3, 1}},
  };
}

// Kill (the writes made stay) and power loss (only what was synced stays) after every write
// of a whole weigh-in and weigh-out: all or nothing, never work left for repair or reindex.
TEST(CrashWalk, EveryWritePointOfAWeighingSaveLeavesAllOfItOrNone) {
  for (const WeighScenario& sc : weighScenarios()) {
    SCOPED_TRACE(sc.name);
    int total;
    {
      TempDir dir;
      WeighSite site{dir / "tables", dir / "data"};
      makeWeighSite(site, sc.pending);
      FaultEnv env;
      {
        Station st;
        st.rt().attachEnv(&env);
        openWeighSite(st, site);
        env.clearFaults();
        sc.run(st, site);
        total = env.writes();
      }
      env.powerLoss();
      WeighState got = checkWeighSite(site);
      EXPECT_EQ(got.weighings, sc.after.weighings);
      EXPECT_EQ(got.out, sc.after.out);
    }
    ASSERT_GT(total, 0);
    for (bool powerLoss : {false, true}) {
      for (int n = 1; n <= total; ++n) {
        SCOPED_TRACE(std::string(powerLoss ? "power loss" : "killed") + " after write " + std::to_string(n) + " of " +
                     std::to_string(total));
        TempDir dir;
        WeighSite site{dir / "tables", dir / "data"};
        makeWeighSite(site, sc.pending);
        FaultEnv env;
        {
          Station st;
          st.rt().attachEnv(&env);
          openWeighSite(st, site);
          env.clearFaults();
          env.crashAfterWrite(n);
          try {
            sc.run(st, site);
          } catch (const RuntimeError&) {
          } catch (const std::system_error&) {
          }
          EXPECT_TRUE(env.crashed());
          try {
            st.areas().closeAll();
          } catch (const RuntimeError&) {
          }
        }
        if (powerLoss) env.powerLoss();
        WeighState got = checkWeighSite(site);
        EXPECT_TRUE((got.weighings == sc.before.weighings && got.out == sc.before.out) ||
                    (got.weighings == sc.after.weighings && got.out == sc.after.out))
            << got.weighings << " weighings, " << got.out << " out";
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

// A workstation killed after making a super-journal and before writing it leaves an empty
// one, which no journal can name: the next open removes it. A file of that name that is not
// a super-journal of ours is left alone.
TEST(KilledWorkstation, AnEmptySuperJournalIsRemovedAtTheNextOpen) {
  struct Case {
    const char* name;
    std::string bytes;
    bool removed;
  };
  const Case cases[] = {
      {"made and never written", "", true},
      {"not a super-journal", "some other program's file", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WeighSite site{dir / "tables", dir / "data"};
    makeWeighSite(site, 2);
    const auto super = site.tables / "COUNTER-0123456789abcdef.SJN";
    kelvo::test::writeFile(super, c.bytes);
    Station st;
    ASSERT_TRUE(st.cur().open(site.counter(), "", false)) << c.name;
    st.cur().goTo(1);
    EXPECT_EQ(!std::filesystem::exists(super), c.removed) << c.name;
  }
}

// Two workstations weighing in at once in separate processes, one killed at a random moment
// (in the middle of a save or between saves): the other goes on, rolling back what the
// killed one left; afterwards no number is lost or issued twice, no blank record, every
// weighing with its audit entry, sound indexes.
TEST(KilledWorkstation, TwoWorkstationsWeighingInOneKilledLeavesNoGapAndNoHalfSave) {
  TempDir dir;
  WeighSite site{dir / "tables", dir / "data"};
  makeWeighSite(site, 0);
  constexpr int kSaves = 60;
  pid_t kids[2];
  for (int k = 0; k < 2; ++k) {
    kids[k] = fork();
    ASSERT_GE(kids[k], 0);
    if (kids[k] == 0) {
      int rc = 0;
      try {
        Station st;
        openWeighSite(st, site);
        for (int i = 0; i < kSaves; ++i) {
          for (;;) {
            try {
              weighIn(st, site, "K" + std::to_string(k) + "-" + std::to_string(i));
              break;
            } catch (const CounterBusy&) {
              ::usleep(500);  // the other workstation is drawing: as the counter's open retries
            }
          }
        }
      } catch (const std::exception& e) {
        std::fprintf(stderr, "workstation %d: %s\n", k, e.what());
        rc = 2;
      }
      _exit(rc);
    }
  }
  std::mt19937 rng(std::random_device{}());
  ::usleep(std::uniform_int_distribution<int>(20000, 250000)(rng));
  ::kill(kids[0], SIGKILL);
  for (int k = 0; k < 2; ++k) {
    int status = 0;
    ASSERT_EQ(waitpid(kids[k], &status, 0), kids[k]);
    if (k == 1) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "the surviving workstation ended with status " << status << " (2: an error, printed above)";
    }
  }
  WeighState got = checkWeighSite(site);
  EXPECT_GE(got.weighings, kSaves) << "the survivor's weigh-ins";
}

}  // namespace
}  // namespace kelvo
