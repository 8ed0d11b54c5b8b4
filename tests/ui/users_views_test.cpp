/*
 * Drives the user-rights and password dialogs against a real Userlist table in a temporary folder,
 * and checks that the generated fontconfig aliases map Windows font names to Thai families. The
 * fixture creates the table, stores one account ANN, opens the table with its code index and seeks
 * to ANN. Each dialog's presenter then works on the current record of the current work area, and
 * the tests read that record's fields back to see what the dialog wrote.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>

#include "core/cp874.h"
#include "core/text.h"
#include "shell/passwords.h"
#include "storage/dbf_file.h"
#include "storage/expr/expressions.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"
#include "tests/support/scripted_services.h"
#include "tests/support/temp_dir.h"
#include "ui/fonts.h"
#include "ui/qt_text.h"
#include "ui/users_view.h"

namespace kelvo {
namespace {

class UserDialogs : public ::testing::Test {
 protected:
  UserDialogs() {
    installExpressions(ws.rt);
    DbfFile::create(dir / "Userlist.dbf",
                    {{"CODE", 'C', 6}, {"NAME", 'C', 60}, {"TRUSTEE", 'C', 80}, {"PASS_W", 'C', 128}, {"REMARKS", 'C', 60}},
                    ws.rt.clock().today());
    setUserAccount(ws.rt, dir.prefix(), "ANN", "OLD", std::string("Ann"), std::string("\x02"));
    EXPECT_TRUE(OPEN(ws.rt, dir.prefix(), "Userlist", "code", false, "Userlist", "Userlist"));
    // CODE is six characters wide, so the key is ANN padded with three spaces; the window title
    // checked below shows the same padded code.
    EXPECT_TRUE(workAreas(ws.rt).current().seek("ANN   ", false));
  }
  test::TempDir dir;
  test::TestWorkstation ws;
};

TEST_F(UserDialogs, RightsDialogStoresTheTicksWhenClosedByItsCloseBox) {
  RightsEditor presenter(ws.rt);
  ui::RightsDialog dlg(presenter);
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), ui::qs(tis("  รหัสผู้ใช้ : ") + "ANN   "));
  EXPECT_TRUE(dlg.findChild<QCheckBox*>("right1")->isChecked());
  dlg.findChild<QCheckBox*>("right1")->click();
  dlg.findChild<QCheckBox*>("right14")->click();
  dlg.close();
  // Right1 started ticked from the fixture's byte and was unticked, and right14 was ticked, so the
  // first 13 positions are blank and position 14 holds that byte.
  std::string expected = std::string(13, ' ') + '\x02';
  EXPECT_EQ(workAreas(ws.rt).current().field("TRUSTEE").asText().substr(0, 14), expected);
}

TEST_F(UserDialogs, PasswordDialogChangesThePassword) {
  PasswordChange presenter(ws.rt);
  ui::PasswordDialog dlg(presenter);
  dlg.show();
  QTest::keyClicks(dlg.findChild<QLineEdit*>("old"), "old");
  QTest::keyClicks(dlg.findChild<QLineEdit*>("new"), "new9");
  dlg.findChild<QPushButton*>("ok")->click();  // the repetition is blank: nothing happens yet
  EXPECT_TRUE(ws.messages.shown.empty());
  QTest::keyClicks(dlg.findChild<QLineEdit*>("again"), "new9");
  dlg.findChild<QPushButton*>("ok")->click();
  ASSERT_EQ(ws.messages.shown.size(), 1u);
  EXPECT_EQ(ws.messages.shown[0].text, tis("การเปลี่ยนรหัสใหม่เรียบร้อย"));
  // The account was stored with OLD but the old password was typed as old, and the new one is
  // checked as NEW9, so the dialog compares and stores passwords in upper case.
  EXPECT_TRUE(passwordMatches(workAreas(ws.rt).current().field("PASS_W").asText(), "NEW9"));
}

TEST(FontAliases, WindowsFontNamesFindThaiFonts) {
  test::TempDir dir;
  test::writeFile(dir / "fonts.conf", ui::fontconfigAliases());
  struct Case {
    const char *name, *family;
  } cases[] = {{"EucrosiaUPC", "Laksaman"}, {"MS Sans Serif", "Loma"}, {"LilyUPC", "Purisa"}};
  for (const Case& c : cases) {
    std::string cmd = "FONTCONFIG_FILE=" + (dir / "fonts.conf").string() + " fc-match -f '%{family}' '" + c.name + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[256] = {};
    std::size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    ::pclose(p);
    EXPECT_NE(std::string(buf, n).find(c.family), std::string::npos) << c.name << " -> " << buf;
  }
}

}  // namespace
}  // namespace kelvo
