/*
 * Checks log-ins against the Userlist table and keeps the current user in the public variables
 * CUSER, CSTAFF and CTRUSTEE, which runLogIn and the rights editor read back. checkUser and
 * setUserAccount open the table themselves and close it again. PasswordChange and RightsEditor
 * instead work on whatever record is current in a user table that is already open, so that record
 * must be positioned before their dialogs run. Every write locks the record, sets fields, commits
 * and unlocks, in that order.
 */
#include "shell/users.h"

#include <stdexcept>

#include "core/cp874.h"
#include "core/runtime.h"
#include "core/text.h"
#include "shell/passwords.h"
#include "devices/sounds.h"
#include "devices/devices.h"
#include "shell/trustee.h"
#include "storage/dbf_file.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"

namespace kelvo {

namespace {

void setCurrentUser(Runtime& rt, std::string code, std::string name, std::string trustee) {
  rt.vars().setPublic("CUSER", Value::text(std::move(code)));
  rt.vars().setPublic("CSTAFF", Value::text(std::move(name)));
  rt.vars().setPublic("CTRUSTEE", Value::text(std::move(trustee)));
}

// A field that does not hold text gives an empty string. A text field comes back at its full
// blank-padded width.
std::string fieldText(WorkArea& a, std::string_view name) {
  Value v = a.field(name);
  return v.isText() ? v.asText() : std::string();
}

std::string passwordTitle() { return tis("  ส่วนการกำหนดรหัสผ่าน"); }

}  // namespace

const std::array<std::string, Trustee::kRightCount>& rightLabels() {
  // Built on the first call and kept. Position i labels right i+1, the numbering Trustee uses.
  static const std::array<std::string, Trustee::kRightCount> labels = {
      tis("การบันทึกข้อมูลการชั่ง"), tis("การจัดทำรายงานต่างๆ"),   tis("การบันทึกการแก้ไข"),
      tis("การกำหนดตารางรหัส"),   tis("การบำรุงรักษาแฟ้มข้อมูล"), tis("การจัดการแฟ้มข้อมูล"),
      tis("โอนข้อมูลผ่าน Modem"),   tis("อ่านข้อมูลผ่าน Modem"),   tis("การกำหนดวันและเวลา"),
      tis("การกำหนดค่าตัวแปร"),    tis("การพิมพ์บัตรชั่งซ้ำใหม่"),  tis("การแก้ไขข้อมูลการชั่ง"),
      tis("การกำหนดแบบตัวอักษร"),  tis("การกำหนดอำนาจผู้ใช้"),
  };
  return labels;
}

UserCheck checkUser(Runtime& rt, std::string_view code, std::string_view password) {
  CallFrame frame(rt, "USERCHK");
  WorkAreas& areas = workAreas(rt);
  if (!OPEN(rt, rt.vars().text("CDRV1"), "Userlist", "code", false, "Userlist", "Userlist")) return UserCheck::NoTable;
  WorkArea& users = areas.current();
  // The code is looked up as the log-in field stores it.
  std::string key = padRight(upperAscii(code), kUserCodeWidth);
  UserCheck found = UserCheck::Wrong;
  // A user marked deleted is refused like a wrong password: the mark is how an
  // administrator withdraws an account.
  if (users.seek(key, false) && !users.deleted()) {
    std::string stored = fieldText(users, "PASS_W");
    // A legacy form is reported before any comparison, so even the right password cannot log in
    // until an administrator sets a new one.
    if (storedPasswordForm(stored) == StoredPassword::Legacy) {
      found = UserCheck::OldPassword;
    } else if (passwordMatches(stored, password)) {
      setCurrentUser(rt, fieldText(users, "CODE"), fieldText(users, "NAME"), fieldText(users, "TRUSTEE"));
      found = UserCheck::Identified;
    }
  }
  // Any refusal clears all three variables, so a failed attempt after an earlier log-in leaves
  // nobody logged in.
  if (found != UserCheck::Identified) setCurrentUser(rt, "", "", "");
  users.close();
  return found;
}

bool identifyUser(Runtime& rt, std::string_view code, std::string_view password) {
  return checkUser(rt, code, password) == UserCheck::Identified;
}

std::string LoginPresenter::caption() { return tis("  ส่วนการระบุชื่อผู้ใช้โปรแกรม"); }

void LoginPresenter::opened() { playEventSound(rt_, 1); }

bool LoginPresenter::ok(std::string_view code, std::string_view password) {
  UserCheck check = checkUser(rt_, code, password);
  if (check == UserCheck::Identified) return true;
  if (check == UserCheck::OldPassword)
    rt_.messages().info(tis("รหัสผ่านของผู้ใช้นี้เป็นแบบเดิม ผู้ดูแลระบบต้องกำหนดรหัสผ่านให้ใหม่"),
                        tis("  ส่วนบันทึกรหัสผ่าน"));
  else
    rt_.messages().info(tis("ชื่อและรหัสผ่านไม่ถูกต้อง"), tis("  ส่วนบันทึกรหัสผ่าน"));
  return false;
}

bool runLogIn(Runtime& rt, LoginView& view) {
  CallFrame frame(rt, "PASSENTRY");
  LoginPresenter presenter(rt);
  presenter.opened();
  view.run(presenter);
  // The dialog reports nothing back. Whether someone logged in is read from CUSER, which checkUser
  // set or cleared on each OK.
  bool identified = !rt.vars().text("CUSER").empty();
  if (identified) {
    // Greets the user whatever the "Sound" setting says, when the site has the file.
    std::filesystem::path loop = rt.paths().resolve(rt.vars().text("CDRV1") + "sounds\\loop1.wav");
    std::error_code ec;
    // A failed existence check (error left in ec) counts as no file, so the greeting is skipped
    // instead of raising an error.
    if (!loop.empty() && std::filesystem::exists(loop, ec)) rt.component<Devices>().sound().play(loop, false);
  }
  // No table stays open for what runs after the log-in.
  workAreas(rt).closeAll();
  return identified;
}

std::string PasswordChange::caption() const {
  WorkArea& users = workAreas(rt_).current();
  return "  " + std::string(trimBlanks(fieldText(users, "CODE"))) + " - " + std::string(trimBlanks(fieldText(users, "NAME")));
}

bool PasswordChange::fieldAccepts(std::string_view value) { return !trimBlanks(value).empty(); }

bool PasswordChange::ok(std::string_view oldPassword, std::string_view newPassword, std::string_view repeated) {
  CallFrame frame(rt_, "PASSUSER");
  // The repeat is compared first, so a mismatch is reported before the old password is checked.
  if (normalisePassword(newPassword) != normalisePassword(repeated)) {
    playBeep(rt_);
    rt_.messages().alert(tis("การทวนรหัสใหม่ไม่ถูกต้อง"), passwordTitle());
    return false;
  }
  WorkArea& users = workAreas(rt_).current();
  std::string stored = fieldText(users, "PASS_W");
  if (users.deleted() ||
      (storedPasswordForm(stored) != StoredPassword::Blank && !passwordMatches(stored, oldPassword))) {
    playBeep(rt_);
    rt_.messages().alert(tis("ระบุรหัสเดิมไม่ถูกต้อง"), passwordTitle());
    return false;
  }
  std::string hash = hashPassword(newPassword);
  // Text fields read blank-padded, so stored holds the field's full width, and its size is the
  // room the hash has.
  if (stored.size() < hash.size()) {
    // A user table from an earlier installation: its password field cannot hold the hash,
    // and a cut hash would lock the user out.
    playBeep(rt_);
    rt_.messages().stop(tis("แฟ้มผู้ใช้ต้องปรับปรุงก่อน: ใช้คำสั่ง kelvo-admin upgrade"), passwordTitle());
    return false;
  }
  // The new hash reaches the file only through the commit between the lock and the unlock.
  REC_LOCK(rt_, 0);
  users.setField("PASS_W", Value::text(hash));
  users.commit();
  users.unlockAll();
  playBeep(rt_);
  rt_.messages().alert(tis("การเปลี่ยนรหัสใหม่เรียบร้อย"), passwordTitle());
  return true;
}

RightsEditor::RightsEditor(Runtime& rt) : rt_(rt) {
  Trustee trustee(fieldText(workAreas(rt_).current(), "TRUSTEE"));
  // Tick i is right i+1. A short or empty TRUSTEE leaves the later ticks off.
  for (std::size_t i = 0; i < ticks_.size(); ++i) ticks_[i] = trustee.has(static_cast<int>(i) + 1);
}

std::string RightsEditor::caption() const {
  return tis("  รหัสผู้ใช้ : ") + fieldText(workAreas(rt_).current(), "CODE");
}

std::string RightsEditor::trusteeText() const {
  Trustee t = Trustee::none();
  // Starting from none() gives exactly kRightCount bytes, each one a blank or 0x02.
  for (std::size_t i = 0; i < ticks_.size(); ++i) t.set(static_cast<int>(i) + 1, ticks_[i]);
  return t.text();
}

void RightsEditor::closed() {
  CallFrame frame(rt_, "TRUSUSER");
  WorkArea& users = workAreas(rt_).current();
  std::string trustee = trusteeText();
  REC_LOCK(rt_, 0);
  users.setField("TRUSTEE", Value::text(trustee));
  users.commit();
  users.unlockAll();
  // CUSER was set from this same CODE field, so both carry the same padding and compare equal for
  // the current user.
  if (fieldText(users, "CODE") == rt_.vars().text("CUSER")) rt_.vars().setPublic("CTRUSTEE", Value::text(trustee));
}

void changePassword(Runtime& rt, UserDialogs& dialogs) {
  PasswordChange presenter(rt);
  dialogs.runPasswordDialog(presenter);
}

void editRights(Runtime& rt, UserDialogs& dialogs) {
  RightsEditor presenter(rt);
  dialogs.runRightsDialog(presenter);
}

}  // namespace kelvo

namespace kelvo {

std::string allRights() { return Trustee::all().text(); }

void setUserAccount(Runtime& rt, const std::string& tableDir, std::string_view code, std::string_view password,
                    std::optional<std::string> name, std::optional<std::string> trustee) {
  CallFrame frame(rt, "SETUSER");
  WorkAreas& areas = workAreas(rt);
  if (!OPEN(rt, tableDir, "Userlist", "code", false, "Userlist", "Userlist"))
    rt.fail({.genCode = gencode::kOpen, .subsystem = "USERS", .subCode = 1, .description = "cannot open the user table",
             .fileName = tableDir + "Userlist.DBF"});
  WorkArea& users = areas.current();
  std::string hash = hashPassword(password);
  const DbfField* passField = nullptr;
  // PASS_W is looked up by exact name. A table without it is refused just like one whose field is
  // too narrow.
  for (const DbfField& f : users.table().fields())
    if (f.name == "PASS_W") passField = &f;
  if (!passField || passField->width < static_cast<int>(hash.size())) {
    // The table is closed before the failure is raised.
    users.close();
    rt.fail({.genCode = gencode::kWrite, .subsystem = "USERS", .subCode = 2,
             .description = "the user table's password field is too narrow; run kelvo-admin upgrade first",
             .fileName = tableDir + "Userlist.DBF"});
  }
  std::string key = padRight(upperAscii(code), kUserCodeWidth);
  // An existing user's record is locked for the update. A new code gets a fresh record: the code
  // upper-cased, the name defaulting to the code and the rights defaulting to empty.
  if (users.seek(key, false)) {
    REC_LOCK(rt, 0);
  } else {
    ADD_REC(rt, 0);
    users.setField("CODE", Value::text(std::string(trimBlanks(upperAscii(code)))));
    users.setField("NAME", Value::text(name.value_or(std::string(trimBlanks(upperAscii(code))))));
    users.setField("TRUSTEE", Value::text(trustee.value_or("")));
  }
  // A given name or set of rights is also written for an existing user; the password hash is
  // replaced in every case.
  if (name) users.setField("NAME", Value::text(*name));
  if (trustee) users.setField("TRUSTEE", Value::text(*trustee));
  users.setField("PASS_W", Value::text(hash));
  users.commit();
  users.unlockAll();
  users.close();
}

}  // namespace kelvo
