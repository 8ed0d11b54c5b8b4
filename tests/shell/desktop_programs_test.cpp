/*
 * Covers desktop programs named in the [Programs] section of the file that VARFILE points to, and
 * starting them through DesktopLauncher. A configured command line is split at blanks into a
 * program and leading arguments. A program that cannot be found gives no result and no built-in
 * replacement. Arguments given to start() are appended after the configured ones.
 */
#include "shell/desktop_programs.h"

#include <gtest/gtest.h>

#include "core/runtime.h"
#include "tests/support/scripted_services.h"
#include "tests/support/temp_dir.h"

namespace kelvo {
namespace {

TEST(DesktopPrograms, TheSitesChoiceComesFirstAndAMissingOneIsNotReplaced) {
  test::TempDir dir;
  test::TestWorkstation ws;
  test::writeFile(dir / "KELVO.INI", "[Programs]\r\nCalc=/bin/echo sum\r\nnotepad=no-such-editor-here\r\n");
  ws.rt.vars().setPublic("VARFILE", Value::text((dir / "KELVO.INI").string()));
  EXPECT_EQ(desktopProgram(ws.rt, "Calc"), (std::vector<std::string>{"/bin/echo", "sum"}));
  EXPECT_FALSE(desktopProgram(ws.rt, "notepad").has_value());
  EXPECT_FALSE(desktopProgram(ws.rt, "Unknown").has_value());

  test::RecordingLauncher spawn;
  DesktopLauncher launcher(ws.rt, spawn);
  EXPECT_TRUE(launcher.start("Calc", {"Error.log"}));
  ASSERT_EQ(spawn.started.size(), 1u);
  EXPECT_EQ(spawn.started[0].program, "/bin/echo");
  EXPECT_EQ(spawn.started[0].args, (std::vector<std::string>{"sum", "Error.log"}));
  // No configured program is found, so nothing is spawned and start() returns false.
  EXPECT_FALSE(launcher.start("notepad", {}));
  EXPECT_EQ(spawn.started.size(), 1u);
}

TEST(DesktopPrograms, FindOnPath) {
  // A bare name is searched on PATH; an absolute path that exists is returned unchanged.
  EXPECT_TRUE(findOnPath("sh").has_value());
  EXPECT_EQ(findOnPath("/bin/sh"), std::optional<std::string>("/bin/sh"));
  EXPECT_FALSE(findOnPath("surely-not-a-program-here").has_value());
}

}  // namespace
}  // namespace kelvo
