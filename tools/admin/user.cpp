// kelvo-admin user DIR CODE [--name NAME] [--rights LIST]: adds a user to the site in DIR, or
// changes an existing one, for the operators a site needs before anyone can open the user
// editor. The password comes from the first line of standard input (typed twice on a
// terminal). LIST names the rights held by their numbers in the rights editor, "1,2,11" or
// ranges "1-4,11"; "all" holds every right and "" none. A new user without --rights holds
// none; an existing user keeps name and rights that are not given. The administrator
// LOGIN logs in first with rights 4 and 14 (the program's user table and rights editor):
// LOGIN's password is the first line of standard input, the user's new password the next.
#include <cstdio>
#include <string>

#include "core/cp874.h"
#include "core/error.h"
#include "core/text.h"
#include "shell/users.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"
#include "tools/admin/admin_login.h"
#include "tools/admin/commands.h"
#include "tools/admin/options.h"
#include "tools/admin/rights_text.h"
#include "tools/admin/password_input.h"
#include "tools/admin/site_create.h"
#include "tools/admin/site_dirs.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

extern const Command kUser;

namespace {

int runUser(const Options& o) {
  std::filesystem::path dir = o.positional()[0];
  auto code = userCode("user", o.positional()[1]);
  if (!code) return 2;
  std::optional<std::string> name;
  if (auto typed = o.value("--name")) {
    std::string n(trimBlanks(*typed));
    try {
      name = toCp874(n);
    } catch (const TextConversionError&) {
      std::fprintf(stderr, tr("kelvo-admin user: the name %s has a character the user table cannot hold\n"), n.c_str());
      return 2;
    }
    if (name->empty() || name->size() > 60) {
      std::fprintf(stderr, tr("kelvo-admin user: a name has 1 to 60 characters\n"));
      return 2;
    }
  }
  std::optional<std::string> trustee;
  if (auto list = o.value("--rights")) {
    std::string error;
    trustee = trusteeFromList(*list, &error);
    if (!trustee) {
      std::fprintf(stderr, "kelvo-admin user: %s\n", error.c_str());
      return 2;
    }
  }
  if (!siteExists(dir)) return noSite("user", dir);
  announceSite("user", dir);
  AdminStation station(dir);
  std::string tableDir = siteDirectory(dir, *findTable("Userlist"));
  station.rt.vars().setPublic("CDRV1", Value::text(tableDir));
  station.rt.vars().setPublic("CDRV2", Value::text(siteDirectory(dir, *findTable("Audit"))));
  if (int login = logInForCommand(station.rt, "user", o.value("--user"), CommandRights{{4, 14}}); login != 0)
    return login;

  bool exists = false;
  {
    CallFrame frame(station.rt, "USER");
    if (!OPEN(station.rt, tableDir, "Userlist", "code", false, "Userlist", "Userlist")) return 1;
    exists = workAreas(station.rt).current().seek(padRight(*code, 6), false);
    workAreas(station.rt).closeAll();
  }
  // A new user holds no right until given one; the trustee field is then written blank.
  if (!exists && !trustee) trustee = std::string(rightLabels().size(), ' ');
  auto pw = readNewPassword(toUtf8Lossy(*code));
  if (!pw) return 1;
  setUserAccount(station.rt, tableDir, *code, *pw, name, trustee);
  std::printf(exists ? tr("changed user %s\n") : tr("added user %s\n"), toUtf8Lossy(*code).c_str());
  // The rights the user now holds, by name: what the rights editor would show ticked.
  {
    CallFrame frame(station.rt, "USER");
    if (!OPEN(station.rt, tableDir, "Userlist", "code", false, "Userlist", "Userlist")) return 1;
    WorkArea& users = workAreas(station.rt).current();
    std::string held = users.seek(padRight(*code, 6), false) ? users.field("TRUSTEE").asText() : std::string();
    workAreas(station.rt).closeAll();
    std::printf(tr("rights: %s\n"), rightsByName(held).c_str());
    std::string numbers;
    for (int n = 1; n <= Trustee::kRightCount; ++n)
      if (Trustee(held).has(n)) numbers += (numbers.empty() ? "" : ",") + std::to_string(n);
    if (held == Trustee::all().text()) numbers = "all";
    auditAdminAction(station.rt, "user", std::string(exists ? "changed " : "added ") + *code,
                     "rights " + (numbers.empty() ? std::string("none") : numbers));
  }
  return 0;
}

}  // namespace

extern const Command kUser = {
    .name = "user",
    .usage = N_("user DIR CODE --user LOGIN [--name NAME] [--rights LIST]   add or change a user (LIST: 1,2,11 or 1-14 or "
                "all; LOGIN needs rights 4 and 14; LOGIN's password, then the user's new one, on standard input)"),
    .main = runUser,
    .options = {{"--user", "LOGIN"}, {"--name", "NAME"}, {"--rights", "LIST"}},
    .positional = {2, 2}};

}  // namespace kelvo::admin
