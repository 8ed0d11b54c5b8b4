// The settings commands on a real configuration file and consec table: the settings dialog,
// the fonts, the text editor and the system date.
#include <gtest/gtest.h>

#include "core/cp874.h"
#include "core/text.h"
#include "shell/configuration.h"
#include "shell/font_choice.h"
#include "shell/profile_file.h"
#include "shell/settings_dialog.h"
#include "shell/system_date.h"
#include "shell/text_editor.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"
#include "tests/support/scripted_services.h"
#include "tests/support/temp_dir.h"

namespace kelvo {
namespace {

// A workstation whose base path is a new temporary folder. The ini text is written before
// loadConfiguration, so the configuration reads it. The consec table is then created fresh for
// every test.
struct Site {
  test::TempDir dir;
  test::TestWorkstation ws;
  explicit Site(const std::string& ini = "") {
    ws.rt.paths().setBase(dir.path());
    if (!ini.empty()) test::writeFile(dir / "KELVO.INI", ini);
    installExpressions(ws.rt);
    registerStorageFunctions(ws.rt);
    loadConfiguration(ws.rt, std::nullopt);
    // With this table, the dialog's COUNTER1 field begins with "41".
    createTable(ws.rt, *findTable("consec"), ".\\", "41");
  }
  // key reads the file anew on each call. It gives "?" for an absent key, so a missing key can be
  // told from an empty one.
  std::string key(const char* section, const char* k) { return ProfileFile(dir / "KELVO.INI").get(section, k, "?"); }
  // counter reads record n of consec, trims CODE, and closes every area afterwards so the table is
  // not left held for the dialog or a later open.
  std::string counter(std::uint32_t n) {
    EXPECT_TRUE(NET_USE(ws.rt, ".\\consec", false, 1));
    WorkArea& a = workAreas(ws.rt).current();
    a.goTo(n);
    std::string c(trimBlanks(a.field("CODE").asText()));
    workAreas(ws.rt).closeAll();
    return c;
  }
};

// The name typed into CHLINE is not kept: CHLINE and Main/Name both come from the file. Even an
// unchanged close writes the keys: Default, "9" in the file, comes back as "012", and Misc/Method,
// absent from the file, is written as "1".
TEST(SettingsDialog, ClosingUnchangedRewritesTheKeysRepairsTheScaleAndKeepsTheCompanyFromTheFile) {
  Site s("[Main]\r\nName=ACME Quarry\r\n[Comm]\r\nDefault=9\r\n");
  SettingsDialog d(s.ws.rt);
  ASSERT_TRUE(d.open());
  // The name read from the file is padded out to the field's 60 characters.
  EXPECT_EQ(d.text("CHLINE").size(), 60u) << "widened to the field";
  EXPECT_EQ(d.text("COUNTER1").substr(0, 2), "41");
  EXPECT_TRUE(d.leave("CHLINE", "Someone Else"));  // not kept
  SettingsDialog::Closed c = d.close();
  EXPECT_TRUE(c.settingsWritten);
  EXPECT_EQ(s.ws.rt.vars().text("CHLINE"), "ACME Quarry");
  EXPECT_EQ(s.key("Comm", "Default"), "012");
  EXPECT_EQ(s.key("Misc", "Method"), "1");
  EXPECT_EQ(s.key("Main", "Name"), "ACME Quarry");
}

TEST(SettingsDialog, FieldRulesRefuseBadAnswersAndUpperCasePaths) {
  Site s;
  SettingsDialog d(s.ws.rt);
  ASSERT_TRUE(d.open());
  struct Case {
    const char* variable;
    const char* typed;
    bool accepted;
  } cases[] = {{"CMETHOD", "4", false}, {"CMETHOD", "3", true}, {"CSOUND", "X", false}, {"CSOUND", "n", true},
               {"CAUDITR", "", false},  {"CPRINTER", "Y", true}};
  // leave reports whether the typed answer is accepted. The refused "4" for CMETHOD does not
  // stick; the accepted "3" that follows is the one written.
  for (const Case& c : cases) EXPECT_EQ(d.leave(c.variable, c.typed), c.accepted) << c.variable << " " << c.typed;
  EXPECT_TRUE(d.leave("CDRV3", "./backup/"));
  d.close();
  // The path was typed in lower case and is stored in upper case.
  EXPECT_EQ(s.key("Path", "BackUp"), "./BACKUP/");
  // The lower-case "n" accepted for CSOUND is stored as "N".
  EXPECT_EQ(s.key("Misc", "Sound"), "N");
  EXPECT_EQ(s.key("Misc", "Method"), "3");
}

// The dialog read the counters when it opened. At close only the counter changed in the dialog is
// written, so counter 1 stays at the 42 the other workstation set and does not go back to 41.
TEST(SettingsDialog, ACounterDrawnMeanwhileIsNotTakenBackAndAChangedOneIsWritten) {
  Site s;
  SettingsDialog d(s.ws.rt);
  ASSERT_TRUE(d.open());
  // Another workstation issues weigh-in number 41 while the dialog is open.
  test::TestWorkstation other;
  installExpressions(other.rt);
  other.rt.paths().setBase(s.dir.path());
  // The other workstation opens consec and writes record 1 while the dialog still holds its copy.
  ASSERT_TRUE(NET_USE(other.rt, ".\\consec", true, 1));
  WorkArea& a = workAreas(other.rt).current();
  a.goTo(1);
  a.setField("CODE", Value::text("42"));
  a.commit();
  workAreas(other.rt).closeAll();

  EXPECT_TRUE(d.leave("COUNTER2", "500"));
  SettingsDialog::Closed c = d.close();
  // countersWritten is set because COUNTER2 changed.
  EXPECT_TRUE(c.countersWritten);
  EXPECT_EQ(s.counter(1), "42") << "the number drawn meanwhile stays drawn";
  EXPECT_EQ(s.counter(2), "500");
}

// Another workstation holds consec open, so the dialog's open fails. Exactly one box is shown,
// with the title and text checked below.
TEST(SettingsDialog, BusyCountersStopTheDialogWithTheDeadLockBox) {
  Site s;
  test::TestWorkstation other;
  installExpressions(other.rt);
  other.rt.paths().setBase(s.dir.path());
  ASSERT_TRUE(NET_USE(other.rt, ".\\consec", false, 1));
  SettingsDialog d(s.ws.rt);
  EXPECT_FALSE(d.open());
  ASSERT_EQ(s.ws.messages.shown.size(), 1u);
  EXPECT_EQ(s.ws.messages.shown[0].text, "Variable dead lock !");
  EXPECT_EQ(s.ws.messages.shown[0].title, "Access file error");
}

// Stands in for the font window. It remembers the preset it was shown and returns the scripted
// answer; an empty answer acts as a cancel.
struct ScriptedFonts final : FontWindow {
  std::optional<FontChoice> answer;
  FontChoice shown;
  std::optional<FontChoice> choose(const FontChoice& preset) override {
    shown = preset;
    return answer;
  }
};

// With NFONTRATIO 2, the stored height -20 is shown as -10, and the chosen 12 is stored as -24,
// negated and doubled. Font 5 was never chosen, yet its Height5 of 5 is written back as -8.
TEST(FontChoice, RatioScalesTheHeightBothWaysAndACancelStillWritesTheFloor) {
  Site s("[Font]\r\nFont4=EucrosiaUPC\r\nHeight4=-20\r\nHeight5=5\r\n");
  s.ws.rt.vars().setPublic("NFONTRATIO", Value::number(2));
  ScriptedFonts fonts;
  fonts.answer = FontChoice{"Garuda", 12, 6};
  ASSERT_TRUE(chooseFont(s.ws.rt, 4, fonts));
  EXPECT_EQ(fonts.shown.face, "EucrosiaUPC");
  EXPECT_EQ(fonts.shown.height, -10);
  EXPECT_EQ(s.key("Font", "Height4"), "-24");
  EXPECT_EQ(s.key("Font", "Font4"), "Garuda");
  EXPECT_EQ(s.key("Font", "Width4"), "6");
  EXPECT_EQ(s.key("Font", "Height5"), "-8") << "the floor applies to every font";

  // With no answer the window acts as cancelled. chooseFont still returns true and writes Height6
  // from CHEIGHT6 "3" as -8. Font4 keeps the Garuda chosen above.
  fonts.answer.reset();
  s.ws.rt.vars().setPublic("CHEIGHT6", Value::text("3"));
  ASSERT_TRUE(chooseFont(s.ws.rt, 6, fonts));
  EXPECT_EQ(s.key("Font", "Height6"), "-8") << "a cancel still writes the 18 keys";
  EXPECT_EQ(s.key("Font", "Font4"), "Garuda");
}

// readEditedText turns CR LF into LF, drops the closing 0x1A and notes crlf. saveEditedText puts
// both back.
TEST(TextEditor, KeepsCrLfAndExactlyOneClosingEofByte) {
  test::TempDir dir;
  std::string original = "FONT,1\r\n" + tis("SAYL,10,10,'ไทย'") + "\r\n\x1A";
  test::writeFile(dir / "ticket1.txt", original);
  auto t = readEditedText(dir / "ticket1.txt");
  ASSERT_TRUE(t.has_value());
  EXPECT_TRUE(t->crlf);
  EXPECT_EQ(t->text, "FONT,1\n" + tis("SAYL,10,10,'ไทย'") + "\n");
  ASSERT_TRUE(saveEditedText(dir / "ticket1.txt", *t));
  EXPECT_EQ(test::readFile(dir / "ticket1.txt"), original) << "an unchanged save is byte for byte";

  // Text that is not code page 874 is refused: readEditedText gives no value.
  test::writeFile(dir / "utf8.txt", "SAYL,10,10,'\xE0\xB9\x84'\r\n");  // UTF-8, not code page 874
  EXPECT_FALSE(readEditedText(dir / "utf8.txt").has_value());
}

// Stands in for the editor window. It returns the scripted file and edited text and keeps the
// caption it was given.
struct Editor final : TextEditorWindow {
  std::optional<std::filesystem::path> file;
  std::optional<std::string> edited;
  std::string caption;
  std::optional<std::filesystem::path> chooseFile(const std::string&, const std::filesystem::path&, const std::string&,
                                                  const std::string&) override {
    return file;
  }
  std::optional<std::string> edit(const std::string& c, const std::string&) override {
    caption = c;
    return edited;
  }
};

// The original file has no closing 0x1A, yet the save writes CR LF ends and adds one. The caption
// is the file's full path. The second save targets a folder that does not exist, so it is reported
// by one "stop" box.
TEST(TextEditor, ASaveThatCannotBeWrittenIsSaidAndTheFileKept) {
  Site s;
  test::writeFile(s.dir / "layout.txt", "A\r\n");
  Editor editor;
  editor.file = s.dir / "layout.txt";
  editor.edited = "B\n";
  runTextEditor(s.ws.rt, editor);
  EXPECT_EQ(test::readFile(s.dir / "layout.txt"), "B\r\n\x1A");
  EXPECT_EQ(editor.caption, (s.dir / "layout.txt").string());

  editor.file = s.dir / "missing-dir" / "layout.txt";
  runTextEditor(s.ws.rt, editor);
  ASSERT_EQ(s.ws.messages.shown.size(), 1u);
  EXPECT_EQ(s.ws.messages.shown[0].kind, "stop");
}

// Picker always returns the scripted date.
struct Picker final : DatePicker {
  Date answer;
  Date pick(const std::string&, Date) override { return answer; }
};
// Service records every date it is asked to set and returns the scripted outcome.
struct Service final : SystemDateService {
  SetDateOutcome outcome = SetDateOutcome::Done;
  std::vector<Date> set;
  SetDateOutcome setDate(Date d, std::string&) override {
    set.push_back(d);
    return outcome;
  }
};

// The picked day is set once, and a successful set shows no message. Each failure shows the text
// systemDateMessage gives for that outcome with an empty detail. Picking today's date counts as
// closing without a choice, so setDate is not called.
TEST(SystemDate, SetsThePickedDaySaysWhyItCannotAndLeavesTodayAlone) {
  Site s;
  Picker picker;
  Service service;
  picker.answer = *Date::fromYmd(2026, 12, 20);
  setSystemDate(s.ws.rt, picker, service);
  ASSERT_EQ(service.set.size(), 1u);
  EXPECT_EQ(service.set[0], picker.answer);
  EXPECT_TRUE(s.ws.messages.shown.empty());

  for (SetDateOutcome o : {SetDateOutcome::NetworkTime, SetDateOutcome::NotPermitted, SetDateOutcome::Unavailable}) {
    service.outcome = o;
    setSystemDate(s.ws.rt, picker, service);
    ASSERT_FALSE(s.ws.messages.shown.empty());
    EXPECT_EQ(s.ws.messages.shown.back().text, systemDateMessage(o, ""));
  }
  picker.answer = s.ws.rt.clock().today();
  std::size_t before = service.set.size();
  setSystemDate(s.ws.rt, picker, service);
  EXPECT_EQ(service.set.size(), before) << "closed without a choice: the date stays";
}

}  // namespace
}  // namespace kelvo
