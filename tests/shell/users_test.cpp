/*
 * Tests the user table logic: identifying a user, the log-in loop and its messages, changing
 * passwords and editing rights. Every test builds a Userlist table in a temporary folder named by
 * CDRV1. A successful identification fills CUSER and CTRUSTEE, and a refusal clears them.
 * Passwords are stored as hashPassword output. A value in the old stored form, or a table too
 * narrow for the hash, is refused with its own message.
 */
#include "shell/users.h"

#include <gtest/gtest.h>

#include "core/cp874.h"
#include "core/text.h"
#include "shell/passwords.h"
#include "storage/dbf_file.h"
#include "storage/expr/expressions.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"
#include "tests/support/scripted_services.h"
#include "tests/support/temp_dir.h"

namespace kelvo {
namespace {

// Trustee and passW are std::string so that they can hold rights bytes and hashes.
struct User {
  const char* code;
  const char* name;
  std::string trustee;
  std::string passW;
};

// A site directory with a user table of the given users (PASS_W as wide as asked).
class Users : public ::testing::Test {
 protected:
  // CDRV1 tells the code under test where Userlist lives. The user variables start empty, so no
  // test begins with someone logged in.
  Users() {
    installExpressions(ws.rt);
    ws.rt.vars().setPublic("CDRV1", Value::text(dir.prefix()));
    ws.rt.vars().setPublic("CSOUND", Value::text("N"));
    for (const char* v : {"CUSER", "CSTAFF", "CTRUSTEE"}) ws.rt.vars().setPublic(v, Value::text(""));
  }
  // passWidth defaults to the width a hash needs. A narrower width builds a table of an earlier
  // installation.
  void makeUsers(const std::vector<User>& users, int passWidth = kPasswordFieldWidth) {
    DbfFile::create(dir / "Userlist.dbf",
                    {{"CODE", 'C', 6}, {"NAME", 'C', 60}, {"TRUSTEE", 'C', 80}, {"PASS_W", 'C', passWidth},
                     {"REMARKS", 'C', 60}},
                    ws.rt.clock().today());
    ASSERT_TRUE(NET_USE(ws.rt, dir.prefix() + "Userlist", true, 5));
    WorkArea& a = workAreas(ws.rt).current();
    for (const User& u : users) {
      ASSERT_TRUE(ADD_REC(ws.rt, 0));
      a.setField("CODE", Value::text(u.code));
      a.setField("NAME", Value::text(u.name));
      a.setField("TRUSTEE", Value::text(u.trustee));
      a.setField("PASS_W", Value::text(u.passW));
    }
    a.commit();
    // Closing every area leaves the table for the code under test to open.
    workAreas(ws.rt).closeAll();
  }
  // Opens the user table on `code`, as the user editor does before its buttons.
  WorkArea& openOn(const char* code) {
    EXPECT_TRUE(OPEN(ws.rt, dir.prefix(), "Userlist", "code", false, "Userlist", "Userlist"));
    WorkArea& a = workAreas(ws.rt).current();
    // The code is padded to 6 because CODE is 6 characters wide and the seek compares whole keys.
    EXPECT_TRUE(a.seek(padRight(code, 6), false));
    return a;
  }
  // Gives "" when no message has been shown, so a check fails rather than reading past the end.
  std::string lastText() const { return ws.messages.shown.empty() ? "" : ws.messages.shown.back().text; }

  test::TempDir dir;
  test::TestWorkstation ws;
};

TEST_F(Users, LogInRightAndWrong) {
  std::string all(14, '\x02');
  makeUsers({{"ADMIN", "Administrator", all, hashPassword("secret")}, {"NOPASS", "No password", all, ""}});
  struct Case {
    const char *code, *password;
    bool ok;
  } cases[] = {
      {"ADMIN", "SECRET", true},  {"admin", "secret", true},  // typed in lower case: turned to upper case
      {"ADMIN", "SECRE", false},  {"ADMI", "SECRET", false},  // a code is not a prefix
      {"NOPASS", "", false},      {"NOPASS", "      ", false},  // a blank stored password never matches
      {"GHOST", "SECRET", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(identifyUser(ws.rt, c.code, c.password), c.ok) << c.code << "/" << c.password;
    // The cases run in order. The failures after a success must clear CUSER again, while a success
    // leaves the code padded to 6.
    EXPECT_EQ(ws.rt.vars().text("CUSER"), c.ok ? "ADMIN " : "") << c.code;
    // On failure substr(0, 0) is "", so only a success checks the 14 rights bytes.
    EXPECT_EQ(ws.rt.vars().text("CTRUSTEE").substr(0, c.ok ? 14 : 0), c.ok ? all : "");
    EXPECT_FALSE(workAreas(ws.rt).find("USERLIST")) << "the user table is closed again";
  }
  // No case sets CSTAFF.
  EXPECT_EQ(ws.rt.vars().text("CSTAFF"), "");
}

// Tries each pair in order and stops at the first that succeeds. Running out of pairs counts as a
// cancel.
struct ScriptedLogin final : LoginView {
  std::vector<std::pair<std::string, std::string>> tries;  // until one succeeds; cancel after the last
  bool run(LoginPresenter& p) override {
    for (auto& [code, pw] : tries)
      if (p.ok(code, pw)) return true;
    return false;
  }
};

// Two refused tries show two boxes, the first checked below. The third try succeeds although it is
// typed in lower case.
TEST_F(Users, PassentryRetriesUntilRightAndCancelEndsIt) {
  makeUsers({{"ANN", "Ann", std::string(14, ' '), hashPassword("ANN1")}});
  ScriptedLogin view;
  view.tries = {{"ANN", "WRONG"}, {"ANN", "xxx"}, {"ann", "ann1"}};
  EXPECT_TRUE(runLogIn(ws.rt, view));
  ASSERT_EQ(ws.messages.shown.size(), 2u);
  EXPECT_EQ(ws.messages.shown[0].text, tis("ชื่อและรหัสผ่านไม่ถูกต้อง"));
  EXPECT_EQ(ws.messages.shown[0].title, tis("  ส่วนบันทึกรหัสผ่าน"));
  EXPECT_EQ(ws.rt.vars().text("CUSER"), "ANN   ");

  // A new log-in refused and then cancelled clears the CUSER set by the run before.
  view.tries = {{"ANN", "WRONG"}};
  EXPECT_FALSE(runLogIn(ws.rt, view));
  EXPECT_EQ(ws.rt.vars().text("CUSER"), "");
}

// Without a user table every log-in is refused, and the message names Userlist.
TEST_F(Users, MissingUserTableRefusesEveryLogIn) {
  EXPECT_FALSE(identifyUser(ws.rt, "ADMIN", "SECRET"));
  ASSERT_FALSE(ws.messages.shown.empty());
  EXPECT_EQ(ws.messages.shown[0].text, tis("ไม่พบแฟ้ม ") + "Userlist");
}

// The cases run in order on one table. A mismatched repeat or a wrong old password leaves ANN on
// OLD. The third case, typed in lower case, changes it to NEW1. A blank stored password accepts
// any old text. Every outcome is shown as an alert under the same title.
TEST_F(Users, PasswordChangePaths) {
  makeUsers({{"ANN", "Ann", "", hashPassword("OLD")}, {"BOB", "Bob", "", ""}});
  struct Case {
    const char *code, *oldPw, *newPw, *again;
    const char* message;
    bool changed;
  } cases[] = {
      {"ANN", "OLD", "NEW1", "NEW2", "การทวนรหัสใหม่ไม่ถูกต้อง", false},
      {"ANN", "BAD", "NEW1", "NEW1", "ระบุรหัสเดิมไม่ถูกต้อง", false},
      {"ANN", "old", "new1", "NEW1", "การเปลี่ยนรหัสใหม่เรียบร้อย", true},
      {"BOB", "ANY", "BOB1", "BOB1", "การเปลี่ยนรหัสใหม่เรียบร้อย", true},  // blank stored: any old text
  };
  for (const Case& c : cases) {
    openOn(c.code);
    PasswordChange change(ws.rt);
    EXPECT_EQ(change.ok(c.oldPw, c.newPw, c.again), c.changed) << c.code << c.oldPw;
    EXPECT_EQ(lastText(), tis(c.message));
    EXPECT_EQ(ws.messages.shown.back().kind, "alert");
    EXPECT_EQ(ws.messages.shown.back().title, tis("  ส่วนการกำหนดรหัสผ่าน"));
    workAreas(ws.rt).closeAll();
  }
  // The old password no longer works and the new ones do.
  EXPECT_FALSE(identifyUser(ws.rt, "ANN", "OLD"));
  EXPECT_TRUE(identifyUser(ws.rt, "ANN", "NEW1"));
  EXPECT_TRUE(identifyUser(ws.rt, "BOB", "BOB1"));
  // A field of blanks alone is refused; a single character is enough.
  EXPECT_FALSE(PasswordChange::fieldAccepts("      "));
  EXPECT_TRUE(PasswordChange::fieldAccepts("A"));
}

TEST_F(Users, LegacyPasswordsAreRefusedAndANarrowTableIsNotCutShort) {
  // PASS_W is only 6 wide here, and OLD holds a value in the old form rather than a hash.
  makeUsers({{"OLD", "Old user", "", "X#9!kq"}, {"NEWBIE", "No password yet", "", ""}}, 6);
  EXPECT_EQ(storedPasswordForm("X#9!kq"), StoredPassword::Legacy);
  // The old form is refused even when typed exactly, since the typed password is turned to upper
  // case and compared against a hash.
  EXPECT_FALSE(identifyUser(ws.rt, "OLD", "X#9!KQ"));
  // The old table cannot hold the hash: nothing is written, the administrator is told.
  openOn("OLD");
  PasswordChange change(ws.rt);
  EXPECT_FALSE(change.ok("", "NEW", "NEW"));  // legacy value cannot be verified as the old password
  EXPECT_EQ(lastText(), tis("ระบุรหัสเดิมไม่ถูกต้อง"));
  workAreas(ws.rt).closeAll();

  // NEWBIE has no password, so its old password is not checked. The hash still cannot fit in 6
  // characters, so the change stops, says how to upgrade, and leaves PASS_W blank.
  openOn("NEWBIE");
  PasswordChange first(ws.rt);
  EXPECT_FALSE(first.ok("", "NEW", "NEW"));
  EXPECT_EQ(ws.messages.shown.back().kind, "stop");
  EXPECT_NE(lastText().find("kelvo-admin upgrade"), std::string::npos);
  EXPECT_EQ(workAreas(ws.rt).current().field("PASS_W").asText(), "      ");
  workAreas(ws.rt).closeAll();
}

// A password of an earlier installation is refused whatever is typed, and the log-in says
// why: the administrator must set it anew (a wrong password still gets the usual box).
TEST_F(Users, LogInTellsAUserWithAnOldFormPasswordToAskTheAdministrator) {
  makeUsers({{"OLD", "Old user", "", "X#9!kq"}, {"ANN", "Ann", "", hashPassword("A")}});
  // The presenter is driven directly, so each refusal shows its own message.
  LoginPresenter login(ws.rt);
  const char* oldForm = "รหัสผ่านของผู้ใช้นี้เป็นแบบเดิม ผู้ดูแลระบบต้องกำหนดรหัสผ่านให้ใหม่";
  struct Case {
    const char *code, *password, *message;
  } cases[] = {
      {"OLD", "X#9!KQ", oldForm},
      {"old", "", oldForm},
      {"ANN", "B", "ชื่อและรหัสผ่านไม่ถูกต้อง"},
      {"NOBODY", "A", "ชื่อและรหัสผ่านไม่ถูกต้อง"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(login.ok(c.code, c.password)) << c.code;
    EXPECT_EQ(lastText(), tis(c.message)) << c.code;
    EXPECT_EQ(ws.rt.vars().text("CUSER"), "") << c.code;
  }
  // checkUser tells the old form apart from a wrong password.
  EXPECT_EQ(checkUser(ws.rt, "OLD", "X#9!KQ"), UserCheck::OldPassword);
  EXPECT_EQ(checkUser(ws.rt, "ANN", "B"), UserCheck::Wrong);
  EXPECT_EQ(checkUser(ws.rt, "ANN", "A"), UserCheck::Identified);
}

TEST_F(Users, RightsEditorStoresTheTicksAndChangesTheCurrentUserAtOnce) {
  std::string all(14, '\x02');
  makeUsers({{"ADMIN", "Admin", all, hashPassword("A")}, {"ANN", "Ann", "", hashPassword("B")}});
  // Logging in as ADMIN fills CTRUSTEE, which the edit below must change.
  ASSERT_TRUE(identifyUser(ws.rt, "ADMIN", "A"));
  openOn("ADMIN");
  {
    RightsEditor editor(ws.rt);
    EXPECT_EQ(editor.caption(), tis("  รหัสผู้ใช้ : ") + "ADMIN ");
    // Rights are numbered 1 to 14, so tick 14 is byte 13 of the string.
    EXPECT_TRUE(editor.ticked(14));
    editor.setTicked(14, false);
    editor.closed();  // by the close box: the ticks as shown are stored
  }
  std::string expected = all;
  // An unticked right is stored as a blank.
  expected[13] = ' ';
  // Closing the editor on the logged-in user's own record updates CTRUSTEE at once.
  EXPECT_EQ(ws.rt.vars().text("CTRUSTEE").substr(0, 14), expected);
  workAreas(ws.rt).closeAll();

  openOn("ANN");
  {
    RightsEditor editor(ws.rt);
    editor.setTicked(1, true);
    editor.closed();
  }
  EXPECT_EQ(ws.rt.vars().text("CTRUSTEE").substr(0, 14), expected);  // another user's edit leaves ours
  // ANN's record gets the tick byte in its first place and blanks after it.
  EXPECT_EQ(workAreas(ws.rt).current().field("TRUSTEE").asText().substr(0, 14), std::string("\x02") + std::string(13, ' '));
  workAreas(ws.rt).closeAll();
}

}  // namespace
}  // namespace kelvo
