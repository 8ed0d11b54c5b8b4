/*
 * Covers the main window. The menu tree, the button bar and two hot areas on the picture each
 * carry a right number. That right is checked against the CTRUSTEE text at the moment of the
 * choice, not when the menu is built. A refused choice shows an "Information" message, and a
 * permitted one passes its Command to the CommandRunner. RecordingRunner keeps the passed
 * commands, and ScriptedExit answers the exit question. The fixture sets the title and
 * fourth-table names, turns sound on, and creates the two sound files in CDRV1.
 */
#include "shell/main_window.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/cp874.h"
#include "core/runtime.h"
#include "devices/devices.h"
#include "shell/command_dispatch.h"
#include "shell/trustee.h"
#include "tests/support/recording_devices.h"
#include "tests/support/scripted_services.h"
#include "tests/support/temp_dir.h"

namespace kelvo {
namespace {

struct RecordingRunner final : CommandRunner {
  void run(const Command& c) override { ran.push_back(c); }
  std::vector<Command> ran;
};

// Returns the preset answer and keeps the caption, text and picture it was asked with.
struct ScriptedExit final : ExitDialog {
  bool confirm(const std::string& caption, const std::string& text, const std::string& picture) override {
    asked = caption;
    askedText = text;
    askedPicture = picture;
    return answer;
  }
  bool answer = false;
  std::string asked, askedText, askedPicture;
};

class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() {
    Variables& v = ws.rt.vars();
    v.setPublic("CHLINE", Value::text("ACME"));
    v.setPublic("CTABLE", Value::text("Group"));
    v.setPublic("CSOUND", Value::text("Y"));
    v.setPublic("CDRV1", Value::text(dir.prefix()));
    v.setPublic("CTRUSTEE", Value::text(""));
    std::filesystem::create_directories(dir / "sounds");
    for (const char* f : {"TSound08.wav", "TSound09.wav"}) test::writeFile(dir / "sounds" / f, "RIFF");
    ws.rt.component<Devices>().useSound(&sound);
  }
  // Starts from a trustee with no rights, sets each listed right and stores the resulting text as
  // CTRUSTEE.
  void grant(std::initializer_list<int> rights) {
    Trustee t = Trustee::none();
    for (int r : rights) t.set(r, true);
    ws.rt.vars().setPublic("CTRUSTEE", Value::text(t.text()));
  }
  int refusals() const {
    int n = 0;
    // Counts only messages with both the refusal text and the "Information" title.
    for (const auto& m : ws.messages.shown) n += m.text == tis("คุณไม่มีอำนาจในหัวข้อนี้") && m.title == "Information";
    return n;
  }

  test::TempDir dir;
  test::TestWorkstation ws;
  RecordingRunner runner;
  test::RecordingSound sound;
};

// Every entry a user with a blank trustee string may use, and the refusal for the rest.
TEST_F(MainWindowTest, BlankTrusteeReachesOnlyTheUnguardedEntries) {
  MainWindow w(ws.rt, runner);
  int guarded = 0;
  std::vector<const MenuEntry*> stack;
  // Children are walked before their parent's own command is tried. Every entry with a command is
  // chosen, and right 0 means unguarded.
  std::function<void(const std::vector<MenuEntry>&)> walk = [&](const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& e : entries) {
      if (!e.children.empty()) walk(e.children);
      if (!e.command) continue;
      w.choose(e.right, *e.command);
      guarded += e.right != 0;
    }
  };
  walk(w.menu());
  for (const ButtonEntry& b : w.buttons()) {
    w.choose(b.right, b.command);
    guarded += b.right != 0;
  }
  w.clickPicture(200, 200);
  w.clickPicture(500, 350);
  // Both picture clicks fall inside guarded hot areas, so each adds one refusal.
  guarded += 2;
  EXPECT_EQ(refusals(), guarded);
  // Exit appears twice, once from the menu and once from the button bar; the recording runner does
  // not close anything.
  std::vector<Command> expected = {{CommandId::PRNSET}, {CommandId::Notepad}, {CommandId::Exit},   {CommandId::Calc},
                                   {CommandId::PRNSET}, {CommandId::TEXTEDIT}, {CommandId::Exit}};
  EXPECT_EQ(runner.ran, expected);
}

TEST_F(MainWindowTest, PictureAreaLimitsAreInclusive) {
  grant({1, 2});
  MainWindow w(ws.rt, runner);
  struct Case {
    int x, y;
    std::optional<CommandId> opens;
  } cases[] = {{130, 260, CommandId::PROCESS}, {129, 260, std::nullopt}, {280, 130, CommandId::PROCESS},
               {281, 200, std::nullopt},       {130, 261, std::nullopt}, {460, 310, CommandId::REPORT},
               {570, 380, CommandId::REPORT},  {571, 380, std::nullopt}, {0, 0, std::nullopt}};
  for (const Case& c : cases) {
    runner.ran.clear();
    w.clickPicture(c.x, c.y);
    if (c.opens) {
      ASSERT_EQ(runner.ran.size(), 1u) << c.x << "," << c.y;
      EXPECT_EQ(runner.ran[0].id, *c.opens);
    } else {
      EXPECT_TRUE(runner.ran.empty()) << c.x << "," << c.y;
    }
  }
  EXPECT_EQ(refusals(), 0);
}

TEST_F(MainWindowTest, RightsAreTestedAtEachChoiceNotWhenTheMenuIsBuilt) {
  MainWindow w(ws.rt, runner);
  w.choose(4, {CommandId::POPCODE, 7});
  EXPECT_TRUE(runner.ran.empty());
  grant({4});
  // The same menu object now runs the command, so the right was read again at this choice.
  w.choose(4, {CommandId::POPCODE, 7});
  ASSERT_EQ(runner.ran.size(), 1u);
  // Only CHR(2) grants; any other character denies.
  ws.rt.vars().setPublic("CTRUSTEE", Value::text("YYYY"));
  w.choose(4, {CommandId::POPCODE, 7});
  EXPECT_EQ(runner.ran.size(), 1u);
}

TEST_F(MainWindowTest, DateAndTimeSettingsNeedRightNine) {
  MainWindow w(ws.rt, runner);
  // Every right but 9 is granted, which shows that no other right stands in for it.
  grant({1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14});
  w.dateTimeSettings();
  EXPECT_TRUE(ws.launcher.started.empty());
  EXPECT_EQ(refusals(), 1);
  grant({9});
  w.dateTimeSettings();
  ASSERT_EQ(ws.launcher.started.size(), 1u);
  // The settings program is started through the launcher with no arguments, not through the
  // runner.
  EXPECT_EQ(ws.launcher.started[0].program, "Control date/time");
  EXPECT_TRUE(ws.launcher.started[0].args.empty());
  EXPECT_EQ(refusals(), 1);
  EXPECT_TRUE(runner.ran.empty());
}

TEST_F(MainWindowTest, ExitGoesThroughTheProgramsRunnerWhichClosesTheWindow) {
  int closes = 0;
  // CommandDispatch turns Exit into a call to this close callback.
  CommandDispatch dispatch(ws.rt, [&closes] { ++closes; });
  MainWindow w(ws.rt, dispatch);
  const MenuEntry& exit = w.menu().back();
  ASSERT_TRUE(exit.command);
  ASSERT_EQ(exit.command->id, CommandId::Exit);
  w.choose(exit.right, *exit.command);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(refusals(), 0);
}

TEST_F(MainWindowTest, TitleAndFourthTableKeepTheirStartUpValues) {
  MainWindow w(ws.rt, runner);
  // These changes come after construction and must not reach the title, banner or menu labels.
  ws.rt.vars().setPublic("CHLINE", Value::text("NEW NAME"));
  ws.rt.vars().setPublic("CTABLE", Value::text("Zone"));
  EXPECT_EQ(w.title(), tis(" โปรแกรมเครื่องชั่งรถบรรทุก : ") + "ACME");
  EXPECT_EQ(w.banner(), tis("โปรแกรมชั่งรถบรรทุกสำหรับ  ") + "ACME");
  const MenuEntry& codeTables = w.menu()[2];
  EXPECT_EQ(codeTables.children[4].label, "&Group");
  EXPECT_EQ(codeTables.children[4].status, tis("ส่วนกำหนดรหัส") + "Group");
  EXPECT_EQ(codeTables.children[4].command, (Command{CommandId::POPCODE, 5}));
}

TEST_F(MainWindowTest, ExitConfirmationPlaysItsSounds) {
  MainWindow w(ws.rt, runner);
  ScriptedExit dialog;
  dialog.answer = false;
  EXPECT_FALSE(w.confirmExit(dialog));
  EXPECT_EQ(dialog.asked, tis("  ออกจากโปรแกรม"));
  EXPECT_EQ(dialog.askedText, tis("คุณต้องการออกจากโปรแกรม"));
  EXPECT_EQ(dialog.askedPicture, "bitmaps\\goodbye.bmp");
  // Before the question only TSound08 plays. A yes then also plays TSound09 and waits for it to
  // finish.
  EXPECT_EQ(sound.played, (std::vector<std::string>{"TSound08.wav"}));
  sound.played.clear();
  dialog.answer = true;
  EXPECT_TRUE(w.confirmExit(dialog));
  EXPECT_EQ(sound.played, (std::vector<std::string>{"TSound08.wav", "TSound09.wav wait"}));
  // With "Sound" off nothing plays, and the answer is the same.
  sound.played.clear();
  ws.rt.vars().setPublic("CSOUND", Value::text("N"));
  EXPECT_TRUE(w.confirmExit(dialog));
  EXPECT_TRUE(sound.played.empty());
  EXPECT_TRUE(sound.tones.empty());
}

TEST_F(MainWindowTest, MenuAndButtonBarHoldEveryEntry) {
  MainWindow w(ws.rt, runner);
  ASSERT_EQ(w.menu().size(), 6u);
  EXPECT_EQ(w.menu()[0].label, tis("&บันทึกการชั่ง"));
  EXPECT_EQ(w.menu()[5].label, tis("&ออกจากโปรแกรม"));
  ASSERT_EQ(w.buttons().size(), 11u);
  int groups = 0;
  for (const ButtonEntry& b : w.buttons()) groups += b.newGroup;
  // The 11 buttons fall into 5 groups, counted by the entries that start a new group.
  EXPECT_EQ(groups, 5);
  EXPECT_EQ(w.buttons()[9].command.id, CommandId::TEXTEDIT);
}

}  // namespace
}  // namespace kelvo

#include "shell/command_dispatch.h"

namespace kelvo {
namespace {

// CommandDispatch runs the handlers provided for a command id. Exit calls the close callback, and
// programs such as Calc or Notepad are started through the launcher. Any other id, such as REPORT
// here, shows the not-available text captioned with its menu entry's name. A failed launch ends in
// an alert message.
TEST(CommandDispatchTest, ProvidedWindowsRunOthersSayNotAvailable) {
  test::TestWorkstation ws;
  int closed = 0;
  std::vector<Command> opened;
  CommandDispatch d(ws.rt, [&] { ++closed; });
  d.provide(CommandId::POPCODE, [&](const Command& c) { opened.push_back(c); });
  d.run({CommandId::POPCODE, 7});
  d.run({CommandId::REPORT});
  d.run({CommandId::Exit});
  d.run({CommandId::Calc});
  EXPECT_EQ(opened, (std::vector<Command>{{CommandId::POPCODE, 7}}));
  ASSERT_EQ(ws.messages.shown.size(), 1u);
  EXPECT_EQ(ws.messages.shown[0].text, CommandDispatch::notAvailableText());
  // Captioned in Thai, as its menu entry reads.
  EXPECT_EQ(ws.messages.shown[0].title, "  " + tis("รายงานข้อมูลการชั่ง"));
  EXPECT_EQ(closed, 1);
  ASSERT_EQ(ws.launcher.started.size(), 1u);
  EXPECT_EQ(ws.launcher.started[0].program, "Calc");
  ws.launcher.succeed = false;
  d.run({CommandId::Notepad});
  EXPECT_EQ(ws.messages.shown.back().kind, "alert");
}

}  // namespace
}  // namespace kelvo
