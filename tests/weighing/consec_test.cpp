// Ticket numbering: previews and draws from the global counters in consec and from the
// per-type counters in Cartype, the 10-digit form, a busy counter table, and two processes
// drawing at the same time.
#include "weighing/consec.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "core/text.h"
#include "tests/weighing/weighing_fixture.h"

namespace kelvo::weighing {
namespace {

using test::TempDir;
using test::WeighingStation;

// consec with the two given counters, Cartype with the given types and their QIN/QOUT.
struct CounterSite {
  // A car type code with its weigh-in (QIN) and weigh-out (QOUT) counters.
  struct Type {
    std::string code;
    double qin, qout;
  };
  // Builds the site in a station of its own, which closes everything when it goes out of scope.
  // consec stores its in counter as text in record 1 and its out counter in record 2, both written
  // under an exclusive open, and Cartype gets one record per type.
  static void make(const TempDir& dir, const std::string& in, const std::string& out, const std::vector<Type>& types) {
    WeighingStation s(dir);
    createTable(s.rt(), *findTable("consec"), dir.prefix(), "1");
    createTable(s.rt(), *findTable("Cartype"), dir.prefix());
    WorkAreas& w = s.areas();
    w.select(0);
    EXPECT_TRUE(NET_USE(s.rt(), dir.prefix() + "consec", true, 0, "CONSEC"));
    WorkArea& c = w.current();
    c.goTo(1);
    c.setField("CODE", Value::text(in));
    c.goTo(2);
    c.setField("CODE", Value::text(out));
    c.commit();
    c.close();
    EXPECT_TRUE(OPEN(s.rt(), dir.prefix(), "Cartype", "CODE", false, "Cartype", "Cartype", "CARTYPE"));
    WorkArea& t = w.current();
    for (const Type& ty : types) {
      EXPECT_TRUE(ADD_REC(s.rt(), 0));
      t.setField("CODE", Value::text(ty.code));
      t.setField("QIN", Value::number(ty.qin));
      t.setField("QOUT", Value::number(ty.qout));
      t.commit();
      t.unlockAll();
    }
    w.closeAll();
  }
};

// Reads counter record rec through a shared open of consec in area 0, closes it again and
// reselects the area that was current, so a test can look at a counter without disturbing its open
// tables.
std::string counter(WeighingStation& s, const TempDir& dir, int rec) {
  WorkAreas& w = s.areas();
  int saved = w.currentArea();
  w.select(0);
  EXPECT_TRUE(NET_USE(s.rt(), dir.prefix() + "consec", false, 0, "C2"));
  w.current().goTo(static_cast<std::uint32_t>(rec));
  std::string v(rtrimBlanks(w.current().field("CODE").asText()));
  w.current().close();
  w.select(saved);
  return v;
}

// Needs Cartype open under the alias CARTYPE; the code is padded to ten characters before the
// seek.
double typeCounter(WeighingStation& s, const std::string& code, const char* field) {
  WorkArea* t = s.areas().find("CARTYPE");
  EXPECT_NE(t, nullptr);
  EXPECT_TRUE(t->seek(padRight(code, 10), false));
  return t->field(field).num();
}

// Numbers show as ten zero-padded digits. A fraction is dropped, so 7.4 gives 7, and a longer
// number keeps only its last ten digits, so 12345678901 gives 2345678901.
TEST(TicketNumber, TenDigitForm) {
  struct {
    double counter;
    const char* want;
  } cases[] = {{125, "0000000125"}, {0, "0000000000"}, {9999999999.0, "9999999999"},
               {12345678901.0, "2345678901"}, {7.4, "0000000007"}};
  for (auto& c : cases) EXPECT_EQ(ticketNumber(c.counter), c.want) << c.counter;
}

// "R" only shows the next number and "A" draws it. Direction 1 writes the weigh-in number to
// CSAY19, and direction 2 writes the weigh-out number to CSAY23. Both counters are nonzero
// numbers, so the global counters are used.
TEST(Consec, GlobalCounterPreviewsAndIssues) {
  TempDir dir;
  CounterSite::make(dir, "125", "  40", {});
  WeighingStation s(dir);
  s.rt().vars().setPublic("CSAY02", Value::text(std::string(10, ' ')));
  s.rt().vars().setPublic("CSAY19", Value::text(std::string(kNoTicket)));
  s.rt().vars().setPublic("CSAY23", Value::text(std::string(kNoTicket)));

  EXPECT_TRUE(showOrDrawTicket(s.rt(), "R", 1));
  EXPECT_EQ(s.rt().vars().text("CSAY19"), "0000000125");
  EXPECT_EQ(counter(s, dir, 1), "125");  // a preview changes nothing
  EXPECT_TRUE(showOrDrawTicket(s.rt(), "A", 1));
  EXPECT_EQ(s.rt().vars().text("CSAY19"), "0000000125");
  EXPECT_EQ(counter(s, dir, 1), "126");
  EXPECT_TRUE(showOrDrawTicket(s.rt(), "A", 2));
  EXPECT_EQ(s.rt().vars().text("CSAY23"), "0000000040");  // leading blanks read as a number
  EXPECT_EQ(counter(s, dir, 2), "41");
  EXPECT_TRUE(showOrDrawTicket(s.rt(), "A", 3));  // no such direction: nothing happens
  EXPECT_EQ(counter(s, dir, 1), "126");
  EXPECT_EQ(s.areas().find("CONSEC"), nullptr);  // open only for the length of a call
}

// The in counter "0" and the out counter "X12" both send the draw to the car type's QIN and QOUT,
// and the global counters stay as they were. In drawTickets, the second and third flags choose
// weigh-in and weigh-out.
TEST(Consec, PerTypeCountersUnderTheRecordLock) {
  TempDir dir;
  CounterSite::make(dir, "0", "X12", {{"SAND", 7, 300}, {"ROCK", 1, 1}});
  WeighingStation s(dir);
  ASSERT_TRUE(OPEN(s.rt(), dir.prefix(), "Cartype", "CODE", false, "Cartype", "Cartype", "CARTYPE"));
  // SAND's QIN of 7 is issued and becomes 8.
  TicketDraw t = drawTickets(s.rt(), true, true, false, "SAND      ");
  EXPECT_EQ(t.status, TicketStatus::Issued);
  EXPECT_EQ(t.in, "0000000007");
  EXPECT_EQ(typeCounter(s, "SAND", "QIN"), 8);
  // Text that does not start with a digit means per-type counting as well.
  t = drawTickets(s.rt(), true, false, true, "SAND");
  EXPECT_EQ(t.out, "0000000300");
  EXPECT_EQ(typeCounter(s, "SAND", "QOUT"), 301);
  EXPECT_EQ(typeCounter(s, "ROCK", "QIN"), 1);
  EXPECT_EQ(counter(s, dir, 1), "0");
  // The Cartype record lock is released once the draw is done.
  EXPECT_FALSE(s.areas().current().recordLocked(s.areas().current().recno()));
}

// The global in counter 500 and SAND's per-type out counter are drawn in one call. Cartype is
// opened only for that call, and SAND's QIN stays at 7.
TEST(Consec, MixedDirectionsAndASingleWeighingDrawsBoth) {
  TempDir dir;
  CounterSite::make(dir, "500", "0", {{"SAND", 7, 30}});
  WeighingStation s(dir);  // Cartype not open: the draw opens it for the call
  TicketDraw t = drawTickets(s.rt(), true, true, true, "SAND");
  EXPECT_EQ(t.status, TicketStatus::Issued);
  EXPECT_EQ(t.in, "0000000500");
  EXPECT_EQ(t.out, "0000000030");
  EXPECT_EQ(counter(s, dir, 1), "501");
  EXPECT_EQ(s.areas().find("CARTYPE"), nullptr);
  ASSERT_TRUE(OPEN(s.rt(), dir.prefix(), "Cartype", "CODE", false, "Cartype", "Cartype", "CARTYPE"));
  EXPECT_EQ(typeCounter(s, "SAND", "QOUT"), 31);
  EXPECT_EQ(typeCounter(s, "SAND", "QIN"), 7);
}

// With per-type counting, a blank type or one that is not in Cartype gives NoType, and "SAN" does
// not match SAND. The out number comes back as zeros.
TEST(Consec, BlankOrUnknownTypeWithPerTypeCountersDrawsNothing) {
  TempDir dir;
  CounterSite::make(dir, "500", "0", {{"SAND", 7, 30}, {"SANDY", 1, 1}});
  WeighingStation s(dir);
  ASSERT_TRUE(OPEN(s.rt(), dir.prefix(), "Cartype", "CODE", false, "Cartype", "Cartype", "CARTYPE"));
  for (const char* type : {"", "          ", "ROCK", "SAN"}) {
    SCOPED_TRACE(type);
    TicketDraw t = drawTickets(s.rt(), true, true, true, type);
    EXPECT_EQ(t.status, TicketStatus::NoType);
    EXPECT_EQ(t.out, "0000000000");
    EXPECT_EQ(counter(s, dir, 1), "500");  // the global weigh-in number of the pair is not issued either
  }
  EXPECT_EQ(typeCounter(s, "SAND", "QOUT"), 30);
  // The preview shows the empty number and is no failure.
  s.rt().vars().setPublic("CSAY02", Value::text("ROCK      "));
  s.rt().vars().setPublic("CSAY23", Value::text("0000000031"));
  // A preview with an unknown type clears CSAY23 to zeros and still returns true.
  EXPECT_TRUE(showOrDrawTicket(s.rt(), "R", 2));
  EXPECT_EQ(s.rt().vars().text("CSAY23"), "0000000000");
}

// Another station holds consec exclusively, so this station cannot open it. The show-or-draw call
// returns false and leaves CSAY19 unchanged, drawTickets reports Busy, and consec is not left
// open. Once the holder closes, the same draw gives 125.
TEST(Consec, BusyCounterTableChangesNothing) {
  TempDir dir;
  CounterSite::make(dir, "125", "9", {});
  WeighingStation holder(dir);  // another workstation in the settings dialog
  holder.areas().select(0);
  ASSERT_TRUE(NET_USE(holder.rt(), dir.prefix() + "consec", true, 0, "CONSEC"));

  WeighingStation s(dir);
  s.rt().vars().setPublic("CSAY02", Value::text(""));
  s.rt().vars().setPublic("CSAY19", Value::text("0000000124"));
  // The manual clock lets the ten-second wait pass at once.
  EXPECT_FALSE(showOrDrawTicket(s.rt(), "A", 1));
  EXPECT_EQ(s.rt().vars().text("CSAY19"), "0000000124");
  EXPECT_EQ(drawTickets(s.rt(), true, true, true, "").status, TicketStatus::Busy);
  EXPECT_EQ(s.areas().find("CONSEC"), nullptr);
  holder.areas().closeAll();
  EXPECT_TRUE(showOrDrawTicket(s.rt(), "A", 1));
  EXPECT_EQ(s.rt().vars().text("CSAY19"), "0000000125");
}

// Two workstations in separate processes drawing weigh-in numbers as fast as they can.
constexpr int kDraws = 40;

// Runs in a forked child with a runtime of its own and draws kDraws weigh-in numbers, one per line
// of outFile. It returns 2 if Cartype does not open, 3 if a draw is not issued and 9 on any
// exception; the parent accepts only 0.
int drawInChild(const TempDir& dir, const std::string& type, const std::string& outFile) {
  try {
    test::ScriptedMessages messages;
    Runtime rt(Platform{nullptr, &messages, nullptr, nullptr});  // the real clock
    installExpressions(rt);
    registerStorageFunctions(rt);
    rt.vars().setPublic("CDRV1", Value::text(dir.prefix()));
    if (!OPEN(rt, dir.prefix(), "Cartype", "CODE", false, "Cartype", "Cartype", "CARTYPE")) return 2;
    std::ofstream out(outFile);
    for (int i = 0; i < kDraws; ++i) {
      TicketDraw t = drawTickets(rt, true, true, false, type);
      if (t.status != TicketStatus::Issued) return 3;
      out << t.in << '\n';
    }
    workAreas(rt).closeAll();
    return 0;
  } catch (...) {
    return 9;
  }
}

// Starts both children before waiting for either, so their draws overlap; each child writes to its
// own file, drawn0 or drawn1.
void drawInTwoProcesses(const TempDir& dir, const std::string& type, int first) {
  pid_t kids[2];
  for (int k = 0; k < 2; ++k) {
    kids[k] = fork();
    ASSERT_GE(kids[k], 0);
    // _exit ends the child without running exit handlers or flushing the stdio buffers it copied
    // from the parent.
    if (kids[k] == 0) _exit(drawInChild(dir, type, (dir / ("drawn" + std::to_string(k))).string()));
  }
  for (pid_t kid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(kid, &status, 0), kid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  std::set<std::string> all;
  for (int k = 0; k < 2; ++k) {
    std::ifstream in(dir / ("drawn" + std::to_string(k)));
    std::string line, last;
    int n = 0;
    while (std::getline(in, line)) {
      // Ten-digit zero-padded numbers compare as text in numeric order.
      EXPECT_TRUE(last.empty() || line > last) << "numbers of one workstation rise";
      last = line;
      EXPECT_TRUE(all.insert(line).second) << line << " issued twice";
      ++n;
    }
    EXPECT_EQ(n, kDraws);
  }
  // 80 distinct numbers whose lowest is first and whose highest is first + 79 must be every number
  // in between.
  ASSERT_EQ(all.size(), 2u * kDraws);
  EXPECT_EQ(*all.begin(), ticketNumber(first));
  EXPECT_EQ(*all.rbegin(), ticketNumber(first + 2 * kDraws - 1));  // consecutive: none lost
}

// The in counter 1000 is global, so the children draw 1000 to 1079 and leave it at 1080; SAND's
// QIN is not used.
TEST(ConsecTwoProcesses, GlobalCounterIssuesEachNumberOnce) {
  TempDir dir;
  CounterSite::make(dir, "1000", "1", {{"SAND", 5, 5}});
  drawInTwoProcesses(dir, "SAND", 1000);
  WeighingStation s(dir);
  EXPECT_EQ(counter(s, dir, 1), std::to_string(1000 + 2 * kDraws));
}

// The in counter "0" sends the draws to SAND's QIN, which issues 70 to 149 and ends at 150, while
// ROCK stays at 3.
TEST(ConsecTwoProcesses, PerTypeCounterIssuesEachNumberOnce) {
  TempDir dir;
  CounterSite::make(dir, "0", "0", {{"SAND", 70, 5}, {"ROCK", 3, 3}});
  drawInTwoProcesses(dir, "SAND", 70);
  WeighingStation s(dir);
  ASSERT_TRUE(OPEN(s.rt(), dir.prefix(), "Cartype", "CODE", false, "Cartype", "Cartype", "CARTYPE"));
  EXPECT_EQ(typeCounter(s, "SAND", "QIN"), 70 + 2 * kDraws);
  EXPECT_EQ(typeCounter(s, "ROCK", "QIN"), 3);
}

}  // namespace
}  // namespace kelvo::weighing
