/*
 * Logs in the user an administrative command names and writes that tool's entries in the site's
 * audit trail. logInForCommand reads the password line, checks code and password through
 * checkUser, then checks each needed right against the Trustee of CUSER, the user now logged in.
 * Each refusal goes through record to appendEntry. appendEntry opens Audit in an area of its own,
 * appends one padded entry and returns to the area selected before. auditAdminAction takes CUSER
 * as the staff when none is given, so it names the user only after a successful log-in.
 */
#include "tools/admin/admin_login.h"

#include <cstdio>

#include "core/cp874.h"
#include "core/error.h"
#include "core/runtime.h"
#include "core/text.h"
#include "shell/trustee.h"
#include "shell/users.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"
#include "tools/admin/password_input.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

namespace {

// Width each text of an entry is cut or padded to: the description "kelvo-admin restore" has 19
// characters and gets one trailing blank.
constexpr std::size_t kAuditText = 20;

const char* englishRightName(int n) {
  static const char* const names[] = {N_("recording weighings"), N_("making reports"),     N_("edit log"),
                                      N_("code tables"),         N_("file maintenance"),   N_("file management"),
                                      N_("send by modem"),       N_("read by modem"),      N_("date and time"),
                                      N_("system variables"),    N_("reprinting tickets"), N_("editing weighings"),
                                      N_("fonts"),               N_("user rights")};
  // Rights are numbered from 1, so right 4 reads names[3]; any number outside 1..kRightCount shows
  // as "?".
  return n >= 1 && n <= Trustee::kRightCount ? tr(names[n - 1]) : "?";
}

std::string cp874OrLossy(const std::string& utf8) {
  try {
    return toCp874(utf8);
  } catch (const TextConversionError&) {
    return {};
  }
}

// One entry of the audit trail, appended under the append lock as the window appends its
// own, in an area of its own that is closed again at once: the command may need the trail
// or other tables exclusively afterwards.
bool appendEntry(Runtime& rt, const std::string& staff, const std::string& description, const std::string& subject,
                 const std::string& outcome) {
  WorkAreas& areas = workAreas(rt);
  // A caller area of 0 is not reselected afterwards, so only a positive area is restored.
  const int caller = areas.currentArea();
  try {
    if (!OPEN(rt, rt.vars().text("CDRV2"), "Audit", "DTOS(DATE)+TIME", false, tis("บันทึกการแก้ไข"), "Audit",
              "ADMINAUDIT"))
      return false;
    WorkArea& audit = areas.current();
    bool added = ADD_REC(rt, 5);
    // When the append fails, no field is set, but the area is still closed and false is returned.
    if (added) {
      audit.setField("DATE", Value::date(rt.clock().today()));
      audit.setField("TIME", Value::text(rt.clock().time()));
      audit.setField("TICKET", Value::text(std::string(10, ' ')));
      audit.setField("STAFF", Value::text(padRight(staff.substr(0, kUserCodeWidth), kUserCodeWidth)));
      audit.setField("DESCRIP", Value::text(padRight(description.substr(0, kAuditText), kAuditText)));
      audit.setField("OLDDATA", Value::text(padRight(subject.substr(0, kAuditText), kAuditText)));
      audit.setField("NEWDATA", Value::text(padRight(outcome.substr(0, kAuditText), kAuditText)));
      audit.commit();
      audit.unlockAll();
    }
    audit.close();
    if (caller > 0) areas.select(caller);
    return added;
  } catch (const RuntimeError&) {
    // The area is found again by its alias because the error may come before or after OPEN
    // succeeded; closing it lets the next entry open Audit afresh.
    if (int a = areas.areaOf("ADMINAUDIT"); a > 0) {
      areas.select(a);
      areas.current().close();
    }
    if (caller > 0) areas.select(caller);
    return false;
  }
}

void record(Runtime& rt, const std::string& command, const std::string& staff, const std::string& subject,
            const std::string& outcome) {
  // A trail that cannot be written only gives a message; the caller's exit code is left unchanged.
  if (!appendEntry(rt, staff, "kelvo-admin " + command, subject, outcome))
    std::fprintf(stderr, tr("kelvo-admin %s: the audit trail (Audit in %s) could not be written\n"), command.c_str(),
                 toUtf8Lossy(rt.vars().text("CDRV2")).c_str());
}

}  // namespace

// Joins the rights with " and ": {3, 4} gives "right 3 (edit log) and right 4 (code tables)"; an
// empty list gives "no right".
std::string CommandRights::describe() const {
  std::string text;
  for (int n : rights) {
    if (!text.empty()) text += tr(" and ");
    text += textf(tr("right %d (%s)"), n, englishRightName(n));
  }
  return text.empty() ? tr("no right") : text;
}

int logInForCommand(Runtime& rt, const char* command, const std::optional<std::string>& user,
                    const CommandRights& needed, const std::optional<std::string>& ownPassword,
                    std::string* passwordRead) {
  if (!user || trimBlanks(*user).empty()) {
    std::fprintf(stderr,
                 tr("kelvo-admin %s: --user LOGIN is needed: this command logs in as a user holding %s, whose "
                    "password is the first line of standard input\n"),
                 command, needed.describe().c_str());
    return 2;
  }
  // The login is trimmed, converted to code page 874 and upper-cased; a login with no such form
  // becomes empty and is refused below.
  std::string code = upperAscii(cp874OrLossy(std::string(trimBlanks(*user))));
  std::optional<std::string> password = readPassword(toUtf8Lossy(tis("รหัสผ่าน: ")));
  if (!password) {
    std::fprintf(stderr, tr("kelvo-admin %s: %s (the password of %s is the first line of standard input)\n"), command,
                 toUtf8Lossy(tis("ไม่ได้ใส่รหัสผ่าน")).c_str(), user->c_str());
    return 2;
  }
  // The caller receives the UTF-8 line as typed, before any conversion.
  if (passwordRead) *passwordRead = *password;
  std::string typedPassword = cp874OrLossy(*password);
  // An empty or over-long code, or a non-empty password that converted to nothing, is refused
  // without consulting the user table.
  UserCheck check = code.empty() || code.size() > kUserCodeWidth || (typedPassword.empty() && !password->empty())
                        ? UserCheck::Wrong
                        : checkUser(rt, code, typedPassword);
  // Cut to the code width so that an over-long login still fits the STAFF field of the refusal
  // entry.
  std::string refusedAs = code.substr(0, std::min(code.size(), kUserCodeWidth));
  switch (check) {
    case UserCheck::Identified: break;
    case UserCheck::NoTable:
      std::fprintf(stderr, tr("kelvo-admin %s: the user table could not be opened; nothing was done\n"), command);
      return 1;
    case UserCheck::OldPassword:
      std::fprintf(stderr, "kelvo-admin %s: %s\n", command,
                   toUtf8Lossy(tis("รหัสผ่านของผู้ใช้นี้เป็นแบบเดิม ผู้ดูแลระบบต้องกำหนดรหัสผ่านให้ใหม่")).c_str());
      record(rt, command, refusedAs, "log-in refused", "old-form password");
      return 1;
    case UserCheck::Wrong:
      std::fprintf(stderr, "kelvo-admin %s: %s: %s\n", command, toUtf8Lossy(tis("  ส่วนบันทึกรหัสผ่าน")).c_str(),
                   toUtf8Lossy(tis("ชื่อและรหัสผ่านไม่ถูกต้อง")).c_str());
      record(rt, command, refusedAs, "log-in refused", "wrong code/password");
      return 1;
  }
  std::string loggedIn(rtrimBlanks(rt.vars().text("CUSER")));
  // The code is compared only after the password was accepted, so a user skips the rights check
  // just for their own code.
  if (ownPassword && *ownPassword == loggedIn) return 0;  // one's own password needs no right
  Trustee held = Trustee::ofCurrentUser(rt);
  // Stops at the first right lacking: a user holding 3 but not 4 is refused with "lacks right 4".
  for (int n : needed.rights) {
    if (held.has(n)) continue;
    std::fprintf(stderr, tr("kelvo-admin %s: %s: %s lacks %s\n"), command, toUtf8Lossy(tis("คุณไม่มีอำนาจในหัวข้อนี้")).c_str(),
                 toUtf8Lossy(loggedIn).c_str(), needed.describe().c_str());
    record(rt, command, loggedIn, "refused", "lacks right " + std::to_string(n));
    return 1;
  }
  return 0;
}

void auditAdminAction(Runtime& rt, const std::string& command, const std::string& subject, const std::string& outcome,
                      const std::string& staff) {
  // An empty staff falls back to CUSER with its trailing blanks removed.
  record(rt, command, staff.empty() ? std::string(rtrimBlanks(rt.vars().text("CUSER"))) : staff, subject, outcome);
}

}  // namespace kelvo::admin
