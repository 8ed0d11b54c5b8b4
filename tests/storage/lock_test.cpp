// Locks between workstations: two Runtimes in one process open the same table through
// their own descriptors, so open-file-description locks conflict between them exactly as
// between two machines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/scope_guard.h"
#include "storage/file_lock.h"
#include "tests/storage/storage_fixture.h"
#include "tests/support/hand_over_clock.h"

namespace kelvo {
namespace {

using test::Station;
using test::TempDir;

// Each test starts with a fresh three-record table that a holds open shared with a 10-second wait,
// while b has opened nothing, so every conflict is between these two stations.
class LockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DbfFile::create(dir / "CODES.DBF", test::codeFields(), test::ymd(2026, 1, 1));
    ASSERT_TRUE(NET_USE(a.rt(), table(), false, 10));
    test::fill(a, {"A", "B", "C"});
  }
  std::string table() { return dir.prefix() + "CODES"; }
  // Seconds the station's clock stands past 8:00; the tests read this as the time that station
  // spent waiting.
  double waited(Station& s) { return s.ws.clock.secondsSinceMidnight() - 8 * 3600; }
  TempDir dir;
  Station a, b;
};

TEST_F(LockTest, ExclusiveOpenIsRefusedWhileSharedAndTheWaitRunsOut) {
  EXPECT_FALSE(NET_USE(b.rt(), table(), true, 10));
  EXPECT_TRUE(b.rt().netError()) << "the refusal went through the handler as the quiet open error";
  // The refused open must use up the whole 10-second wait and not much more.
  EXPECT_GE(waited(b), 10.0);
  EXPECT_LT(waited(b), 10.1);
  EXPECT_FALSE(b.cur().used());
  EXPECT_TRUE(NET_USE(b.rt(), table(), false, 10)) << "a shared open is granted beside another shared one";
}

TEST_F(LockTest, SharedOpenIsRefusedWhileAnotherHoldsItExclusive) {
  // a's shared open from SetUp is closed first, because otherwise it would stand in the way of a's
  // own exclusive open.
  a.areas().closeAll();
  ASSERT_TRUE(NET_USE(a.rt(), table(), true, 5));
  EXPECT_FALSE(NET_USE(b.rt(), table(), false, 3));
  EXPECT_FALSE(NET_USE(b.rt(), table(), true, 3));
  a.areas().closeAll();
  EXPECT_TRUE(NET_USE(b.rt(), table(), true, 3)) << "closing released the exclusive open";
}

TEST_F(LockTest, RecordLocksConflictAndANewLockReleasesTheOldOne) {
  ASSERT_TRUE(NET_USE(b.rt(), table(), false, 10));
  a.cur().goTo(1);
  ASSERT_TRUE(REC_LOCK(a.rt(), 0));
  b.cur().goTo(1);
  // With a holding record 1, b's attempt waits its 2 seconds and then fails.
  EXPECT_FALSE(REC_LOCK(b.rt(), 2));
  EXPECT_GE(waited(b), 2.0);
  b.cur().goTo(2);
  EXPECT_TRUE(REC_LOCK(b.rt(), 1)) << "another record is free";
  // a still holds record 1, so b cannot get the file lock.
  EXPECT_FALSE(FIL_LOCK(b.rt(), 1)) << "a file lock waits for every record lock";
  b.cur().goTo(2);
  EXPECT_TRUE(REC_LOCK(b.rt(), 1));
  a.cur().goTo(3);
  ASSERT_TRUE(REC_LOCK(a.rt(), 0));
  b.cur().goTo(1);
  // b gets record 1 now, which shows a can hold only one record lock at a time through REC_LOCK.
  EXPECT_TRUE(REC_LOCK(b.rt(), 1)) << "locking record 3 released record 1";
  b.areas().unlockAll();
  a.areas().unlockAll();
  EXPECT_TRUE(FIL_LOCK(a.rt(), 1));
  b.cur().goTo(2);
  EXPECT_FALSE(REC_LOCK(b.rt(), 1)) << "the file lock covers every record";
  EXPECT_FALSE(ADD_REC(b.rt(), 1)) << "and the append";
  EXPECT_TRUE(b.rt().netError());
  EXPECT_TRUE(ADD_REC(a.rt(), 0)) << "the holder of the file lock appends";
  a.cur().setField("CODE", Value::text("D"));
  a.areas().unlockAll();
  EXPECT_TRUE(ADD_REC(b.rt(), 1));
  // Records 1 to 3 come from SetUp and a's append of D made record 4, so b's append is record 5.
  EXPECT_EQ(b.cur().recno(), 5u);
}

TEST_F(LockTest, RecordLockWithWaitZeroReturnsWhenTheOtherReleases) {
  test::HandOverClock clock;
  test::ScriptedMessages messages;
  // A third runtime runs on a clock the test controls, so the waiting thread's pauses can be
  // observed.
  Runtime rt(Platform{&clock, &messages, nullptr, nullptr});
  installExpressions(rt);
  ASSERT_TRUE(NET_USE(rt, table(), false, 10));
  a.cur().goTo(2);
  ASSERT_TRUE(REC_LOCK(a.rt(), 0));
  // The future becomes ready once the waiter asks the clock to wait, that is, after its first
  // refused attempt.
  std::future<void> waiting = clock.waiting();
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    workAreas(rt).current().goTo(2);
    REC_LOCK(rt, 0);
    done = true;
  });
  waiting.wait();  // the waiter was refused once and waits
  EXPECT_FALSE(done) << "returned while the record was still locked";
  a.areas().unlockAll();
  waiter.join();
  EXPECT_TRUE(done);
  // The waiter returned only after a released record 2, and it holds that lock now.
  EXPECT_TRUE(workAreas(rt).current().recordLocked(2));
}

TEST_F(LockTest, AnotherWorkstationsCommittedWriteIsSeenAtTheNextRead) {
  ASSERT_TRUE(NET_USE(b.rt(), table(), false, 10));
  b.cur().goTo(2);
  EXPECT_EQ(b.cur().field("QTY").num(), 2);
  a.cur().goTo(2);
  ASSERT_TRUE(REC_LOCK(a.rt(), 0));
  a.cur().setField("QTY", Value::number(42));
  a.cur().commit();
  a.areas().unlockAll();
  // Skipping zero records rereads the current record, so b sees a's committed value without
  // reopening.
  b.cur().skip(0);
  EXPECT_EQ(b.cur().field("QTY").num(), 42);
  ASSERT_TRUE(ADD_REC(a.rt(), 0));
  a.cur().setField("CODE", Value::text("NEW"));
  a.cur().commit();
  a.areas().unlockAll();
  // b counts a's append without reopening the table.
  EXPECT_EQ(b.cur().reccount(), 4u);
  b.cur().goBottom();
  EXPECT_EQ(b.cur().field("CODE").asText().substr(0, 3), "NEW");
}

TEST_F(LockTest, ClosingAWorkAreaReleasesItsLocksButNotTheOtherAreas) {
  // Two areas of one workstation on the same table are two opens: closing one must not
  // drop the locks of the other, which classic per-process locks would.
  a.areas().select(0);
  // A second open of the same table in this station, under the alias "again".
  ASSERT_TRUE(NET_USE(a.rt(), table(), false, 10, "again"));
  a.areas().select("CODES");
  a.cur().goTo(1);
  ASSERT_TRUE(REC_LOCK(a.rt(), 0));
  // Only the "again" area closes; the lock on record 1 was taken through the CODES area and must
  // survive.
  a.areas().find("again")->close();
  ASSERT_TRUE(NET_USE(b.rt(), table(), false, 10));
  b.cur().goTo(1);
  EXPECT_FALSE(REC_LOCK(b.rt(), 1));
  a.areas().closeAll();
  EXPECT_TRUE(REC_LOCK(b.rt(), 1));
}

// The record an append leaves locked is the record REC_LOCK locks: another workstation
// cannot take it until the appender lets go, and the byte held is the one docs/locking.md
// names for that record (so a third program reading the map sees the same lock).
TEST_F(LockTest, ARecordJustAppendedIsLockedAgainstAnotherWorkstation) {
  ASSERT_TRUE(NET_USE(b.rt(), table(), false, 10));
  ASSERT_TRUE(ADD_REC(a.rt(), 0));
  const std::uint32_t n = a.cur().recno();
  ASSERT_EQ(n, 4u);

  b.cur().goTo(n);
  EXPECT_FALSE(REC_LOCK(b.rt(), 1)) << "the appended record was free to another workstation";
  b.cur().goTo(n - 1);
  EXPECT_TRUE(REC_LOCK(b.rt(), 1)) << "the record before it is not held";

  // The probe is an open of its own, so F_OFD_GETLK reports locks held by the other opens of the
  // file, those of a and b.
  int probe = ::open((dir / "CODES.DBF").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  ScopeGuard closeProbe([&] { ::close(probe); });
  // Returns F_UNLCK when no other open holds the byte; otherwise it returns the type of the lock
  // found.
  auto holder = [&](off_t byte) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    EXPECT_EQ(::fcntl(probe, F_OFD_GETLK, &fl), 0);
    return fl.l_type;
  };
  // Record n's lock byte lies at 0x40000000 + n, so the appended record 4 is byte 0x40000004.
  EXPECT_EQ(holder(0x40000000 + n), F_WRLCK) << "record " << n << " per the lock map";
  EXPECT_EQ(holder(0x40000000 + n - 1), F_WRLCK) << "b's lock of record " << n - 1;
  // Record 5 does not exist, and nothing holds its byte.
  EXPECT_EQ(holder(0x40000000 + n + 1), F_UNLCK);

  a.areas().unlockAll();
  // Releasing a's locks frees the appended record's byte, while b's lock on record 3 stays.
  EXPECT_EQ(holder(0x40000000 + n), F_UNLCK);
  b.cur().goTo(n);
  EXPECT_TRUE(REC_LOCK(b.rt(), 1)) << "released by the appender";
}

}  // namespace
}  // namespace kelvo
