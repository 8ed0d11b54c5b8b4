// kelvo-admin purge DIR --user LOGIN --from YYYY-MM-DD --to YYYY-MM-DD --yes: removes for good the
// completed weighings whose weigh-out date lies in the period, and every weighing marked
// deleted, holding WData exclusively. Without --yes it only says how many would go. LOGIN
// logs in with right 6 (file management); its password is the first line of standard input.
#include <cstdio>

#include "core/cp874.h"
#include "core/error.h"
#include "maintenance/weighing_files.h"
#include "tools/admin/admin_login.h"
#include "tools/admin/commands.h"
#include "tools/admin/maintenance_progress.h"
#include "tools/admin/site_session.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

extern const Command kPurge;

namespace {

using namespace kelvo::maintenance;

int purge(const Options& o) {
  auto from = o.date("--from", "purge"), to = o.date("--to", "purge");
  if (!from || !to) return 2;
  auto site = SiteSession::open(o.positional()[0], "purge");
  if (!site) return 1;
  Runtime& rt = site->rt();
  if (int login = site->logIn(o, CommandRights{{6}}); login != 0) return login;
  try {
    PurgeCount c = countPurge(rt, {*from, *to});
    if (c.outcome != Outcome::Done) return 1;  // OPEN has said why
    std::fprintf(stderr, tr("kelvo-admin purge: %u completed weighings of the period and %u marked deleted go\n"),
                 c.inPeriod, c.markedBefore);
    if (!o.has("--yes")) {
      std::fprintf(stderr, tr("kelvo-admin purge: nothing removed; --yes removes them\n"));
      return 2;
    }
    PurgeResult r = purgeWeighings(rt, {*from, *to}, terminalProgress("WData"));
    if (r.outcome == Outcome::WeighingsInUse) {
      std::fprintf(stderr, tr("kelvo-admin purge: WData: %s; nothing removed\n"),
                   toUtf8Lossy(tis("แฟ้มข้อมูลการชั่งกำลังถูกใช้งาน")).c_str());
      return 1;
    }
    std::fprintf(stderr, "%s\n", toUtf8Lossy(tis("การลบข้อมูลการชั่งเรียบร้อย")).c_str());
    std::printf(tr("removed: %u\n"), r.removed);
    if (r.photosRemoved || r.photosKept)
      std::printf(tr("pictures removed: %u\npictures kept, no backup holds them: %u\n"), r.photosRemoved, r.photosKept);
    auditAdminAction(rt, "purge", from->dtos() + "-" + to->dtos(), "removed " + std::to_string(r.removed));
    return 0;
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "kelvo-admin purge: %s\n", toUtf8Lossy(errorMessage(e.description())).c_str());
    return 1;
  }
}

}  // namespace

const Command kPurge{
    .name = "purge",
    .usage = N_("purge DIR --user LOGIN --from YYYY-MM-DD --to YYYY-MM-DD --yes   (LOGIN needs right 6, its password on standard input)"),
    .main = purge,
    .options = {{"--user", "LOGIN"}, {"--from", "YYYY-MM-DD"}, {"--to", "YYYY-MM-DD"}, {"--yes"}},
    .positional = {1, 1}};

}  // namespace kelvo::admin
