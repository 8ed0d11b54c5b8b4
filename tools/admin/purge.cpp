// kelvo-admin purge DIR --from YYYY-MM-DD --to YYYY-MM-DD --yes: removes for good the
// completed weighings whose weigh-out date lies in the period, and every weighing marked
// deleted, holding WData exclusively. Without --yes it only says how many would go.
#include <cstdio>

#include "core/cp874.h"
#include "core/error.h"
#include "maintenance/weighing_files.h"
#include "tools/admin/commands.h"
#include "tools/admin/maintenance_progress.h"
#include "tools/admin/site_session.h"

namespace kelvo::admin {

extern const Command kPurge;

namespace {

using namespace kelvo::maintenance;

int run(const Args& args) {
  auto o = parseOptions(args, {"--from", "--to"}, {"--yes"}, "purge");
  if (!o || o->positional.size() != 1) return std::fprintf(stderr, "usage: kelvo-admin %s\n", kPurge.usage), 2;
  auto from = o->date("--from", "purge"), to = o->date("--to", "purge");
  if (!from || !to) return 2;
  auto site = SiteSession::open(o->positional[0], "purge");
  if (!site) return 1;
  Runtime& rt = site->rt();
  try {
    PurgeCount c = countPurge(rt, {*from, *to});
    if (c.outcome != Outcome::Done) return 1;  // OPEN has said why
    std::fprintf(stderr, "kelvo-admin purge: %u completed weighings of the period and %u marked deleted go\n",
                 c.inPeriod, c.markedBefore);
    if (!o->has("--yes")) {
      std::fprintf(stderr, "kelvo-admin purge: nothing removed; --yes removes them\n");
      return 2;
    }
    PurgeResult r = purgeWeighings(rt, {*from, *to}, terminalProgress("WData"));
    if (r.outcome == Outcome::WeighingsInUse) {
      std::fprintf(stderr, "kelvo-admin purge: WData: %s; nothing removed\n",
                   toUtf8Lossy(tis("แฟ้มข้อมูลการชั่งกำลังถูกใช้งาน")).c_str());
      return 1;
    }
    std::fprintf(stderr, "%s\n", toUtf8Lossy(tis("การลบข้อมูลการชั่งเรียบร้อย")).c_str());
    std::printf("removed: %u\n", r.removed);
    return 0;
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "kelvo-admin purge: %s\n", toUtf8Lossy(errorMessage(e.description())).c_str());
    return 1;
  }
}

}  // namespace

const Command kPurge{"purge", "purge DIR --from YYYY-MM-DD --to YYYY-MM-DD --yes", run};

}  // namespace kelvo::admin
