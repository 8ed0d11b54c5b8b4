// kelvo-admin audit DIR --from YYYY-MM-DD --to YYYY-MM-DD --csv FILE: the audit trail
// entries of a period written as the copy button of the audit list writes them
// (comma-separated, code page 874, CR LF, a closing 0x1A). The file is written under a
// temporary name and renamed when complete. Exit code 3 when the period holds no entry
// (the file is written all the same, as the program writes it).
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "core/cp874.h"
#include "core/error.h"
#include "core/runtime.h"
#include "shell/audit_export.h"
#include "shell/configuration.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"
#include "tools/admin/commands.h"
#include "tools/admin/console_messages.h"
#include "tools/admin/site_config_copy.h"

namespace kelvo::admin {

extern const Command kAudit;

namespace {

namespace fs = std::filesystem;

int usage() {
  std::fprintf(stderr, "usage: kelvo-admin %s\n", kAudit.usage);
  return 2;
}

std::optional<Date> isoDate(const std::string& s) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  if (s.size() != 10 || std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return std::nullopt;
  return Date::fromYmd(y, m, d);
}

int run(const Args& args) {
  if (args.size() != 7) return usage();
  fs::path site = args[0];
  std::optional<Date> from, to;
  std::optional<fs::path> out;
  for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
    const std::string& opt = args[i];
    const std::string& val = args[i + 1];
    if (opt == "--from") {
      if (!(from = isoDate(val))) return std::fprintf(stderr, "kelvo-admin audit: --from takes a date YYYY-MM-DD\n"), 2;
    } else if (opt == "--to") {
      if (!(to = isoDate(val))) return std::fprintf(stderr, "kelvo-admin audit: --to takes a date YYYY-MM-DD\n"), 2;
    } else if (opt == "--csv") {
      out = fs::absolute(val);
    } else {
      return usage();
    }
  }
  if (!from || !to || !out) return usage();
  std::error_code ec;
  if (!fs::is_directory(site, ec)) {
    std::fprintf(stderr, "kelvo-admin audit: %s is not a directory\n", site.c_str());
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
    std::fprintf(stderr, "kelvo-admin audit: table directory %s, data directory %s\n",
                 toUtf8Lossy(rt.vars().text("CDRV1")).c_str(), toUtf8Lossy(dataDir).c_str());
    if (!OPEN(rt, dataDir, "Audit", "DTOS(DATE)+TIME", false, tis("บันทึกการแก้ไข"), "Audit")) return 1;
    std::size_t n = writeAuditCsv(workAreas(rt).current(), *from, *to, *out);
    workAreas(rt).closeAll();
    std::printf("%zu entries written to %s\n", n, out->c_str());
    return n == 0 ? 3 : 0;
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "kelvo-admin audit: %s\n", toUtf8Lossy(errorMessage(e.description())).c_str());
    return 1;
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "kelvo-admin audit: %s cannot be written: %s\n", out->c_str(), e.what());
    return 1;
  }
}

}  // namespace

const Command kAudit{"audit",
                     "audit DIR --from YYYY-MM-DD --to YYYY-MM-DD --csv FILE   the audit trail of a period as a "
                     "comma-separated file",
                     run};

}  // namespace kelvo::admin
