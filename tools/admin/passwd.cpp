// kelvo-admin passwd DIR CODE --user LOGIN: sets a user's password from the console. LOGIN
// logs in first (its password is the first line of standard input) and needs rights 4 and
// 14, as the program's user table does, unless LOGIN is CODE: a user may always change their
// own password. The new password follows on the next line (typed twice on a terminal). The
// user keeps name and rights; a code that is not in the user table is refused (users are
// made in the program, with kelvo-admin user or by init --admin).
//
// kelvo-admin passwd DIR CODE --recover: for a site whose every administrator has lost the
// password. No log-in; allowed only to the account that owns the site's folder, or to root:
// that account could rewrite the site's files anyway, so the tool gives it nothing new. The
// recovery is written to the audit trail with the account's name.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/text.h"
#include "shell/users.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"
#include "tools/admin/admin_login.h"
#include "tools/admin/commands.h"
#include "tools/admin/options.h"
#include "tools/admin/site_create.h"
#include "tools/admin/password_input.h"
#include "tools/admin/site_dirs.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

extern const Command kPasswd;

namespace {

const CommandRights kRights{{4, 14}};

std::string accountName(uid_t uid) {
  if (const passwd* pw = ::getpwuid(uid)) return pw->pw_name;
  return "uid " + std::to_string(uid);
}

int runPasswd(const Options& line) {
  const Options* o = &line;
  std::filesystem::path dir = o->positional()[0];
  auto typed = userCode("passwd", o->positional()[1]);
  if (!typed) return 2;
  bool recover = o->has("--recover");
  if (recover && o->value("--user")) {
    std::fprintf(stderr, tr("kelvo-admin passwd: --recover logs nobody in; leave out --user\n"));
    return usageOf(kPasswd);
  }
  if (!siteExists(dir)) return noSite("passwd", dir);
  announceSite("passwd", dir);
  AdminStation station(dir);
  std::string tableDir = siteDirectory(dir, *findTable("Userlist"));
  station.rt.vars().setPublic("CDRV1", Value::text(tableDir));
  station.rt.vars().setPublic("CDRV2", Value::text(siteDirectory(dir, *findTable("Audit"))));
  std::string code = *typed;

  std::string recoveredBy;
  if (recover) {
    // The real owner of the folder, as the file system says: nothing a caller can set.
    struct stat st{};
    if (::stat(dir.c_str(), &st) != 0) {
      std::fprintf(stderr, "kelvo-admin passwd: %s: %s\n", dir.c_str(), std::strerror(errno));
      return 1;
    }
    uid_t me = ::geteuid();
    if (me != 0 && me != st.st_uid) {
      std::fprintf(stderr,
                   tr("kelvo-admin passwd: --recover is allowed only to %s, the account that owns %s, or to root; "
                      "nothing was changed\n"),
                   accountName(st.st_uid).c_str(), dir.c_str());
      auditAdminAction(station.rt, "passwd", "recover " + code, "refused: " + accountName(me), code);
      return 1;
    }
    recoveredBy = accountName(me);
  } else {
    int login = logInForCommand(station.rt, "passwd", o->value("--user"), kRights, code);
    if (login != 0) return login;
  }
  // The user must exist: this command mends a password, it does not make users.
  {
    CallFrame frame(station.rt, "PASSWD");
    std::string key = padRight(code, 6);
    if (!OPEN(station.rt, tableDir, "Userlist", "code", false, "Userlist", "Userlist")) {
      std::fprintf(stderr, tr("kelvo-admin passwd: cannot open the user table in %s\n"), tableDir.c_str());
      return 1;
    }
    bool found = workAreas(station.rt).current().seek(key, false);
    workAreas(station.rt).closeAll();
    if (!found) {
      std::fprintf(stderr, tr("kelvo-admin passwd: no user %s\n"), code.c_str());
      return 1;
    }
  }
  auto pw = readNewPassword(code);
  if (!pw) return 1;
  setUserAccount(station.rt, tableDir, code, *pw, std::nullopt, std::nullopt);
  if (recover)
    auditAdminAction(station.rt, "passwd", "recover " + code, "by " + recoveredBy, code);
  else
    auditAdminAction(station.rt, "passwd", "password of " + code, "set");
  std::printf(tr("password of %s changed\n"), code.c_str());
  return 0;
}

}  // namespace

extern const Command kPasswd = {
    .name = "passwd",
    .usage = N_("passwd DIR CODE --user LOGIN | --recover   set a user's password (LOGIN's password, then the new one, on "
                "standard input; LOGIN needs rights 4 and 14 unless LOGIN is CODE; --recover: only the folder's owner or root)"),
    .main = runPasswd,
    .options = {{"--user", "LOGIN"}, {"--recover"}},
    .positional = {2, 2}};

}  // namespace kelvo::admin
