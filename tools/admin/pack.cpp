// kelvo-admin pack DIR --user LOGIN: the file maintenance of the program with every box ticked: each
// table packed (records marked deleted removed for good) and its indexes built afresh, under
// exclusive use. A table another workstation has open is named and left as it was. LOGIN
// logs in with right 5 (file maintenance); its password is the first line of standard input.
#include <cstdio>

#include "core/cp874.h"
#include "core/error.h"
#include "maintenance/index_rebuild.h"
#include "tools/admin/admin_login.h"
#include "tools/admin/commands.h"
#include "tools/admin/maintenance_progress.h"
#include "tools/admin/site_dirs.h"
#include "tools/admin/site_session.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

extern const Command kPack;

namespace {

namespace fs = std::filesystem;
using namespace kelvo::maintenance;

int pack(const Options& o) {
  auto site = SiteSession::open(o.positional()[0], "pack");
  if (!site) return 1;
  if (int login = site->logIn(o, CommandRights{{5}}); login != 0) return login;
  try {
    IndexRebuild work(site->rt());
    std::vector<LineOutcome> outcomes = work.start([&] { work.setProgress(engineProgress(toUtf8Lossy(work.status()))); });
    int failed = 0;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
      const MaintenanceLine& l = work.lines()[i];
      std::string what = tr("missing");
      if (outcomes[i] == LineOutcome::Rebuilt) what = tr("packed and indexed");
      if (outcomes[i] == LineOutcome::InUse) {
        Runtime& rt = site->rt();
        fs::path table = rt.paths().resolve(rt.vars().text(l.dirVariable) + l.table + ".DBF");
        what = textf(tr("%s; unchanged"), whyNotOpened(table, Access::Replace).c_str());
        std::fprintf(stderr, "kelvo-admin pack: %s: %s\n", table.c_str(), what.c_str());
      }
      std::printf("%s.NTX (%s): %s\n", l.index.c_str(), l.table.c_str(), what.c_str());
      if (outcomes[i] != LineOutcome::Rebuilt) ++failed;
    }
    auditAdminAction(site->rt(), "pack", "every table",
                     "packed " + std::to_string(outcomes.size() - failed) + " of " + std::to_string(outcomes.size()));
    return failed ? 1 : 0;
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "kelvo-admin pack: %s\n", toUtf8Lossy(errorMessage(e.description())).c_str());
    return 1;
  }
}

}  // namespace

const Command kPack{.name = "pack",
                    .usage = N_("pack DIR --user LOGIN   (LOGIN needs right 5, its password on standard input)"),
                    .main = pack,
                    .options = {{"--user", "LOGIN"}},
                    .positional = {1, 1}};

}  // namespace kelvo::admin
