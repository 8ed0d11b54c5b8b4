// kelvo-admin reindex DIR: builds every index of the site in DIR afresh from its key text,
// each table opened exclusive (so no workstation may be working on it). For scripts, and
// after tables were copied in by hand or by another program.
#include <cstdio>

#include "core/cp874.h"
#include "core/error.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"
#include "tools/admin/commands.h"
#include "tools/admin/maintenance_progress.h"
#include "tools/admin/options.h"
#include "tools/admin/site_dirs.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

extern const Command kReindex;

namespace {

namespace fs = std::filesystem;

int runReindex(const Options& line) {
  const Options* o = &line;
  fs::path site = o->positional()[0];
  if (!siteExists(site)) return noSite("reindex", site);
  announceSite("reindex", site);
  AdminStation station(site);
  Runtime& rt = station.rt;
  WorkAreas& w = workAreas(rt);
  int failures = 0;
  for (const TableDef& d : persistentTables()) {
    if (d.indexes.empty()) continue;
    std::string dir = siteDirectory(site, d);
    w.select(0);
    try {
      fs::path table = rt.paths().resolve(dir + d.file + ".DBF");
      auto problem = rt.paths().exists(dir + d.file + ".DBF") ? accessProblem(table, Access::Replace) : std::nullopt;
      if (problem || !NET_USE(rt, dir + d.file, true, 5, d.alias)) {
        std::fprintf(stderr, tr("%s: %s; not rebuilt\n"), table.c_str(),
                     problem ? problem->c_str() : whyNotOpened(table, Access::Replace).c_str());
        ++failures;
        continue;
      }
      WorkArea& a = w.current();
      for (const IndexDef& ix : d.indexes) {
        a.buildIndex(rt.paths().resolve(dir + ix.file + ".NTX"), ix.key, engineProgress(ix.file + ".NTX"));
        std::printf(tr("%s.NTX: %u keys (%s)\n"), ix.file.c_str(), a.reccount(), ix.key.c_str());
      }
      a.close();
    } catch (const RuntimeError& e) {
      std::fprintf(stderr, "%s\n", toUtf8Lossy(e.what()).c_str());
      w.current().close();
      ++failures;
    }
  }
  return failures ? 1 : 0;
}

}  // namespace

extern const Command kReindex = {.name = "reindex",
                                 .usage = N_("reindex DIR"),
                                 .main = runReindex,
                                 .positional = {1, 1}};

}  // namespace kelvo::admin
