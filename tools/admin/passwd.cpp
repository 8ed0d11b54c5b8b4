// kelvo-admin passwd DIR CODE: sets a user's password from the console, for an
// administrator who is locked out. The user keeps name and rights; a code that is not in
// the user table is refused (users are created in the program or by init --admin).
#include <cstdio>

#include "core/text.h"
#include "shell/users.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"
#include "tools/admin/commands.h"
#include "tools/admin/options.h"
#include "tools/admin/site_create.h"
#include "tools/admin/password_input.h"
#include "tools/admin/site_dirs.h"

namespace kelvo::admin {

extern const Command kPasswd;

namespace {

int runPasswd(const Args& args) {
  int rc = 0;
  auto o = commandLine(kPasswd, args, 2, {}, {}, &rc);
  if (!o) return rc;
  std::filesystem::path dir = o->positional()[0];
  auto typed = userCode("passwd", o->positional()[1]);
  if (!typed) return 2;
  if (!siteExists(dir)) return noSite("passwd", dir);
  announceSite("passwd", dir);
  AdminStation station(dir);
  const TableDef* users = findTable("Userlist");
  std::string tableDir = siteDirectory(dir, *users);
  std::string code = *typed;
  // The user must exist: this command mends a password, it does not make users.
  {
    CallFrame frame(station.rt, "PASSWD");
    std::string key = padRight(code, 6);
    if (!OPEN(station.rt, tableDir, "Userlist", "code", false, "Userlist", "Userlist")) {
      std::fprintf(stderr, "kelvo-admin passwd: cannot open the user table in %s\n", tableDir.c_str());
      return 1;
    }
    bool found = workAreas(station.rt).current().seek(key, false);
    workAreas(station.rt).closeAll();
    if (!found) {
      std::fprintf(stderr, "kelvo-admin passwd: no user %s\n", code.c_str());
      return 1;
    }
  }
  auto pw = readNewPassword(code);
  if (!pw) return 1;
  setUserAccount(station.rt, tableDir, code, *pw, std::nullopt, std::nullopt);
  std::printf("password of %s changed\n", code.c_str());
  return 0;
}

}  // namespace

extern const Command kPasswd = {"passwd", "passwd DIR CODE", runPasswd};

}  // namespace kelvo::admin
