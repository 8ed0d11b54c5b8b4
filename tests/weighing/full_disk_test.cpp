// A weigh-in saved on a disk that fills up: at every write of the save, the disk full from
// there on or only that one write refused. The save is reported with the system's reason
// and the program goes on (the tables closed while the error unwinds must not throw, which
// would end it); the entry stays open, and the operator's next save, once there is room,
// weighs the truck in once with sound indexes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "core/text.h"
#include "tests/support/fault_env.h"
#include "tests/weighing/window_site.h"

namespace kelvo::weighing {
namespace {

using test::FaultEnv;
using test::WindowSite;

// One site for every case; each case weighs in a truck of its own.
struct TruckSite : WindowSite {
  explicit TruckSite(int trucks) : WindowSite("[Misc]\r\nMethod=2\r\nProcess=123\r\n") {
    for (int i = 0; i < trucks; ++i) add("TruckDT", {{"CODE", truck(i)}, {"NAME", truck(i)}, {"WEIGHT", "14520"}});
  }
  static std::string truck(int i) { return "70-" + std::to_string(1000 + i); }
};

void typeEntry(WindowSite& s, WeighingWindow& win, const std::string& truck) {
  ASSERT_TRUE(win.open());
  for (const std::string& line : std::vector<std::string>{"two", "field CSAY01 " + truck, "field CSAY02 SAND", "field CSAY04 C01", "field CSAY06 P01",
                           "field CSAY07 S01", "tare 1"})
    ASSERT_TRUE(s.session.act(win, line)) << line;
  ASSERT_EQ(win.step(), 1);
}

// What the next workstation finds: the truck weighed in once, and both indexes of WData
// sound. A record of blanks left by the append of a failed save is let be here (check
// reports it, repair removes it).
void expectWeighedInOnce(WindowSite& s, const std::string& truck) {
  WorkAreas& w = workAreas(s.rt());
  const TableDef& d = *findTable("WDATA");
  w.select(0);
  ASSERT_TRUE(OPEN(s.rt(), s.dir.prefix(), d.file, d.indexes[0].key, false, "WData", d.indexes[0].file, "PEEK"));
  WorkArea& a = w.current();
  int weighings = 0;
  for (a.goTop(); !a.eof(); a.skip(1)) {
    if (rtrimBlanks(a.field("TRUCK").asText()) != truck) continue;
    ++weighings;
    EXPECT_EQ(a.field("STAT").asText(), "1");
    EXPECT_EQ(a.field("W1").num(), 14520);
  }
  EXPECT_EQ(weighings, 1);
  a.close();
  for (const auto& ix : d.indexes)
    EXPECT_EQ(NtxFile::open(s.rt().paths().resolve(s.dir.prefix() + ix.file + ".NTX"))->verify(),
              std::vector<std::string>{})
        << ix.file;
}

TEST(FullDisk, AtEveryWriteOfAWeighInTheSaveIsReportedAndMadeAgainOnceThereIsRoom) {
  constexpr int kMostWrites = 24;
  TruckSite s(1 + 2 * kMostWrites);
  int total = 0;
  {
    FaultEnv env;
    s.rt().attachEnv(&env);
    WeighingWindow win(s.rt(), s.session);
    typeEntry(s, win, TruckSite::truck(0));
    env.clearFaults();
    ASSERT_TRUE(s.session.act(win, "save"));
    ASSERT_EQ(win.step(), 0);
    total = env.writes();
    s.rt().attachEnv(nullptr);
  }
  ASSERT_GT(total, 5);
  ASSERT_LE(total, kMostWrites);
  const std::string noRoom = std::strerror(ENOSPC);
  int next = 1;
  for (bool full : {true, false}) {
    for (int n = 1; n <= total; ++n) {
      SCOPED_TRACE((full ? "disk full from write " : "write refused: ") + std::to_string(n));
      const std::string truck = TruckSite::truck(next++);
      FaultEnv env;
      s.rt().attachEnv(&env);
      {
        WeighingWindow win(s.rt(), s.session);
        typeEntry(s, win, truck);
        env.clearFaults();
        if (full)
          env.diskFullFrom(n);
        else
          env.failWrite(n, ENOSPC);
        try {
          s.session.act(win, "save");
          ADD_FAILURE() << "the save was not reported";
        } catch (const RuntimeError& e) {
          EXPECT_NE(errorMessage(e.description()).find(noRoom), std::string::npos) << errorMessage(e.description());
        }
        EXPECT_EQ(win.step(), 1) << "the entry stays open for another save";
        env.clearFaults();
        // Saved now, or refused because the save reported as failed had committed the
        // weigh-in after all: either way the truck is weighed in once (below).
        s.session.act(win, "save");
        EXPECT_EQ(win.step(), 0);
      }
      s.rt().attachEnv(nullptr);
      expectWeighedInOnce(s, truck);
    }
  }
}

}  // namespace
}  // namespace kelvo::weighing
