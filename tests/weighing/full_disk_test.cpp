// A weigh-in saved on a disk that fills up: at every write of the save, the disk full from
// there on or only that one write refused. The save is reported with the system's reason
// and the program goes on (the tables closed while the error unwinds must not throw, which
// would end it); nothing of it is left half made (the ticket counter, the weighing and its
// audit entry are one save: no number used up, no blank record, no audit entry); the entry
// stays open, and the operator's next save, once there is room, weighs the truck in once,
// under the number the failed save would have had, with sound indexes. kelvo-admin check
// finds the site sound afterwards.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include "core/text.h"
#include "tests/support/fault_env.h"
#include "tests/support/process.h"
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

// What the tables hold between the saves: the weigh-in counter, the weighings and the
// audit entries.
struct Held {
  std::string counter;
  std::uint32_t weighings = 0;
  std::uint32_t audit = 0;
  bool operator==(const Held&) const = default;
};
Held held(WindowSite& s) {
  WorkAreas& w = workAreas(s.rt());
  w.select(0);
  EXPECT_TRUE(NET_USE(s.rt(), s.dir.prefix() + "consec", false, 0, "COUNTER"));
  w.current().goTo(1);
  Held h{std::string(trimBlanks(w.current().field("CODE").asText()))};
  w.current().close();
  h.weighings = s.records("WData");
  h.audit = s.records("Audit");
  return h;
}
std::ostream& operator<<(std::ostream& o, const Held& h) {
  return o << "counter " << h.counter << ", " << h.weighings << " weighings, " << h.audit << " audit entries";
}

// What the next workstation finds: the truck weighed in once under ticket `ticket`, and both
// indexes of WData sound.
void expectWeighedInOnce(WindowSite& s, const std::string& truck, const std::string& ticket) {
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
    EXPECT_EQ(std::stod(std::string(trimBlanks(a.field("TICKET1").asText()))), std::stod(ticket)) << "no number skipped";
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
      const Held before = held(s);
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
        EXPECT_EQ(held(s), before) << "nothing of the failed save is left";
        ASSERT_TRUE(s.session.act(win, "save"));
        EXPECT_EQ(win.step(), 0);
      }
      s.rt().attachEnv(nullptr);
      expectWeighedInOnce(s, truck, before.counter);
      Held after = held(s);
      EXPECT_EQ(after.weighings, before.weighings + 1);
      EXPECT_EQ(std::stod(after.counter), std::stod(before.counter) + 1);
    }
  }
  workAreas(s.rt()).closeAll();
  test::ProcessRun check = test::runCommandLine(KELVO_ADMIN, "check " + s.dir.path().string(), "", false);
  EXPECT_EQ(check.code, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("site is sound"), std::string::npos) << check.out << check.err;
}

}  // namespace
}  // namespace kelvo::weighing
