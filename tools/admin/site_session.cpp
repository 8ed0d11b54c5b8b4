#include "tools/admin/site_session.h"

#include "tools/admin/site_dirs.h"
#include "tools/admin/translation.h"

#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "core/cp874.h"
#include "reports/report_functions.h"
#include "shell/configuration.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/work_areas.h"
#include "tickets/ticket_functions.h"

namespace kelvo::admin {

namespace fs = std::filesystem;

std::unique_ptr<SiteSession> SiteSession::open(const fs::path& dir, const char* command) {
  if (!siteExists(dir)) {
    noSite(command, dir);
    return nullptr;
  }
  return std::unique_ptr<SiteSession>(new SiteSession(dir, command));
}

SiteSession::SiteSession(const fs::path& dir, const char* command) : rt_(Platform{nullptr, &messages_}) {
  installExpressions(rt_);
  registerStorageFunctions(rt_);
  tickets::registerTicketFunctions(rt_);
  reports::registerReportFunctions(rt_);
  config_.emplace(rt_, dir, command);
  // The program runs in the site's directory: its relative paths (".\") start there.
  fs::path site = fs::absolute(dir);
  fs::current_path(site);
  rt_.paths().setBase(site);
  rt_.vars().setPublic("VARFILE", Value::text(toCp874((site / "KELVO.INI").string())));
  std::fprintf(stderr, tr("kelvo-admin %s: table directory %s, data directory %s, backup directory %s\n"), command,
               directory("CDRV1").c_str(), directory("CDRV2").c_str(), directory("CDRV3").c_str());
}

SiteSession::~SiteSession() {
  try {
    workAreas(rt_).closeAll();
  } catch (...) {
  }
}

fs::path SiteSession::directory(const char* variable) {
  return rt_.paths().resolve(rt_.vars().text(variable)).lexically_normal();
}

std::optional<Date> parseIsoDate(const std::string& text) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return std::nullopt;
  return Date::fromYmd(y, m, d);
}

std::optional<SessionOptions> parseOptions(const Args& args, const std::set<std::string>& valued,
                                    const std::set<std::string>& flags, const char* command) {
  SessionOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (valued.count(a)) {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, tr("kelvo-admin %s: %s needs a value\n"), command, a.c_str());
        return std::nullopt;
      }
      o.values[a] = args[++i];
    } else if (flags.count(a)) {
      o.flags.insert(a);
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, tr("kelvo-admin %s: unknown option %s\n"), command, a.c_str());
      return std::nullopt;
    } else {
      o.positional.push_back(a);
    }
  }
  return o;
}

std::optional<Date> SessionOptions::date(const std::string& option, const char* command) const {
  auto it = values.find(option);
  if (it == values.end()) {
    std::fprintf(stderr, tr("kelvo-admin %s: %s YYYY-MM-DD is needed\n"), command, option.c_str());
    return std::nullopt;
  }
  std::optional<Date> d = parseIsoDate(it->second);
  if (!d) std::fprintf(stderr, tr("kelvo-admin %s: %s takes a date YYYY-MM-DD, not %s\n"), command, option.c_str(),
                       it->second.c_str());
  return d;
}

bool progressOnTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace kelvo::admin
