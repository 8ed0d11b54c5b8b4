/*
 * Checks the per-workstation Runtime. raise either answers an error quietly or throws. Call frames
 * are pushed and popped with C++ scope, and typed components are made once per runtime. The manual
 * clock moves only when paused. StoredExpressionScope marks that an expression from a named file
 * is running, so functions registered as table-changing fail with a read-only error naming that
 * file. Each test builds its own TestWorkstation, so no state passes between tests.
 */
#include "core/runtime.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_services.h"

namespace kelvo {
namespace {

TEST(Runtime, QuietAnswers) {
  test::TestWorkstation ws;
  // A zero-divisor error is answered with the value 0 and leaves the network-error flag off.
  ErrorDescription zeroDiv{.genCode = gencode::kZeroDiv, .subsystem = "BASE", .subCode = 1340, .description = "Zero divisor"};
  ErrorAnswer a = ws.rt.raise(zeroDiv);
  ASSERT_EQ(a.kind, ErrorAnswer::Kind::Value);
  EXPECT_EQ(a.value.num(), 0);
  EXPECT_FALSE(ws.rt.netError());

  // Sharing-violation and access-denied open errors, and append-lock errors, get Default and set
  // netError, but only when canDefault is set. Any other OS code, or canDefault false, throws
  // RuntimeError and leaves the flag off.
  struct Case {
    int gen, os;
    bool canDefault, quiet;
  } cases[] = {
      {gencode::kOpen, oscode::kSharingViolation, true, true}, {gencode::kOpen, oscode::kAccessDenied, true, true},
      {gencode::kOpen, 2, true, false},                       {gencode::kOpen, oscode::kSharingViolation, false, false},
      {gencode::kAppendLock, 0, true, true},                  {gencode::kAppendLock, 0, false, false},
  };
  for (const Case& c : cases) {
    // The flag is cleared each round so that a quiet case's true cannot carry into the next case's
    // check.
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
  // component<T> builds T on first use from the owning Runtime. Each workstation's Counter
  // therefore points back at its own runtime and starts from 0.
  EXPECT_EQ(&a.rt.component<Counter>().rt, &a.rt);
}

TEST(Runtime, ManualClockGivesDateTimeAndPauses) {
  test::TestWorkstation ws;
  EXPECT_EQ(ws.rt.clock().today().display(), "16/12/2026");
  EXPECT_EQ(ws.rt.clock().time(), "08:00:00");
  // 1.5 s after 08:00:00, time() shows 08:00:01 because it drops the fraction, while
  // secondsSinceMidnight keeps it: 28800 + 1.5.
  ws.rt.clock().pause(std::chrono::milliseconds(1500));
  EXPECT_EQ(ws.rt.clock().time(), "08:00:01");
  EXPECT_DOUBLE_EQ(ws.rt.clock().secondsSinceMidnight(), 8 * 3600 + 1.5);
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

TEST(StoredExpressionScope, TableChangingFunctionsRefuseInsideAndNameTheFile) {
  test::TestWorkstation ws;
  int writes = 0, reads = 0;
  ws.rt.functions().addTableChanging("Put", [&](Runtime&, std::span<const Value>) { return Value::number(++writes); });
  ws.rt.functions().add("Look", [&](Runtime&, std::span<const Value>) { return Value::number(++reads); });
  // Look-ups ignore letter case: "Put" is found as "PUT" and as "put".
  const NativeFunction& put = *ws.rt.functions().find("PUT");
  const NativeFunction& look = *ws.rt.functions().find("look");
  EXPECT_TRUE(ws.rt.functions().changesTables("put"));
  EXPECT_FALSE(ws.rt.functions().changesTables("LOOK"));

  put(ws.rt, {});
  {
    StoredExpressionScope outer(ws.rt, "REPORT.DEF", 3);
    look(ws.rt, {});
    try {
      // Inside a stored-expression scope, the table-changing call throws before its body runs. So
      // writes counts only the two calls made outside any scope, while reads counts the one call
      // made inside.
      put(ws.rt, std::vector<Value>{Value::number(7)});
      FAIL() << "a table-changing function ran in a stored expression";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.description().genCode, gencode::kReadOnly);
      // The scope's line number is appended to the file name, and the operation is the upper-cased
      // function name.
      EXPECT_EQ(e.description().fileName, "REPORT.DEF line 3");
      EXPECT_EQ(e.description().operation, "PUT");
      EXPECT_NE(std::string(e.what()).find("PUT"), std::string::npos) << e.what();
    }
    {
      StoredExpressionScope inner(ws.rt, "CODES.NTX");
      EXPECT_EQ(ws.rt.storedExpression()->where(), "CODES.NTX");
      EXPECT_THROW(put(ws.rt, {}), RuntimeError);
    }
    // setLine moves the outer scope's position. Once the inner scope has closed, where() reports
    // the outer file again.
    outer.setLine(4);
    EXPECT_EQ(ws.rt.storedExpression()->where(), "REPORT.DEF line 4");
  }
  EXPECT_EQ(ws.rt.storedExpression(), nullptr);
  put(ws.rt, {});
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(reads, 1);

  // Re-registering a name as an ordinary function lifts the mark.
  ws.rt.functions().add("PUT", [&](Runtime&, std::span<const Value>) { return Value(); });
  EXPECT_FALSE(ws.rt.functions().changesTables("PUT"));
}

// An opening function has a second, read-only form for definitions; an index key refuses it.
TEST(StoredExpressionScope, OpeningFunctionsReadInDefinitionsAndRefuseInKeys) {
  test::TestWorkstation ws;
  std::vector<std::string> ran;
  // The first body runs outside any scope and the second, read-only body inside an ordinary stored
  // expression. An IndexKey scope refuses both, so ran records only "open" then "read".
  ws.rt.functions().addTableOpening(
      "Use", [&](Runtime&, std::span<const Value>) { ran.push_back("open"); return Value(); },
      [&](Runtime&, std::span<const Value>) { ran.push_back("read"); return Value(); });
  const NativeFunction& use = *ws.rt.functions().find("USE");
  EXPECT_TRUE(ws.rt.functions().changesTables("use"));
  use(ws.rt, {});
  {
    StoredExpressionScope script(ws.rt, "TICKET.TXT", 2);
    use(ws.rt, {});
    {
      StoredExpressionScope key(ws.rt, "CODES.NTX", 0, StoredUse::IndexKey);
      try {
        use(ws.rt, {});
        FAIL() << "an index key opened a table";
      } catch (const RuntimeError& e) {
        EXPECT_EQ(e.description().genCode, gencode::kReadOnly);
        EXPECT_EQ(e.description().fileName, "CODES.NTX");
        EXPECT_EQ(e.description().operation, "USE");
      }
    }
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"open", "read"}));
}

TEST(StoredExpressionScope, ErrorsWithoutAFileNameTheStoredExpressionsFile) {
  test::TestWorkstation ws;
  ErrorDescription noFile{.genCode = gencode::kNoVar, .subsystem = "BASE", .description = "Undefined variable X"};
  ErrorDescription ownFile = noFile;
  ownFile.fileName = "WDATA.DBF";
  StoredExpressionScope stored(ws.rt, "EXPORT.DEF", 12);
  try {
    // A description with no file name takes the stored expression's file and line. One that names
    // its own file keeps it, and kNoVar is not answered quietly, so raise throws too.
    ws.rt.fail(noFile);
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.description().fileName, "EXPORT.DEF line 12");
  }
  try {
    ws.rt.raise(ownFile);
    FAIL() << "an error was answered quietly";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.description().fileName, "WDATA.DBF");
  }
}

}  // namespace
}  // namespace kelvo
