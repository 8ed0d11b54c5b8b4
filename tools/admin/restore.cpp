// kelvo-admin restore DIR FILE --user LOGIN: merges a weighing backup table into WData by weigh-in date,
// time and ticket, as the program's read-back does: new weighings are added, weighings
// marked deleted meanwhile are undeleted, the others stay as they are. LOGIN logs in with
// right 6 (file management); its password is the first line of standard input.
#include <cstdio>

#include "core/cp874.h"
#include "core/error.h"
#include "maintenance/weighing_files.h"
#include "tools/admin/admin_login.h"
#include "tools/admin/commands.h"
#include "tools/admin/maintenance_progress.h"
#include "tools/admin/site_dirs.h"
#include "tools/admin/site_session.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

extern const Command kRestore;

namespace {

namespace fs = std::filesystem;
using namespace kelvo::maintenance;

int restore(const Options& o) {
  fs::path file = fs::absolute(o.positional()[1]);
  auto site = SiteSession::open(o.positional()[0], "restore");
  if (!site) return 1;
  if (int login = site->logIn(o, CommandRights{{6}}); login != 0) return login;
  try {
    RestoreResult r = restoreWeighings(site->rt(), file, terminalProgress(file.filename().c_str()));
    switch (r.outcome) {
      case Outcome::Done: break;
      case Outcome::WeighingsInUse:
        std::fprintf(stderr, tr("kelvo-admin restore: WData: %s; nothing changed\n"),
                     toUtf8Lossy(tis("แฟ้มข้อมูลการชั่งกำลังถูกใช้งาน")).c_str());
        return 1;
      case Outcome::SourceInUse:
        std::fprintf(stderr, "kelvo-admin restore: %s: %s\n", file.c_str(), whyNotOpened(file, Access::ReadWrite).c_str());
        return 1;
      case Outcome::SourceMissing: std::fprintf(stderr, tr("kelvo-admin restore: %s: no such file\n"), file.c_str()); return 1;
      case Outcome::SourceNotWeighings:
        std::fprintf(stderr, tr("kelvo-admin restore: %s is not a weighing backup (field %s missing or of another kind)\n"),
                     file.c_str(), r.detail.c_str());
        return 1;
      case Outcome::TargetIsSiteFile:
        std::fprintf(stderr, tr("kelvo-admin restore: %s is a live table of the site, not a backup\n"), file.c_str());
        return 1;
    }
    std::fprintf(stderr, "%s\n", toUtf8Lossy(tis("การอ่านข้อมูลเสร็จเรียบร้อย")).c_str());
    std::printf(tr("added: %u\nundeleted: %u\nunchanged: %u\n"), r.added, r.undeleted, r.unchanged);
    if (r.photos) std::printf(tr("pictures: %u\n"), r.photos);
    auditAdminAction(site->rt(), "restore",
                     file.filename().string(),
                     "added " + std::to_string(r.added) + " undel " + std::to_string(r.undeleted));
    return 0;
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "kelvo-admin restore: %s\n", toUtf8Lossy(errorMessage(e.description())).c_str());
    return 1;
  }
}

}  // namespace

const Command kRestore{
    .name = "restore",
    .usage = N_("restore DIR FILE --user LOGIN   (LOGIN needs right 6, its password on standard input)"),
    .main = restore,
    .options = {{"--user", "LOGIN"}},
    .positional = {2, 2}};

}  // namespace kelvo::admin
