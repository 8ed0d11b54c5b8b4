// Looking after a site from the terminal as a new administrator would: operators added with
// kelvo-admin user, KELVO.INI read and set with kelvo-admin config, the users whose
// passwords must be set anew, and the program's own command line. Real processes on real
// site directories made by kelvo-admin init.
#include <grp.h>

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/cp874.h"
#include "core/text.h"
#include "shell/program_arguments.h"
#include "shell/users.h"
#include "storage/expr/expressions.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"
#include "tests/support/scripted_services.h"
#include "tests/support/temp_dir.h"
#include "tests/support/process.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using test::ProcessOptions;
using test::ProcessRun;

ProcessRun admin(std::vector<std::string> args, std::string input = "") {
  args.insert(args.begin(), KELVO_ADMIN);
  ProcessOptions o;
  o.input = std::move(input);
  return test::runProcess(args, o);
}

// A new site in tmp/name whose administrator is ADMIN with the password PW.
fs::path newSite(const test::TempDir& tmp, const std::string& name = "site") {
  fs::path dir = tmp / name;
  ProcessRun r = admin({"init", dir.string()}, "pw\n");
  EXPECT_EQ(r.code, 0) << r.all();
  return dir;
}

// The rights a user logs in with, or nothing when the log-in is refused.
std::optional<std::string> logIn(const fs::path& dir, const std::string& code, const char* password) {
  test::TestWorkstation ws;
  installExpressions(ws.rt);
  ws.rt.paths().setBase(dir);
  ws.rt.vars().setPublic("CDRV1", Value::text(".\\"));
  if (!identifyUser(ws.rt, code, password)) return std::nullopt;
  return padRight(ws.rt.vars().text("CTRUSTEE"), 14);  // the field is wider than the 14 rights
}

std::string userName(const fs::path& dir, const std::string& code) {
  test::TestWorkstation ws;
  installExpressions(ws.rt);
  ws.rt.paths().setBase(dir);
  EXPECT_TRUE(OPEN(ws.rt, ".\\", "Userlist", "code", false, "Userlist", "Userlist"));
  WorkArea& a = workAreas(ws.rt).current();
  std::string name = a.seek(padRight(code, 6), false) ? std::string(rtrimBlanks(a.field("NAME").asText())) : "";
  workAreas(ws.rt).closeAll();
  return name;
}

std::string rights(std::initializer_list<int> held) {
  std::string t(14, ' ');
  for (int n : held) t[static_cast<std::size_t>(n - 1)] = '\x02';
  return t;
}

const std::string kOperator = "1 การบันทึกข้อมูลการชั่ง; 2 การจัดทำรายงานต่างๆ; 11 การพิมพ์บัตรชั่งซ้ำใหม่";
const std::string kAll =
    "1 การบันทึกข้อมูลการชั่ง; 2 การจัดทำรายงานต่างๆ; 3 การบันทึกการแก้ไข; 4 การกำหนดตารางรหัส; 5 การบำรุงรักษาแฟ้มข้อมูล; "
    "6 การจัดการแฟ้มข้อมูล; 7 โอนข้อมูลผ่าน Modem; 8 อ่านข้อมูลผ่าน Modem; 9 การกำหนดวันและเวลา; 10 การกำหนดค่าตัวแปร; "
    "11 การพิมพ์บัตรชั่งซ้ำใหม่; 12 การแก้ไขข้อมูลการชั่ง; 13 การกำหนดแบบตัวอักษร; 14 การกำหนดอำนาจผู้ใช้";

TEST(SiteUsers, UserAddsOperatorsAndChangesThemKeepingWhatIsNotGiven) {
  test::TempDir tmp;
  fs::path dir = newSite(tmp);
  struct Case {
    std::vector<std::string> args;
    const char* password;
    std::string code, name, trustee, said, rightsShown;
  } cases[] = {
      {{"OP1", "--name", "Somchai", "--rights", "1,2,11"}, "op1\n", "OP1", "Somchai", rights({1, 2, 11}), "added user OP1", kOperator},
      // Options before DIR, a range, a Thai code of five letters and a Thai name.
      {{"--rights", "1-4,14", "สมชาย", "--name", "สมศักดิ์ ใจดี"}, "op2\n", tis("สมชาย"), tis("สมศักดิ์ ใจดี"),
       rights({1, 2, 3, 4, 14}), "added user สมชาย",
       "1 การบันทึกข้อมูลการชั่ง; 2 การจัดทำรายงานต่างๆ; 3 การบันทึกการแก้ไข; 4 การกำหนดตารางรหัส; 14 การกำหนดอำนาจผู้ใช้"},
      {{"op3"}, "op3\n", "OP3", "OP3", rights({}), "added user OP3", "none"},
      // A new password for OP1; name and rights stay.
      {{"op1"}, "new1\n", "OP1", "Somchai", rights({1, 2, 11}), "changed user OP1", kOperator},
      // New rights for OP3; the password given again.
      {{"OP3", "--rights", "all"}, "op3\n", "OP3", "OP3", rights({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}),
       "changed user OP3", kAll},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"user"};
    if (c.args.front().rfind("--", 0) == 0) {
      args.insert(args.end(), c.args.begin(), c.args.begin() + 2);
      args.push_back(dir.string());
      args.insert(args.end(), c.args.begin() + 2, c.args.end());
    } else {
      args.push_back(dir.string());
      args.insert(args.end(), c.args.begin(), c.args.end());
    }
    // The administrator logs in; the user's new password follows the administrator's.
    args.insert(args.end(), {"--user", "ADMIN"});
    ProcessRun r = admin(args, std::string("pw\n") + c.password);
    ASSERT_EQ(r.code, 0) << c.said << "\n" << r.all();
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.said + "\n");
    // Then the rights held, by number and the rights editor's label.
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), "rights: " + c.rightsShown + "\n");
    EXPECT_EQ(r.firstErrLine().rfind("kelvo-admin user: site " + (dir / "KELVO.INI").string(), 0), 0u) << r.err;
    std::string pw(c.password, std::strlen(c.password) - 1);
    EXPECT_EQ(logIn(dir, c.code, pw.c_str()), c.trustee) << c.said;
    EXPECT_EQ(userName(dir, c.code), c.name) << c.said;
  }
  EXPECT_FALSE(logIn(dir, "OP1", "op1")) << "the old password of OP1 still works";
  // dump shows the rights held by number and name.
  ProcessRun dump = admin({"dump", dir.string(), "Userlist"});
  ASSERT_EQ(dump.code, 0) << dump.all();
  EXPECT_EQ(dump.out.rfind("DELETED,CODE,NAME,TRUSTEE,PASS_W,REMARKS\n", 0), 0u) << dump.out;
  for (const std::string& row : {",OP1,Somchai," + kOperator + ",", ",OP3,OP3," + kAll + ",", std::string(",ADMIN,ADMIN,") + kAll + ","})
    EXPECT_NE(dump.out.find(row), std::string::npos) << row << "\n" << dump.out;
  EXPECT_EQ(logIn(dir, "ADMIN", "pw"), rights({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
}

TEST(SiteUsers, UserRefusesWhatItCannotStoreAndChangesNothing) {
  test::TempDir tmp;
  fs::path dir = newSite(tmp);
  std::string before = test::readFile(dir / "Userlist.DBF");
  struct Case {
    std::vector<std::string> args;
    const char* input;
    int code;
    const char* says;
  } cases[] = {
      {{"OP1", "--rights", "0"}, "pw\n", 2, "the rights are numbers from 1 to 14 (\"0\" is not)"},
      {{"OP1", "--rights", "1,15"}, "pw\n", 2, "(\"15\" is not)"},
      {{"OP1", "--rights", "4-2"}, "pw\n", 2, "(\"4-2\" is not)"},
      {{"OP1", "--rights", "x"}, "pw\n", 2, "(\"x\" is not)"},
      {{"TOOLONG"}, "pw\n", 2, "a user code has 1 to 6 characters"},
      {{"OP1", "--name", "日本"}, "pw\n", 2, "has a character the user table cannot hold"},
      {{"OP1"}, "", 1, "no password given"},  // after the administrator's password
      {{"OP1"}, "longpassword\n", 1, "a password has 1 to 6 characters"},
      {{"OP1", "--colour", "red"}, "pw\n", 2, "unknown option --colour"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"user", dir.string(), "--user", "ADMIN"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessRun r = admin(args, std::string("pw\n") + c.input);
    EXPECT_EQ(r.code, c.code) << c.says << "\n" << r.all();
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_EQ(test::readFile(dir / "Userlist.DBF"), before);
  ProcessRun none = admin({"user", (tmp / "nowhere").string(), "OP1"}, "pw\n");
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.err, "kelvo-admin user: no site in " + (tmp / "nowhere").string() +
                          " (no KELVO.INI there; kelvo-admin init " + (tmp / "nowhere").string() + " makes one)\n");
}

TEST(SiteUsers, CheckListsTheUsersWhosePasswordsAreOfTheOldForm) {
  test::TempDir tmp;
  fs::path dir = newSite(tmp);
  ASSERT_EQ(admin({"user", dir.string(), "OP1", "--user", "ADMIN"}, "pw\nop1\n").code, 0);
  ASSERT_EQ(admin({"user", dir.string(), "OP2", "--user", "ADMIN"}, "pw\nop2\n").code, 0);
  ProcessRun sound = admin({"check", dir.string()});
  EXPECT_EQ(sound.code, 0) << sound.all();
  EXPECT_EQ(sound.out.find("old form"), std::string::npos) << sound.out;
  {
    // OP2's password as an earlier installation stored it.
    test::TestWorkstation ws;
    installExpressions(ws.rt);
    ws.rt.paths().setBase(dir);
    ASSERT_TRUE(OPEN(ws.rt, ".\\", "Userlist", "code", false, "Userlist", "Userlist"));
    WorkArea& a = workAreas(ws.rt).current();
    ASSERT_TRUE(a.seek(padRight("OP2", 6), false));
    ASSERT_TRUE(REC_LOCK(ws.rt, 0));
    a.setField("PASS_W", Value::text("X#9!kq"));
    a.commit();
    workAreas(ws.rt).closeAll();
  }
  // Listed for the administrator; the files themselves are sound.
  ProcessRun old = admin({"check", dir.string()});
  EXPECT_EQ(old.code, 0) << old.all();
  EXPECT_NE(old.out.find("NOTE   Userlist.DBF: user OP2: the password is of the old form; set it anew with "
                         "kelvo-admin passwd " +
                         dir.string() + " OP2 --user LOGIN\n"),
            std::string::npos)
      << old.out;
  EXPECT_EQ(old.out.find("user OP1"), std::string::npos) << old.out;
  EXPECT_EQ(old.out.find("user ADMIN"), std::string::npos) << old.out;
  EXPECT_NE(old.out.find("1 user must be given a password anew"), std::string::npos) << old.out;
  // Set anew, the user is no longer listed.
  ASSERT_EQ(admin({"passwd", dir.string(), "OP2", "--user", "ADMIN"}, "pw\nop2\n").code, 0);
  ProcessRun mended = admin({"check", dir.string()});
  EXPECT_EQ(mended.code, 0);
  EXPECT_EQ(mended.out.find("NOTE"), std::string::npos) << mended.out;
}

// KELVO.INI as an administrator's editor may have left it: LF line ends, a comment, a key
// without section, the last line without a line end and with a stray carriage return.
const std::string kHandMadeIni =
    "; edited by hand\n"
    "[Main]\n"
    "Name=Old name\n"
    "Address1 = \"Moo 4\" \n"
    "\n"
    "[Path]\n"
    "Table=.\\\n"
    "Exe=.\\\r";

TEST(SiteConfig, SetsThaiValuesInTheFilesOwnEncodingAndKeepsEveryOtherByte) {
  test::TempDir tmp;
  fs::path dir = newSite(tmp);
  fs::path ini = dir / "KELVO.INI";
  test::writeFile(ini, kHandMadeIni);

  ProcessRun set = admin({"config", dir.string(), "main", "Name", "บริษัท ทดสอบ จำกัด"});
  ASSERT_EQ(set.code, 0) << set.all();
  std::string expected = kHandMadeIni;
  expected.replace(expected.find("Name=Old name"), 13, "Name=" + tis("บริษัท ทดสอบ จำกัด"));
  EXPECT_EQ(test::readFile(ini), expected);

  // A new key in an existing section and a new section follow the file's LF line ends.
  ASSERT_EQ(admin({"config", dir.string(), "Path", "Work", ".\\work\\"}).code, 0);
  ASSERT_EQ(admin({"config", dir.string(), "Misc", "Sound", "N"}).code, 0);
  expected.replace(expected.find("Exe=.\\\r"), 7, "Exe=.\\\r\nWork=.\\work\\\n");
  expected += "[Misc]\nSound=N\n";
  EXPECT_EQ(test::readFile(ini), expected);

  // Read back in UTF-8; the stray carriage return is not part of the value.
  struct Read {
    const char *section, *key, *value;
  } reads[] = {{"Main", "Name", "บริษัท ทดสอบ จำกัด\n"}, {"MAIN", "address1", "Moo 4\n"}, {"Path", "Exe", ".\\\n"}};
  for (const Read& r : reads) {
    ProcessRun got = admin({"config", dir.string(), r.section, r.key});
    EXPECT_EQ(got.code, 0) << got.all();
    EXPECT_EQ(got.out, r.value) << r.key;
  }
  ProcessRun list = admin({"config", dir.string()});
  EXPECT_EQ(list.code, 0) << list.all();
  EXPECT_EQ(list.out,
            "[Main] Name=บริษัท ทดสอบ จำกัด\n[Main] Address1=Moo 4\n[Path] Table=.\\\n[Path] Exe=.\\\n"
            "[Path] Work=.\\work\\\n[Misc] Sound=N\n");
}

// Keys the program reads by a pattern are known; --new adds any key on purpose; --unset
// removes a key or a whole section and keeps every other byte.
TEST(SiteConfig, NewAddsAKeyOnPurposeAndUnsetRemovesAKeyOrASection) {
  test::TempDir tmp;
  fs::path dir = newSite(tmp);
  fs::path ini = dir / "KELVO.INI";
  test::writeFile(ini, kHandMadeIni);
  struct Step {
    std::vector<std::string> args;
    int code;
    std::string out;
  } steps[] = {
      {{"Ports", "COM1", "/dev/ttyUSB0"}, 0, "[Ports] COM1=/dev/ttyUSB0\n"},
      {{"Drives", "a", "/media/backup"}, 0, "[Drives] a=/media/backup\n"},
      {{"Weighing", "UnlockCode", "5511"}, 0, "[Weighing] UnlockCode=5511\n"},
      {{"Scale", "Capacity1", "60000"}, 0, "[Scale] Capacity1=60000\n"},
      {{"Site", "Note", "kept by hand", "--new"}, 0, "[Site] Note=kept by hand\n"},
      // Once in the file, the key is the site's: set again without --new.
      {{"Site", "Note", "changed"}, 0, "[Site] Note=changed\n"},
      {{"Main", "Address1", "--unset"}, 0, "removed [Main] Address1\n"},
      {{"Site", "--unset"}, 0, "removed [Site]\n"},
  };
  for (const Step& s : steps) {
    std::vector<std::string> args{"config", dir.string()};
    args.insert(args.end(), s.args.begin(), s.args.end());
    ProcessRun r = admin(args);
    EXPECT_EQ(r.code, s.code) << s.out << r.all();
    EXPECT_EQ(r.out, s.out);
  }
  EXPECT_EQ(test::readFile(ini), "; edited by hand\n"
                                 "[Main]\n"
                                 "Name=Old name\n"
                                 "\n"
                                 "[Path]\n"
                                 "Table=.\\\n"
                                 "Exe=.\\\r\n"
                                 "[Ports]\nCOM1=/dev/ttyUSB0\n"
                                 "[Drives]\na=/media/backup\n"
                                 "[Weighing]\nUnlockCode=5511\n"
                                 "[Scale]\nCapacity1=60000\n");
  EXPECT_EQ(admin({"config", dir.string(), "Main", "Address1"}).code, 3);
}

TEST(SiteConfig, RefusesWhatTheFileCannotHoldAndLeavesItAsItWas) {
  test::TempDir tmp;
  fs::path dir = newSite(tmp);
  fs::path ini = dir / "KELVO.INI";
  std::string before = test::readFile(ini);
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  } cases[] = {
      {{"Main", "Name", "日本"}, 2, "the value 日本 has a character that code page 874 cannot hold"},
      {{"Main", "Name", "two\nlines"}, 2, "a value is one line"},
      {{"Ma]in", "Name", "x"}, 2, "may not be empty or hold brackets"},
      {{"Main", "Na=me", "x"}, 2, "may not be empty or hold brackets"},
      {{"Main", "NoSuchKey"}, 3, "has no key NoSuchKey in [Main]"},
      {{"Main"}, 2, "usage: kelvo-admin config DIR [SECTION KEY [VALUE"},
      // A misspelt key or section is never written: nobody would read it.
      {{"Misc", "Metod", "2"}, 2, "the program reads no key Metod in [Misc]; nothing was written (--new"},
      {{"Mian", "Name", "x"}, 2, "the program reads no section [Mian]"},
      {{"Ports", "COMX", "/dev/ttyS0"}, 2, "no key COMX in [Ports]"},
      // A scale's limits that the capture could not read are refused here.
      {{"Scale", "Capacity1", "60,000"}, 2, "[Scale] Capacity1=60,000 is not valid"},
      {{"Scale", "Motion1", "US"}, 2, "[Scale] Motion1=US is not valid"},
      {{"Scale", "Capacity5", "60000"}, 2, "no key Capacity5 in [Scale]"},
      {{"Main", "Name", "x", "--unset"}, 2, "--unset takes SECTION [KEY] and nothing else"},
      {{"Main", "Name", "--new"}, 2, "--new goes with SECTION KEY VALUE"},
      {{"Misc", "Metod", "--unset"}, 3, "has no key Metod in [Misc]"},
      {{"Drives", "--unset"}, 3, "has no section [Drives]"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"config", dir.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessRun r = admin(args);
    EXPECT_EQ(r.code, c.code) << c.says << "\n" << r.all();
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(test::readFile(ini), before);

  // A value typed in a UTF-8 editor is pointed out, not hidden.
  test::writeFile(ini, "[Main]\r\nName=บริษัท\r\n");
  ProcessRun utf8 = admin({"config", dir.string(), "Main", "Name"});
  EXPECT_EQ(utf8.code, 0);
  EXPECT_NE(utf8.err.find("[Main] Name looks written in UTF-8"), std::string::npos) << utf8.err;

  // A file saved as UTF-16 is not text to the program: refused, untouched.
  std::string utf16("\xFF\xFE[\0M\0]\0", 8);
  test::writeFile(ini, utf16);
  ProcessRun binary = admin({"config", dir.string(), "Main", "Name", "x"});
  EXPECT_EQ(binary.code, 1);
  EXPECT_NE(binary.err.find("is not a text file"), std::string::npos) << binary.err;
  EXPECT_EQ(test::readFile(ini), utf16);
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

// A child run as another account: nobody, in `group`.
ProcessRun adminAs(unsigned uid, unsigned gid, std::vector<std::string> args, std::string input = "") {
  args.insert(args.begin(), KELVO_ADMIN);
  ProcessOptions o;
  o.input = std::move(input);
  o.uid = uid;
  o.gid = gid;
  return test::runProcess(args, o);
}

constexpr unsigned kNobody = 65534;

TEST(SiteSharing, PermissionFailuresAreToldApartFromAWorkstationsLock) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the tools as another account";
  test::TempDir tmp;
  fs::permissions(tmp.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  fs::path dir = newSite(tmp);  // root's, 0755: nobody may read it, not write it
  std::string ini = test::readFile(dir / "KELVO.INI");

  ProcessRun reindex = adminAs(kNobody, kNobody, {"reindex", dir.string()});
  EXPECT_EQ(reindex.code, 1) << reindex.all();
  EXPECT_NE(reindex.err.find((dir / "WData.DBF").string() +
                             ": Permission denied: this account may not read and write it"),
            std::string::npos)
      << reindex.err;
  EXPECT_EQ(reindex.err.find("workstation"), std::string::npos) << reindex.err;

  ProcessRun config = adminAs(kNobody, kNobody, {"config", dir.string(), "Main", "Name", "x"});
  EXPECT_EQ(config.code, 1) << config.all();
  // KELVO.INI holds the unlock code: another account may not even read it.
  EXPECT_NE(config.err.find("cannot read " + (dir / "KELVO.INI").string() + ": Permission denied"), std::string::npos)
      << config.err;
  EXPECT_EQ(test::readFile(dir / "KELVO.INI"), ini);

  // The same command against a real lock: another process holds the weighing table.
  test::TestWorkstation other;
  installExpressions(other.rt);
  other.rt.paths().setBase(dir);
  ASSERT_TRUE(NET_USE(other.rt, ".\\WData", false, 0, "WData"));
  ProcessRun locked = admin({"reindex", dir.string()});
  EXPECT_EQ(locked.code, 1) << locked.all();
  EXPECT_NE(locked.err.find((dir / "WData.DBF").string() + ": in use by another workstation; not rebuilt"),
            std::string::npos)
      << locked.err;
  workAreas(other.rt).closeAll();
}

// A backup on media this account may not write: dump reads it without writing anything
// beside it, never shows the password hashes, and refuses (rather than reading a torn table)
// when a save was left half-done in it and cannot be rolled back there.
TEST(SiteSharing, DumpReadsABackupFileOnReadOnlyMediaAndRefusesAHalfDoneSaveThere) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the tools as another account";
  test::TempDir tmp;
  fs::permissions(tmp.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  fs::path dir = newSite(tmp);
  ASSERT_EQ(admin({"codes-backup", dir.string()}).code, 0);
  fs::path media = tmp / "media";
  fs::create_directory(media);  // root's, 0755: nobody may read it, not write it
  fs::path file = media / "Userlist.dbf";
  fs::copy_file(dir / "backup" / "Userlist.dbf", file);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

  ProcessRun dump = adminAs(kNobody, kNobody, {"dump", file.string()});
  ASSERT_EQ(dump.code, 0) << dump.all();
  EXPECT_EQ(dump.out.substr(0, dump.out.find('\n')), "DELETED,CODE,NAME,TRUSTEE,PASS_W,REMARKS");
  std::size_t admin = dump.out.find("\n,ADMIN,");
  ASSERT_NE(admin, std::string::npos) << dump.out;
  std::string line = dump.out.substr(admin + 1, dump.out.find('\n', admin + 1) - admin - 1);
  EXPECT_NE(line.find(",1 การบันทึกข้อมูลการชั่ง; 2 "), std::string::npos) << "rights by number and name: " << line;
  EXPECT_NE(line.find("; 14 การกำหนดอำนาจผู้ใช้,,"), std::string::npos) << "every right, no hash: " << line;
  EXPECT_EQ(std::distance(fs::directory_iterator(media), fs::directory_iterator()), 1) << "nothing written beside it";

  test::writeFile(media / "Userlist.jnl", "a save's before-images");
  ProcessRun hot = adminAs(kNobody, kNobody, {"dump", file.string()});
  EXPECT_EQ(hot.code, 1) << hot.all();
  EXPECT_NE(hot.err.find(file.string() + ": a save was left half-done (Userlist.jnl) and cannot be rolled back here: "
                                         "Permission denied"),
            std::string::npos)
      << hot.err;
  EXPECT_EQ(hot.out, "");
}

// check and dump need read access only: an account that may not write the site looks at it
// without writing a byte, and reports a save left half-done that only a writer can roll back.
TEST(SiteSharing, CheckAndDumpLookAtASiteThisAccountMayOnlyRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the tools as another account";
  test::TempDir tmp;
  fs::permissions(tmp.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  fs::path dir = newSite(tmp);  // root's, 0755: nobody may read it, not write it
  auto listing = [&] {
    std::string all;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      all += e.path().string() + " " + std::to_string(e.is_regular_file() ? fs::file_size(e.path()) : 0) + "\n";
    return all;
  };
  const std::string before = listing();

  ProcessRun check = adminAs(kNobody, kNobody, {"check", dir.string()});
  EXPECT_EQ(check.code, 0) << check.all();
  EXPECT_NE(check.out.find("site is sound"), std::string::npos) << check.out;
  ProcessRun dump = adminAs(kNobody, kNobody, {"dump", dir.string(), "Userlist"});
  EXPECT_EQ(dump.code, 0) << dump.all();
  EXPECT_NE(dump.out.find("\n,ADMIN,"), std::string::npos) << dump.out;
  EXPECT_EQ(listing(), before) << "nothing written";

  // A workstation died in the middle of a save on WData: its journal is not empty.
  test::writeFile(dir / "WData.JNL", "the before-images of a save");
  ProcessRun hot = adminAs(kNobody, kNobody, {"check", dir.string()});
  EXPECT_EQ(hot.code, 1) << hot.all();
  EXPECT_NE(hot.out.find("FAULT  WData.DBF: "), std::string::npos) << hot.out;
  EXPECT_NE(hot.out.find("ok     Company.DBF"), std::string::npos) << "the other tables are checked: " << hot.out;
  EXPECT_EQ(test::readFile(dir / "WData.JNL"), "the before-images of a save");
}

TEST(SiteSharing, InitGroupMakesASiteTheGroupsAccountsCanWorkOn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to a group and run as another account";
  struct group* g = ::getgrnam("users");
  if (!g) GTEST_SKIP() << "no group 'users' on this machine";
  unsigned gid = g->gr_gid;
  test::TempDir tmp;
  fs::permissions(tmp.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  fs::path dir = tmp / "shared";
  ProcessRun made = admin({"init", dir.string(), "--group", "users"}, "pw\n");
  ASSERT_EQ(made.code, 0) << made.all();
  struct stat st{};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, gid);
  EXPECT_EQ(st.st_mode & 07777, 02775u);
  for (const char* f : {"KELVO.INI", "Userlist.DBF", "Userlist.NTX", "WData.DBF", "work", "bitmaps/MAIN.BMP"}) {
    ASSERT_EQ(::stat((dir / f).c_str(), &st), 0) << f;
    EXPECT_EQ(st.st_gid, gid) << f;
    EXPECT_TRUE(st.st_mode & S_IWGRP) << f;
  }
  ASSERT_EQ(::stat((dir / "KELVO.INI").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u) << "it holds the unlock code: the group's, nobody else's";
  // Another account of the group adds an operator and sets the company name; the files it
  // replaced stay the group's.
  ASSERT_EQ(adminAs(kNobody, gid, {"user", dir.string(), "OP1", "--rights", "1", "--user", "ADMIN"}, "pw\nop1\n").code, 0);
  ProcessRun set = adminAs(kNobody, gid, {"config", dir.string(), "Main", "Name", "บริษัท ทดสอบ"});
  ASSERT_EQ(set.code, 0) << set.all();
  ASSERT_EQ(::stat((dir / "KELVO.INI").c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, gid);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  EXPECT_EQ(logIn(dir, "OP1", "op1"), rights({1}));
  EXPECT_EQ(admin({"check", dir.string()}).code, 0);

  ProcessRun noGroup = admin({"init", (tmp / "other").string(), "--group", "no-such-group-here"}, "pw\n");
  EXPECT_EQ(noGroup.code, 1);
  EXPECT_NE(noGroup.err.find("there is no group no-such-group-here"), std::string::npos) << noGroup.err;
  EXPECT_FALSE(fs::exists(tmp / "other"));
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

ProcessRun program(std::vector<std::string> args, const fs::path& cwd, std::optional<unsigned> uid = std::nullopt) {
  args.insert(args.begin(), KELVO_PROGRAM);
  ProcessOptions o;
  o.cwd = cwd;
  o.uid = uid;
  o.gid = uid;  // its own group too: root's group would keep the folder's group bits
  o.env = {"QT_QPA_PLATFORM=offscreen"};
  return test::runProcess(args, o);
}

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ProgramCommandLine, HelpVersionAndAnUnusableSiteAnswerWithoutTouchingAFile) {
  test::TempDir tmp;
  fs::path site = newSite(tmp);
  fs::create_directory(tmp / "empty");
  std::vector<std::string> before = entries(tmp.path());
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out, err;
  } cases[] = {
      {{"--help"}, 0, "usage: kelvo [DIR | FILE]\n", ""},
      {{"-h"}, 0, "usage: kelvo [DIR | FILE]\n", ""},
      {{"--version"}, 0, "kelvo ", ""},
      {{"--colour"}, 2, "", "kelvo: unknown option --colour\nusage: kelvo [DIR | FILE]\n"},
      {{"a", "b"}, 2, "", "kelvo: one argument at most\n"},
      {{"empty"}, 1, "",
       "kelvo: no site in empty (no KELVO.INI there; kelvo-admin init empty makes one)\n"},
      {{"site2"}, 1, "", "kelvo: cannot read " + (tmp / "site2.ini").string() + ": no such file"},
      {{(tmp / "gone" / "x.ini").string()}, 1, "",
       "kelvo: cannot read " + (tmp / "gone" / "x.ini").string() + ": its folder " + (tmp / "gone").string() +
           " does not exist\n"},
  };
  for (const Case& c : cases) {
    ProcessRun r = program(c.args, tmp.path());
    EXPECT_EQ(r.code, c.code) << c.args[0] << "\n" << r.all();
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.args[0];
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.args[0];
    if (c.out.empty()) {
      EXPECT_EQ(r.out, "") << c.args[0];
    }
  }
  EXPECT_EQ(entries(tmp.path()), before);  // no "--help.ini", no "site2.ini", no "empty/KELVO.INI"
  EXPECT_EQ(entries(tmp / "empty"), std::vector<std::string>{});

  // A site's folder, its file in any case, and a name without a dot are what the program runs on.
  EXPECT_EQ(namedConfigurationProblem(tmp.path(), "site"), std::nullopt);
  EXPECT_EQ(namedConfigurationProblem(tmp.path(), (site / "kelvo.ini").string()), std::nullopt);
  EXPECT_EQ(namedConfigurationProblem(site, "KELVO"), std::nullopt);

  if (::geteuid() != 0) {
    std::printf("[  NOTE    ] the unreadable-file case needs root to run as another account; not run\n");
    return;
  }
  fs::permissions(tmp.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  fs::permissions(site / "KELVO.INI", fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  ProcessRun unreadable = program({site.string()}, tmp.path(), kNobody);
  EXPECT_EQ(unreadable.code, 1) << unreadable.all();
  EXPECT_EQ(unreadable.err, "kelvo: cannot read " + (site / "KELVO.INI").string() +
                                ": Permission denied (this account may not read it; see docs/sharing.md)\n");
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

// kelvo-admin scale gives the real reason a port cannot be read, and --once gives up after
// --timeout on a weight that never settles. The indicator is the simulator on a pty.
TEST(SiteScale, EachFailureSaysItsReasonAndOnceStopsAtItsTimeout) {
  test::TempDir tmp;
  fs::path dir = newSite(tmp);
  test::writeFile(tmp / "plain", "not a port");
  std::string link = (tmp / "indicator").string();
  pid_t sim = ::fork();
  ASSERT_GE(sim, 0);
  if (sim == 0) {
    ::execl(KELVO_SCALE_SIM, KELVO_SCALE_SIM, "--link", link.c_str(), "--weight", "14520", "--quiet",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  for (int i = 0; i < 100 && !fs::exists(link); ++i) ::usleep(20000);
  struct Case {
    std::vector<std::string> args;
    const char* port1;  // [Comm] Port#1, or nullptr for the default
    int code;
    std::string says;
  } cases[] = {
      {{"--device", link, "--once"}, "09600,E,7,1", 1,
       "kelvo-admin scale: the setting Port#1 of [Comm], \"09600,E,7,1\", is 11 characters long"},
      {{"--device", link, "--once"}, "09600,X,7,1,002,005,005", 1, "has a line part that is not one"},
      {{"--device", link, "--once"}, "09600,E,7,1,002,005,000", 1, "gives a weight of no digits"},
      {{"--device", (tmp / "nothing").string(), "--once"}, nullptr, 1,
       "cannot read COM1: " + (tmp / "nothing").string() + ": No such file or directory"},
      {{"--device", (tmp / "plain").string(), "--once"}, nullptr, 1,
       "cannot read COM1: " + (tmp / "plain").string() + " is not a serial device (a regular file)"},
      {{"--device", "/dev/null", "--once"}, nullptr, 1, "cannot read COM1: /dev/null is not a serial port"},
      {{"--device", link, "--timeout", "1"}, nullptr, 2, "--timeout goes with --once"},
      {{"--device", link, "--once", "--timeout", "0"}, nullptr, 2, "--timeout takes a number of seconds from 1"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(admin({"config", dir.string(), "Comm", "Port#1", c.port1 ? c.port1 : "09600,E,7,1,002,005,005"}).code, 0);
    std::vector<std::string> args{"scale", dir.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessRun r = admin(args);
    EXPECT_EQ(r.code, c.code) << c.says << "\n" << r.all();
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // A weight that needs more repetitions than a second holds: --once gives up and says so.
  ASSERT_EQ(admin({"config", dir.string(), "Comm", "Stable", "1000"}).code, 0);
  ProcessRun unsettled = admin({"scale", dir.string(), "--device", link, "--once", "--timeout", "1"});
  EXPECT_EQ(unsettled.code, 1) << unsettled.all();
  EXPECT_NE(unsettled.err.find("no stable weight from COM1 (" + link + ") within 1 s"), std::string::npos)
      << unsettled.err;
  EXPECT_NE(unsettled.out.find("14,520 Kg. moving"), std::string::npos) << unsettled.out;
  ::kill(sim, SIGTERM);
  ::waitpid(sim, nullptr, 0);
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

TEST(SiteCommandLine, OptionsStandBeforeOrAfterDirAndHelpListsEveryCommandAndTable) {
  test::TempDir tmp;
  fs::path dir = newSite(tmp);
  ASSERT_EQ(admin({"user", dir.string(), "สมชาย", "--user", "ADMIN"}, "pw\npw1\n").code, 0);
  ProcessRun after = admin({"dump", dir.string(), "Userlist", "--order", "1"});
  ProcessRun before = admin({"dump", "--order=1", dir.string(), "Userlist"});
  EXPECT_EQ(after.code, 0) << after.all();
  EXPECT_EQ(before.out, after.out);
  EXPECT_NE(after.out.find(",สมชาย,"), std::string::npos) << after.out;
  // A Thai code is counted in the table's code page here too.
  // The user changes their own password: their old one, then the new one.
  ASSERT_EQ(admin({"passwd", dir.string(), "สมชาย", "--user", "สมชาย"}, "pw1\npw2\n").code, 0);
  EXPECT_TRUE(logIn(dir, tis("สมชาย"), "pw2"));
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out, err;
  } cases[] = {
      {{"check", "--help"}, 0, "usage: kelvo-admin check DIR\n", ""},
      {{"reindex", "-h"}, 0, "usage: kelvo-admin reindex DIR\n", ""},
      {{"help", "config"}, 0, "usage: kelvo-admin config DIR [SECTION KEY [VALUE", ""},
      {{"check", dir.string(), "extra"}, 2, "", "usage: kelvo-admin check DIR\n"},
      {{"upgrade", dir.string(), "--yes"}, 2, "", "kelvo-admin upgrade: unknown option --yes\n"},
      {{"dump", dir.string(), "Userlist", "--order", "9"}, 2, "", "kelvo-admin dump: Userlist has 1 index(es)"},
  };
  for (const Case& c : cases) {
    ProcessRun r = admin(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[0] << "\n" << r.all();
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.args[0];
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.args[0];
  }
  // A missing site: exit code 1 and one wording, whichever command meets it.
  std::string nowhere = (tmp / "nowhere").string();
  for (std::vector<std::string> args : {std::vector<std::string>{"check", nowhere}, {"pack", nowhere},
                                        {"scale", nowhere, "--once"}, {"config", nowhere}, {"dump", nowhere, "WData"},
                                        {"backup", nowhere, "--from", "2024-01-01", "--to", "2024-01-31"}}) {
    ProcessRun r = admin(args);
    EXPECT_EQ(r.code, 1) << args[0] << "\n" << r.all();
    EXPECT_EQ(r.err, "kelvo-admin " + args[0] + ": no site in " + nowhere + " (no KELVO.INI there; kelvo-admin init " +
                         nowhere + " makes one)\n");
  }
  for (const char* asked : {"--help", "-h", "help"}) {
    ProcessRun help = admin({asked});
    EXPECT_EQ(help.code, 0);
    for (const char* shown : {"kelvo-admin user DIR CODE", "kelvo-admin config DIR", "kelvo-admin check DIR",
                              "tables: WData Audit Company", " Userlist ", "Exit codes: 0 done"})
      EXPECT_NE(help.out.find(shown), std::string::npos) << asked << ": " << shown << "\n" << help.out;
  }
}

}  // namespace
}  // namespace kelvo
