// Two processes drawing ticket numbers from consec and appending weighings at the same
// time, with real locks: no number is issued twice, no record is lost or duplicated, and
// both indexes hold every record exactly once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "core/text.h"
#include "storage/table_defs.h"
#include "tests/storage/storage_fixture.h"

namespace kelvo {
namespace {

using test::TempDir;

constexpr int kPerProcess = 40;

// One workstation's work: draw a number under the exclusive open of consec, then append
// the weighing under its record lock. Returns the exit code for the child.
int workstation(const std::string& site, int id) {
  try {
    test::ScriptedMessages messages;
    Runtime rt(Platform{nullptr, &messages, nullptr, nullptr});  // the real clock
    installExpressions(rt);
    registerStorageFunctions(rt);
    WorkAreas& w = workAreas(rt);
    if (!OPEN(rt, site, "WData", "stat+truck", false, "WData", "WData", "WDATA")) return 2;
    w.current().attachIndex(rt.paths().resolve(site + "WData2.NTX"));
    for (int i = 0; i < kPerProcess; ++i) {
      w.select(0);
      if (!NET_USE(rt, site + "consec", true, 0, "consec")) return 3;
      WorkArea& c = w.current();
      c.goTo(1);
      double next = leadingNumber(c.field("CODE").asText());
      c.setField("CODE", Value::text(std::string(trimBlanks(formatNumber(next + 1, 10, 0)))));
      c.commit();
      c.close();

      w.select("WDATA");
      if (!ADD_REC(rt, 0)) return 4;
      WorkArea& d = w.current();
      d.setField("STAT", Value::text("1"));
      d.setField("TRUCK", Value::text("P" + std::to_string(id) + "-" + std::to_string(i)));
      d.setField("TICKET1", Value::text(ZERO(next, 10)));
      d.setField("DAYIN", Value::date(test::ymd(2026, 12, 16)));
      d.setField("TMIN", Value::text(ZERO(i, 8)));
      d.commit();
      w.unlockAll();
    }
    w.closeAll();
    return 0;
  } catch (...) {
    return 9;
  }
}

TEST(TwoProcesses, AppendAndNumberWithoutALostOrDuplicatedRecord) {
  TempDir dir;
  {
    test::Station s;
    for (const char* t : {"WData", "consec"}) createTable(s.rt(), *findTable(t), dir.prefix());
  }
  pid_t kids[2];
  for (int k = 0; k < 2; ++k) {
    kids[k] = fork();
    ASSERT_GE(kids[k], 0);
    if (kids[k] == 0) _exit(workstation(dir.prefix(), k));
  }
  for (pid_t kid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(kid, &status, 0), kid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  test::Station s;
  ASSERT_TRUE(OPEN(s.rt(), dir.prefix(), "WData", "stat+truck", false, "WData", "WData", "WDATA"));
  WorkArea& w = s.cur();
  w.attachIndex(s.rt().paths().resolve(dir.prefix() + "WData2.NTX"));
  EXPECT_EQ(w.reccount(), 2u * kPerProcess);
  std::set<std::string> tickets, trucks;
  for (std::uint32_t n = 1; n <= w.reccount(); ++n) {
    w.goTo(n);
    tickets.insert(w.field("TICKET1").asText());
    trucks.insert(w.field("TRUCK").asText());
  }
  EXPECT_EQ(tickets.size(), 2u * kPerProcess) << "a ticket number was issued twice";
  EXPECT_EQ(trucks.size(), 2u * kPerProcess) << "a record was written over";
  EXPECT_EQ(*tickets.begin(), ZERO(1, 10));
  EXPECT_EQ(*tickets.rbegin(), ZERO(2 * kPerProcess, 10));
  for (const AttachedIndex& ix : w.indexes()) {
    EXPECT_TRUE(ix.file->verify().empty());
    auto entries = ix.file->entries();
    std::set<std::uint32_t> recnos;
    for (const auto& e : entries) recnos.insert(e.recno);
    EXPECT_EQ(entries.size(), 2u * kPerProcess);
    EXPECT_EQ(recnos.size(), 2u * kPerProcess);
  }
  s.areas().select(0);
  ASSERT_TRUE(NET_USE(s.rt(), dir.prefix() + "consec", true, 5));
  EXPECT_EQ(leadingNumber(s.cur().field("CODE").asText()), 2 * kPerProcess + 1);
}

}  // namespace
}  // namespace kelvo
