// A workstation with the expression language installed, and helpers that evaluate a text
// and catch the run-time error it raises.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/error.h"
#include "storage/expr/expressions.h"
#include "tests/storage/expr/fake_tables.h"
#include "tests/support/scripted_services.h"

namespace kelvo::test {

class ExprTest : public ::testing::Test {
 protected:
  ExprTest() {
    installExpressions(rt());
    rt().attachData(&tables);
  }
  ~ExprTest() override { rt().attachData(nullptr); }

  Runtime& rt() { return ws.rt; }
  Value eval(std::string_view text) { return rt().eval(text); }
  std::string text(std::string_view expr) {
    Value v = eval(expr);
    EXPECT_TRUE(v.isText()) << expr;
    return v.isText() ? v.asText() : std::string();
  }
  // The error the text raises, or nullopt when it evaluates.
  std::optional<ErrorDescription> error(std::string_view expr) {
    try {
      eval(expr);
    } catch (const RuntimeError& e) {
      return e.description();
    }
    return std::nullopt;
  }

  TestWorkstation ws;
  FakeTables tables;
};

}  // namespace kelvo::test
