// kelvo-admin audit DIR --from YYYY-MM-DD --to YYYY-MM-DD --csv FILE [--format legacy]: the
// audit trail entries of a period as a spreadsheet file: UTF-8, a header row naming the
// fields, then one row per entry, CR LF, as every CSV of kelvo-admin. --format legacy
// writes what the copy button of the audit list writes instead (no header, code page 874,
// a closing 0x1A), for programs that read that file. The file is written under a temporary
// name and renamed when complete. Exit code 3 when the period holds no entry (the file is
// written all the same: its header, or the legacy file's 0x1A).
//
// kelvo-admin audit DIR --purge --user LOGIN --from YYYY-MM-DD --to YYYY-MM-DD --yes: the deletion by
// period of the audit list: says how many entries of the period go, and with --yes removes
// them for good holding the audit table exclusively (another workstation holding it: exit 1,
// the table named, nothing removed). Without --yes nothing changes (exit 2). LOGIN logs in
// with rights 3 and 4, as the audit list's delete button asks; its password is the first
// line of standard input.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "core/cp874.h"
#include "core/error.h"
#include "core/runtime.h"
#include "core/text.h"
#include "shell/audit_export.h"
#include "shell/audit_list.h"
#include "shell/configuration.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"
#include "tools/admin/admin_login.h"
#include "tools/admin/commands.h"
#include "tools/admin/console_messages.h"
#include "tools/admin/site_config_copy.h"
#include "tools/admin/site_dirs.h"
#include "tools/admin/site_session.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

extern const Command kAudit;

namespace {

namespace fs = std::filesystem;

int usage() {
  std::fprintf(stderr, tr("usage: kelvo-admin %s\n"), tr(kAudit.usage));
  return 2;
}

// The deletion by period.
int purge(const Options& o) {
  if (o.value("--csv") || o.value("--format")) return usage();
  auto from = o.date("--from", "audit"), to = o.date("--to", "audit");
  if (!from || !to) return 2;
  auto site = SiteSession::open(o.positional()[0], "audit");
  if (!site) return 1;
  Runtime& rt = site->rt();
  WorkAreas& w = workAreas(rt);
  const std::string dataDir = rt.vars().text("CDRV2");
  const fs::path table = rt.paths().resolve(dataDir + "Audit.DBF");
  if (int login = site->logIn(o, CommandRights{{3, 4}}); login != 0) return login;
  try {
    if (!OPEN(rt, dataDir, "Audit", "DTOS(DATE)+TIME", false, tis("บันทึกการแก้ไข"), "Audit")) return 1;
    std::uint32_t n = countAuditPeriod(w.current(), *from, *to);
    w.closeAll();
    std::fprintf(stderr, trn("kelvo-admin audit: %u entry of the period go\n", "kelvo-admin audit: %u entries of the period go\n", n), n);
    if (!o.has("--yes")) {
      std::fprintf(stderr, tr("kelvo-admin audit: nothing removed; --yes removes them\n"));
      return 2;
    }
    std::optional<std::string> problem = accessProblem(table, Access::Replace);
    if (problem || !NET_USE(rt, dataDir + "Audit", true, 5, "Audit")) {
      std::fprintf(stderr, tr("kelvo-admin audit: %s: %s; nothing removed\n"), table.c_str(),
                   problem ? problem->c_str() : whyNotOpened(table, Access::Replace).c_str());
      return 1;
    }
    WorkArea& a = w.current();
    fs::path ntx = rt.paths().resolve(dataDir + "Audit.NTX");
    std::error_code ec;
    if (!fs::exists(ntx, ec)) a.buildIndex(ntx, "DTOS(DATE)+TIME");
    a.attachIndex(ntx);
    a.setOrder(1);
    std::uint32_t removed = purgeAuditPeriod(a, *from, *to);
    w.closeAll();
    std::fprintf(stderr, "%s\n", toUtf8Lossy(tis("ทำการลบบันทึกข้อมูลการแก้ไขแล้ว !")).c_str());
    std::printf(tr("removed: %u\n"), removed);
    auditAdminAction(rt, "audit", from->dtos() + "-" + to->dtos(), "removed " + std::to_string(removed));
    return 0;
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "kelvo-admin audit: %s\n", toUtf8Lossy(errorMessage(e.description())).c_str());
    return 1;
  }
}

int run(const Options& o) {
  if (o.has("--purge")) return purge(o);
  if (o.has("--yes") || o.value("--user")) return usage();
  fs::path site = o.positional()[0];
  std::optional<Date> from, to;
  std::optional<fs::path> out;
  bool legacy = false;
  if (auto format = o.value("--format")) {
    if (*format != "legacy" && *format != "csv")
      return std::fprintf(stderr, tr("kelvo-admin audit: --format is csv (UTF-8, the default) or legacy\n")), 2;
    legacy = *format == "legacy";
  }
  if (auto text = o.value("--from"); text && !(from = parseIsoDate(*text)))
    return std::fprintf(stderr, tr("kelvo-admin audit: --from takes a date YYYY-MM-DD\n")), 2;
  if (auto text = o.value("--to"); text && !(to = parseIsoDate(*text)))
    return std::fprintf(stderr, tr("kelvo-admin audit: --to takes a date YYYY-MM-DD\n")), 2;
  if (auto csv = o.value("--csv")) out = fs::absolute(*csv);
  if (!from || !to || !out) return usage();
  std::error_code ec;
  if (!fs::is_directory(site, ec)) {
    std::fprintf(stderr, tr("kelvo-admin audit: %s is not a directory\n"), site.c_str());
    return 2;
  }
  fs::current_path(site);

  ConsoleMessages messages;
  Runtime rt(Platform{nullptr, &messages, nullptr, nullptr});
  installExpressions(rt);
  registerStorageFunctions(rt);
  try {
    ReadOnlySiteConfiguration config(rt, fs::path("."), "audit");
    std::string dataDir = rt.vars().text("CDRV2");
    std::fprintf(stderr, tr("kelvo-admin audit: table directory %s, data directory %s\n"),
                 toUtf8Lossy(rt.vars().text("CDRV1")).c_str(), toUtf8Lossy(dataDir).c_str());
    if (!OPEN(rt, dataDir, "Audit", "DTOS(DATE)+TIME", false, tis("บันทึกการแก้ไข"), "Audit")) return 1;
    std::size_t n = 0;
    WorkArea& audit = workAreas(rt).current();
    if (legacy) {
      n = writeAuditCsv(audit, *from, *to, *out);
    } else {
      // The same rows, in UTF-8 under a header: the legacy bytes are code page 874 with
      // quotes around texts, which converting keeps intact.
      std::string header;
      for (const DbfField& f : audit.table().fields()) header += (header.empty() ? "" : ",") + f.name;
      std::string bytes = auditCsv(audit, *from, *to, &n);
      if (!bytes.empty() && bytes.back() == '\x1a') bytes.pop_back();
      writeFileAtomically(out->string(), header + "\r\n" + toUtf8Lossy(bytes));
    }
    workAreas(rt).closeAll();
    std::printf(tr("%zu entries written to %s\n"), n, out->c_str());
    return n == 0 ? 3 : 0;
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "kelvo-admin audit: %s\n", toUtf8Lossy(errorMessage(e.description())).c_str());
    return 1;
  } catch (const std::system_error& e) {
    std::fprintf(stderr, tr("kelvo-admin audit: %s cannot be written: %s\n"), out->c_str(), e.what());
    return 1;
  }
}

}  // namespace

const Command kAudit{.name = "audit",
                     .usage = N_("audit DIR --from YYYY-MM-DD --to YYYY-MM-DD --csv FILE [--format legacy]   the audit trail of "
                        "a period as a UTF-8 CSV file (legacy: the audit list's code-page-874 copy); with --purge --yes "
                        "instead of --csv and --user LOGIN (rights 3 and 4, its password on standard input), removes those entries"),
                     .main = run,
                     .options = {{"--from", "YYYY-MM-DD"},
                                 {"--to", "YYYY-MM-DD"},
                                 {"--csv", "FILE"},
                                 {"--format", "legacy"},
                                 {"--purge"},
                                 {"--yes"},
                                 {"--user", "LOGIN"}},
                     .positional = {1, 1}};

}  // namespace kelvo::admin
