// kelvo-admin export DIR --recno N: runs the export after a weigh-out for the weighing at
// record N of the site in DIR, as the program does after saving it: the definition
// "Export.txt" in the export directory, the per-user work table "R_ADMIN" in the work
// directory, the file the definition names. For rehearsing a site's export definition and
// for writing the file again for one weighing. The site's configuration is read from a
// private copy, so the site's file is left as it was.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/cp874.h"
#include "core/error.h"
#include "core/runtime.h"
#include "exchange/data_export.h"
#include "reports/report_functions.h"
#include "shell/configuration.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"
#include "tickets/ticket_functions.h"
#include "tools/admin/commands.h"
#include "tools/admin/options.h"
#include "tools/admin/console_messages.h"
#include "tools/admin/site_config_copy.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

extern const Command kExport;

namespace {

namespace fs = std::filesystem;

int usage() {
  std::fprintf(stderr, tr("usage: kelvo-admin %s\n"), tr(kExport.usage));
  return 2;
}

int run(const Options& o) {
  const std::optional<std::string> recnoText = o.value("--recno");
  if (!recnoText) return usage();
  char* end = nullptr;
  long recno = std::strtol(recnoText->c_str(), &end, 10);
  if (recnoText->empty() || *end || recno < 1) {
    std::fprintf(stderr, tr("kelvo-admin export: --recno takes a record number from 1\n"));
    return 2;
  }
  fs::path site = o.positional()[0];
  std::error_code ec;
  if (!fs::is_directory(site, ec)) {
    std::fprintf(stderr, tr("kelvo-admin export: %s is not a directory\n"), site.c_str());
    return 2;
  }
  // The program runs in the site's directory: its relative paths (".\") start there.
  fs::current_path(site);

  ConsoleMessages messages;
  Runtime rt(Platform{nullptr, &messages, nullptr, nullptr});
  installExpressions(rt);
  registerStorageFunctions(rt);
  tickets::registerTicketFunctions(rt);
  reports::registerReportFunctions(rt);
  try {
    ReadOnlySiteConfiguration config(rt, fs::path("."), "export");
    // The site's own file, so that the export refuses to write over it.
    rt.vars().setPublic("VARFILE", Value::text(configFileName(std::nullopt)));
    rt.vars().setPublic("CUSER", Value::text("ADMIN "));
    std::string dataDir = rt.vars().text("CDRV2");
    std::fprintf(stderr, tr("kelvo-admin export: table directory %s, data directory %s, export directory %s\n"),
                 toUtf8Lossy(rt.vars().text("CDRV1")).c_str(), toUtf8Lossy(dataDir).c_str(),
                 toUtf8Lossy(rt.vars().text("CEXPORT")).c_str());
    if (rt.vars().text("CEXPORT").empty()) {
      std::fprintf(stderr, tr("kelvo-admin export: the site exports nothing (key Export of section Path is empty)\n"));
      return 3;
    }
    if (!OPEN(rt, dataDir, "WData", "DTOS(DAYIN)+TMIN+TICKET1", false, "WData", "WData2", "WDATA")) return 1;
    WorkArea& wdata = workAreas(rt).current();
    if (static_cast<std::uint32_t>(recno) > wdata.reccount()) {
      std::fprintf(stderr, tr("kelvo-admin export: WData has %u records; there is no record %ld\n"), wdata.reccount(),
                   recno);
      return 1;
    }
    wdata.goTo(static_cast<std::uint32_t>(recno));
    if (wdata.deleted()) std::fprintf(stderr, tr("kelvo-admin export: record %ld is marked deleted\n"), recno);
    exchange::ExportResult r = exchange::exportWeighing(rt, wdata);
    if (r.outcome != exchange::ExportOutcome::Created) return 1;
    std::printf("%s\n", toUtf8Lossy(r.file).c_str());
    return 0;
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "kelvo-admin export: %s\n", toUtf8Lossy(errorMessage(e.description())).c_str());
    return 1;
  }
}

}  // namespace

const Command kExport{.name = "export",
                      .usage = N_("export DIR --recno N   run the export after a weigh-out for one weighing"),
                      .main = run,
                      .options = {{"--recno", "N"}},
                      .positional = {1, 1}};

}  // namespace kelvo::admin
