// Locks between workstations: two Runtimes in one process open the same table through
// their own descriptors, so open-file-description locks conflict between them exactly as
// between two machines.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "storage/file_lock.h"
#include "tests/storage/storage_fixture.h"

namespace kelvo {
namespace {

using test::Station;
using test::TempDir;

class LockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DbfFile::create(dir / "CODES.DBF", test::codeFields(), test::ymd(2026, 1, 1));
    ASSERT_TRUE(NET_USE(a.rt(), table(), false, 10));
    test::fill(a, {"A", "B", "C"});
  }
  std::string table() { return dir.prefix() + "CODES"; }
  double waited(Station& s) { return s.ws.clock.secondsSinceMidnight() - 8 * 3600; }
  TempDir dir;
  Station a, b;
};

TEST_F(LockTest, ExclusiveOpenIsRefusedWhileSharedAndTheWaitRunsOut) {
  EXPECT_FALSE(NET_USE(b.rt(), table(), true, 10));
  EXPECT_TRUE(b.rt().netError()) << "the refusal went through the handler as the quiet open error";
  EXPECT_GE(waited(b), 10.0);
  EXPECT_LT(waited(b), 10.1);
  EXPECT_FALSE(b.cur().used());
  EXPECT_TRUE(NET_USE(b.rt(), table(), false, 10)) << "a shared open is granted beside another shared one";
}

TEST_F(LockTest, SharedOpenIsRefusedWhileAnotherHoldsItExclusive) {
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
  EXPECT_FALSE(REC_LOCK(b.rt(), 2));
  EXPECT_GE(waited(b), 2.0);
  b.cur().goTo(2);
  EXPECT_TRUE(REC_LOCK(b.rt(), 1)) << "another record is free";
  EXPECT_FALSE(FIL_LOCK(b.rt(), 1)) << "a file lock waits for every record lock";
  b.cur().goTo(2);
  EXPECT_TRUE(REC_LOCK(b.rt(), 1));
  a.cur().goTo(3);
  ASSERT_TRUE(REC_LOCK(a.rt(), 0));
  b.cur().goTo(1);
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
  EXPECT_EQ(b.cur().recno(), 5u);
}

TEST_F(LockTest, RecordLockWithWaitZeroReturnsWhenTheOtherReleases) {
  // The waiting workstation runs on the real clock in its own thread.
  test::ScriptedMessages messages;
  Runtime rt(Platform{nullptr, &messages, nullptr, nullptr});
  installExpressions(rt);
  ASSERT_TRUE(NET_USE(rt, table(), false, 10));
  a.cur().goTo(2);
  ASSERT_TRUE(REC_LOCK(a.rt(), 0));
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    workAreas(rt).current().goTo(2);
    REC_LOCK(rt, 0);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(done) << "returned while the record was still locked";
  a.areas().unlockAll();
  waiter.join();
  EXPECT_TRUE(done);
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
  b.cur().skip(0);
  EXPECT_EQ(b.cur().field("QTY").num(), 42);
  ASSERT_TRUE(ADD_REC(a.rt(), 0));
  a.cur().setField("CODE", Value::text("NEW"));
  a.cur().commit();
  a.areas().unlockAll();
  EXPECT_EQ(b.cur().reccount(), 4u);
  b.cur().goBottom();
  EXPECT_EQ(b.cur().field("CODE").asText().substr(0, 3), "NEW");
}

TEST_F(LockTest, ClosingAWorkAreaReleasesItsLocksButNotTheOtherAreas) {
  // Two areas of one workstation on the same table are two opens: closing one must not
  // drop the locks of the other, which classic per-process locks would.
  a.areas().select(0);
  ASSERT_TRUE(NET_USE(a.rt(), table(), false, 10, "again"));
  a.areas().select("CODES");
  a.cur().goTo(1);
  ASSERT_TRUE(REC_LOCK(a.rt(), 0));
  a.areas().find("again")->close();
  ASSERT_TRUE(NET_USE(b.rt(), table(), false, 10));
  b.cur().goTo(1);
  EXPECT_FALSE(REC_LOCK(b.rt(), 1));
  a.areas().closeAll();
  EXPECT_TRUE(REC_LOCK(b.rt(), 1));
}

}  // namespace
}  // namespace kelvo
