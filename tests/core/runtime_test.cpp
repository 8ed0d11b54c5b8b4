#include "core/runtime.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_services.h"

namespace kelvo {
namespace {

TEST(Runtime, QuietAnswers) {
  test::TestWorkstation ws;
  ErrorDescription zeroDiv{.genCode = gencode::kZeroDiv, .subsystem = "BASE", .subCode = 1340, .description = "Zero divisor"};
  ErrorAnswer a = ws.rt.raise(zeroDiv);
  ASSERT_EQ(a.kind, ErrorAnswer::Kind::Value);
  EXPECT_EQ(a.value.num(), 0);
  EXPECT_FALSE(ws.rt.netError());

  struct Case {
    int gen, os;
    bool canDefault, quiet;
  } cases[] = {
      {gencode::kOpen, oscode::kSharingViolation, true, true}, {gencode::kOpen, oscode::kAccessDenied, true, true},
      {gencode::kOpen, 2, true, false},                       {gencode::kOpen, oscode::kSharingViolation, false, false},
      {gencode::kAppendLock, 0, true, true},                  {gencode::kAppendLock, 0, false, false},
  };
  for (const Case& c : cases) {
    ws.rt.setNetError(false);
    ErrorDescription d{.genCode = c.gen, .osCode = c.os, .subsystem = "TABLE", .canDefault = c.canDefault};
    if (c.quiet) {
      EXPECT_EQ(ws.rt.raise(d).kind, ErrorAnswer::Kind::Default);
      EXPECT_TRUE(ws.rt.netError());
    } else {
      EXPECT_THROW(ws.rt.raise(d), RuntimeError);
      EXPECT_FALSE(ws.rt.netError());
    }
  }
}

TEST(Runtime, CallFramesFollowScopes) {
  test::TestWorkstation ws;
  {
    CallFrame outer(ws.rt, "PROCESS");
    {
      CallFrame inner(ws.rt, "NET_USE");
      ASSERT_EQ(ws.rt.frames().size(), 2u);
      EXPECT_EQ(ws.rt.frames().back().operation, "NET_USE");
      EXPECT_GT(ws.rt.frames().back().line, 0);
    }
    EXPECT_EQ(ws.rt.frames().size(), 1u);
  }
  EXPECT_TRUE(ws.rt.frames().empty());
}

struct Counter {
  explicit Counter(Runtime& rt) : rt(rt) {}
  Runtime& rt;
  int n = 0;
};

TEST(Runtime, ComponentsArePerWorkstation) {
  test::TestWorkstation a, b;
  a.rt.component<Counter>().n = 5;
  EXPECT_EQ(a.rt.component<Counter>().n, 5);
  EXPECT_EQ(b.rt.component<Counter>().n, 0);
  EXPECT_EQ(&a.rt.component<Counter>().rt, &a.rt);
}

TEST(Runtime, ManualClockGivesDateTimeAndPauses) {
  test::TestWorkstation ws;
  EXPECT_EQ(ws.rt.clock().today().display(), "16/12/2026");
  EXPECT_EQ(ws.rt.clock().time(), "08:00:00");
  ws.rt.clock().pause(std::chrono::milliseconds(1500));
  EXPECT_EQ(ws.rt.clock().time(), "08:00:01");
  EXPECT_DOUBLE_EQ(ws.rt.clock().secondsSinceMidnight(), 8 * 3600 + 1.5);
}

}  // namespace
}  // namespace kelvo
