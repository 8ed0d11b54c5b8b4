// A user whose record is marked deleted has lost the account: the log-in refuses it as it
// refuses a wrong password, and so does the password change.
#include "shell/passwords.h"
#include "shell/users.h"
#include "tests/codetables/code_site.h"

namespace kelvo {
namespace {

TEST(MarkedUser, CannotLogIn) {
  test::CodeSite site;
  test::CodeStation ws(site.dir);
  for (const char* code : {"CLERK", "GONE"}) {
    WorkArea& w = ws.open(7);
    ASSERT_TRUE(ADD_REC(ws.rt(), 0));
    w.setField("CODE", Value::text(code));
    w.setField("PASS_W", Value::text(hashPassword("SECRET")));
    if (std::string(code) == "GONE") w.setDeleted(true);
    w.commit();
    ws.areas().closeAll();
  }
  EXPECT_TRUE(identifyUser(ws.rt(), "CLERK", "SECRET"));
  EXPECT_FALSE(identifyUser(ws.rt(), "GONE", "SECRET"));
  EXPECT_EQ(ws.rt().vars().text("CUSER"), "");
  WorkArea& w = ws.open(7);
  ASSERT_TRUE(w.seek(padRight("GONE", 6), false));
  PasswordChange change(ws.rt());
  EXPECT_FALSE(change.ok("SECRET", "NEW", "NEW"));
  EXPECT_EQ(ws.messageTexts().back(), "ระบุรหัสเดิมไม่ถูกต้อง");
}

}  // namespace
}  // namespace kelvo
