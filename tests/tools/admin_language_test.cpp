// kelvo-admin speaks the locale's language, as Debian's command-line tools do through GNU
// gettext: under th_TH.UTF-8 its messages, usage lines and --help are Thai, under C.UTF-8
// English; the program's own Thai texts (messages shared with the windows) are Thai in both.
// The real program is run with LC_ALL, LANG and LANGUAGE set in its environment.
#include <gtest/gtest.h>

#include <locale.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace kelvo {
namespace {

using test::ProcessRun;

struct Locale {
  const char* name;
  std::vector<std::string> env;
};
const Locale kThai{"th_TH.UTF-8", {"LC_ALL=th_TH.UTF-8", "LANG=th_TH.UTF-8", "LANGUAGE="}};
const Locale kEnglish{"C.UTF-8", {"LC_ALL=C.UTF-8", "LANG=C.UTF-8", "LANGUAGE="}};

ProcessRun admin(std::vector<std::string> args, const Locale& locale, const std::string& input = "") {
  args.insert(args.begin(), KELVO_ADMIN);
  test::ProcessOptions o;
  o.env = locale.env;
  o.input = input;
  return test::runProcess(args, o);
}

// Thai letters in UTF-8: U+0E00 to U+0E7F, bytes E0 B8 xx and E0 B9 xx.
bool hasThai(const std::string& s) {
  for (std::size_t i = 0; i + 1 < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) == 0xE0 &&
        (static_cast<unsigned char>(s[i + 1]) == 0xB8 || static_cast<unsigned char>(s[i + 1]) == 0xB9))
      return true;
  return false;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class AdminLanguage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without the locale the C library ignores the catalogue and everything stays English.
    locale_t th = ::newlocale(LC_ALL_MASK, kThai.name, nullptr);
    thaiLocale = th != nullptr;
    if (th) ::freelocale(th);
    site = std::make_unique<test::TempDir>();
    ProcessRun made = admin({"init", (site->path() / "site").string(), "--admin", "ADMIN"}, kEnglish, "secret\n");
    ASSERT_EQ(made.code, 0) << made.all();
  }
  static void TearDownTestSuite() { site.reset(); }
  void SetUp() override {
    ASSERT_TRUE(thaiLocale) << "the locale th_TH.UTF-8 is not generated on this machine; ./bootstrap.sh generates "
                               "it (locale-gen), or: localedef -i th_TH -f UTF-8 th_TH.UTF-8";
  }
  static std::string sitePath() { return (site->path() / "site").string(); }

  static inline bool thaiLocale = false;
  static inline std::unique_ptr<test::TempDir> site;
};

TEST_F(AdminLanguage, MessagesUsageAndHelpFollowTheLocale) {
  const std::string nowhere = (site->path() / "nowhere").string();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int code;
    bool onOut;  // the text is on standard output (else standard error)
    std::string thai, english;
    bool englishHasNoThai;  // no Thai at all in the English run
  } cases[] = {
      {"general --help", {"--help"}, 0, true, "วิธีใช้: kelvo-admin COMMAND DIR", "usage: kelvo-admin COMMAND DIR", true},
      {"exit codes in --help", {"--help"}, 0, true, "2 สั่งผิดรูปแบบ", "2 wrong usage", true},
      {"a command's usage in the list", {"--help"}, 0, true, "สร้างสถานีใหม่ พร้อมผู้ดูแลระบบคนแรก",
       "a new site with its first administrator", true},
      {"a command's --help", {"backup", "--help"}, 0, true, "วิธีใช้: kelvo-admin backup DIR --from YYYY-MM-DD",
       "usage: kelvo-admin backup DIR --from YYYY-MM-DD", true},
      {"a command's notes", {"config", "--help"}, 0, true, "--unset ลบคีย์", "--unset removes the key", true},
      {"the weighing script's help", {"weigh", "--help"}, 0, true, "บรรทัดแรกของ standard input คือรหัสผ่านของผู้ใช้",
       "The first line of standard input is the user's password", false},
      {"usage error", {"check"}, 2, false, "วิธีใช้: kelvo-admin check DIR", "usage: kelvo-admin check DIR", true},
      {"unknown option", {"init", "--bogus", nowhere}, 2, false, "kelvo-admin init: ไม่รู้จักตัวเลือก --bogus",
       "kelvo-admin init: unknown option --bogus", true},
      {"unknown command", {"frobnicate"}, 2, false, "kelvo-admin: ไม่มีคำสั่ง 'frobnicate'",
       "kelvo-admin: unknown command 'frobnicate'", true},
      {"missing site folder", {"check", nowhere}, 1, false, "kelvo-admin check: ไม่มีสถานีใน " + nowhere,
       "kelvo-admin check: no site in " + nowhere, true},
      {"a date option", {"backup", sitePath(), "--from", "2026-13-01", "--to", "2026-12-31"}, 2, false,
       "--from ต้องเป็นวันที่แบบ YYYY-MM-DD ไม่ใช่ 2026-13-01", "--from takes a date YYYY-MM-DD, not 2026-13-01", true},
      {"the check of a sound site", {"check", sitePath()}, 0, true, "สถานีอยู่ในสภาพดี", "site is sound", true},
  };
  for (const Case& c : cases) {
    ProcessRun th = admin(c.args, kThai);
    ProcessRun en = admin(c.args, kEnglish);
    const std::string& thText = c.onOut ? th.out : th.err;
    const std::string& enText = c.onOut ? en.out : en.err;
    EXPECT_EQ(th.code, c.code) << c.what << "\n" << th.all();
    EXPECT_EQ(en.code, c.code) << c.what << "\n" << en.all();
    EXPECT_TRUE(contains(thText, c.thai)) << c.what << ": Thai run\n" << th.all();
    EXPECT_FALSE(contains(thText, c.english)) << c.what << ": Thai run\n" << th.all();
    EXPECT_TRUE(contains(enText, c.english)) << c.what << ": English run\n" << en.all();
    EXPECT_FALSE(contains(enText, c.thai)) << c.what << ": English run\n" << en.all();
    if (c.englishHasNoThai) {
      EXPECT_FALSE(hasThai(en.all())) << c.what << ": English run\n" << en.all();
    }
  }
}

// What the program says in Thai in its windows stays Thai on the command line under either
// locale; only the tool's own words around it change.
TEST_F(AdminLanguage, TheProgramsThaiMessagesStayThaiUnderEveryLocale) {
  // No password on standard input: the log-in window's own message, and the tool's note.
  ProcessRun th = admin({"pack", sitePath(), "--user", "ADMIN"}, kThai);
  ProcessRun en = admin({"pack", sitePath(), "--user", "ADMIN"}, kEnglish);
  for (const ProcessRun* r : {&th, &en}) {
    EXPECT_EQ(r->code, 2) << r->all();
    EXPECT_TRUE(contains(r->err, "ไม่ได้ใส่รหัสผ่าน")) << r->all();
  }
  EXPECT_TRUE(contains(th.err, "(รหัสผ่านของ ADMIN คือบรรทัดแรกของ standard input)")) << th.all();
  EXPECT_TRUE(contains(en.err, "(the password of ADMIN is the first line of standard input)")) << en.all();
  // The first line names the site's directories in the locale's words, its paths as they are.
  EXPECT_EQ(th.firstErrLine(), "kelvo-admin pack: สถานี " + sitePath() + "/KELVO.INI: ตาราง " + sitePath() + " ข้อมูล " +
                                   sitePath())
      << th.all();
  EXPECT_EQ(en.firstErrLine(), "kelvo-admin pack: site " + sitePath() + "/KELVO.INI: tables " + sitePath() + ", data " +
                                   sitePath())
      << en.all();
}

// LANGUAGE chooses among the catalogues as gettext defines it, over LANG, for any locale but
// C; a language without a catalogue falls back to English.
TEST_F(AdminLanguage, LanguageVariableIsHonoured) {
  struct Case {
    std::vector<std::string> env;
    bool thai;
  } cases[] = {
      {{"LC_ALL=", "LC_MESSAGES=", "LANG=th_TH.UTF-8", "LANGUAGE=en"}, false},
      {{"LC_ALL=", "LC_MESSAGES=", "LANG=th_TH.UTF-8", "LANGUAGE=fr:th"}, true},
      {{"LC_ALL=", "LC_MESSAGES=", "LANG=th_TH.UTF-8", "LANGUAGE=de"}, false},
      {{"LC_ALL=", "LC_MESSAGES=th_TH.UTF-8", "LANG=C.UTF-8", "LANGUAGE="}, true},
  };
  for (const Case& c : cases) {
    ProcessRun r = admin({"check"}, Locale{"", c.env});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(contains(r.err, "วิธีใช้: kelvo-admin check DIR"), c.thai) << c.env[3] << "\n" << r.err;
    EXPECT_EQ(contains(r.err, "usage: kelvo-admin check DIR"), !c.thai) << c.env[3] << "\n" << r.err;
  }
}

}  // namespace
}  // namespace kelvo
