/*
 * Variables holds named values whose names match whatever their case. A VariableScope declares or
 * creates names for its lifetime, hiding outer names that match. When the scope ends, even through
 * an exception, it removes its names and uncovers what they hid.
 */
#include "core/variables.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kelvo {
namespace {

TEST(Variables, NamesAreCaseInsensitive) {
  Variables v;
  v.setPublic("CTaxRate", Value::text("7.00"));
  ASSERT_NE(v.find("ctaxrate"), nullptr);
  EXPECT_EQ(v.text("CTAXRATE"), "7.00");
  v.set("ctaxRATE", Value::text("10.00"));
  EXPECT_EQ(v.text("CTaxRate"), "10.00");
}

TEST(Variables, ScopeReleasesItsVariablesAlsoOnException) {
  Variables v;
  v.setPublic("CUSER", Value::text("ADMIN"));
  try {
    VariableScope command(v);
    command.declare("CSAY01", Value::text("x"));
    command.declare("CUSER", Value::text("hidden"));  // hides the public one while the command runs
    EXPECT_EQ(v.text("CUSER"), "hidden");
    throw std::runtime_error("command failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(v.exists("CSAY01"));
  EXPECT_EQ(v.text("CUSER"), "ADMIN");
}

TEST(Variables, AssignmentToAMissingNameCreatesItInTheInnermostScope) {
  Variables v;
  {
    VariableScope outer(v);
    {
      VariableScope inner(v);
      // set creates a missing name in the innermost open scope, but assigns an existing name
      // wherever it lives. So TITLE2 keeps "c" after the inner scope ends and goes only with the
      // outer one.
      v.set("TITLE1", Value::text("a"));  // created here...
    }
    EXPECT_FALSE(v.exists("TITLE1"));  // ...and gone with the inner scope
    v.set("TITLE2", Value::text("b"));
    {
      VariableScope inner(v);
      v.set("TITLE2", Value::text("c"));  // exists outside: assigned there
    }
    EXPECT_EQ(v.text("TITLE2"), "c");
  }
  EXPECT_FALSE(v.exists("TITLE2"));
}

TEST(Variables, GetOfAMissingNameThrows) {
  Variables v;
  // get throws std::out_of_range for a missing name, while number answers 0.
  EXPECT_THROW(v.get("NOPE"), std::out_of_range);
  EXPECT_EQ(v.number("NOPE"), 0);
}

}  // namespace
}  // namespace kelvo
