/*
 * Opens a site as a full workstation for commands that work on its tables. SiteSession::open
 * checks for KELVO.INI first. The constructor then registers the expression language along with
 * the storage, ticket and report functions, loads the configuration through
 * ReadOnlySiteConfiguration, and moves the process into the site directory. The directory the
 * command started in is remembered, so a --token-file name is taken from where the user typed it.
 * The file also holds option parsing for the older commands and the terminal check that gates
 * progress output.
 */
#include "tools/admin/site_session.h"

#include "tools/admin/site_dirs.h"
#include "tools/admin/admin_login.h"
#include "tools/admin/job_tokens.h"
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
  // The constructor is private, so std::make_unique cannot reach it; the object is built with new
  // inside the member.
  return std::unique_ptr<SiteSession>(new SiteSession(dir, command));
}

SiteSession::SiteSession(const fs::path& dir, const char* command)
    : command_(command), started_(fs::current_path()), site_(fs::absolute(dir)), rt_(Platform{nullptr, &messages_}) {
  installExpressions(rt_);
  registerStorageFunctions(rt_);
  tickets::registerTicketFunctions(rt_);
  reports::registerReportFunctions(rt_);
  // Loaded while a relative `dir` still means what the user typed, so this must come before
  // current_path changes.
  config_.emplace(rt_, dir, command);
  // The program runs in the site's directory: its relative paths (".\") start there.
  fs::path site = fs::absolute(dir);
  // Changes the working directory of the whole process, not just this session.
  fs::current_path(site);
  rt_.paths().setBase(site);
  rt_.vars().setPublic("VARFILE", Value::text(toCp874((site / "KELVO.INI").string())));
  // directory() reads the CDRV variables, so this line relies on config_ having been loaded first.
  std::fprintf(stderr, tr("kelvo-admin %s: table directory %s, data directory %s, backup directory %s\n"), command,
               directory("CDRV1").c_str(), directory("CDRV2").c_str(), directory("CDRV3").c_str());
}

SiteSession::~SiteSession() {
  // Failures while closing are swallowed, because a destructor must not throw.
  try {
    workAreas(rt_).closeAll();
  } catch (...) {
  }
}

fs::path SiteSession::directory(const char* variable) {
  // The variable's text is resolved against the site base and the drive map, then normalized.
  return rt_.paths().resolve(rt_.vars().text(variable)).lexically_normal();
}

int SiteSession::logIn(const Options& line, const CommandRights& needed) {
  std::optional<std::string> tokenFile = line.value("--token-file");
  // Either token option selects a token log-in; otherwise --user is used. logInChoiceFault is what
  // guarantees exactly one way was given.
  if (line.has("--token") || tokenFile) {
    // An absolute --token-file replaces started_ when joined, so only relative names change.
    if (tokenFile) tokenFile = (started_ / *tokenFile).lexically_normal().string();
    return logInWithToken(rt_, command_, site_, tokenFile, needed.rights);
  }
  return logInForCommand(rt_, command_, line.value("--user"), needed);
}

std::optional<std::string> logInChoiceFault(const Options& line) {
  // Zero ways, or two or more, both give the same fault.
  const int ways = (line.value("--user") ? 1 : 0) + (line.has("--token") ? 1 : 0) + (line.value("--token-file") ? 1 : 0);
  if (ways == 1) return std::nullopt;
  return std::string(tr("give one of --user, --token and --token-file"));
}

std::optional<SessionOptions> parseOptions(const Args& args, const std::set<std::string>& valued,
                                           const std::set<std::string>& flags, const char* command) {
  std::vector<OptionSpec> table;
  for (const std::string& v : valued) table.push_back({v.c_str(), "VALUE"});
  for (const std::string& f : flags) table.push_back({f.c_str()});
  Options line(args, table);
  if (!line.error().empty()) {
    std::fprintf(stderr, "kelvo-admin %s: %s\n", command, line.error().c_str());
    return std::nullopt;
  }
  return SessionOptions{line.positional(), line.values(), line.flags()};
}

std::optional<Date> SessionOptions::date(const std::string& option, const char* command) const {
  auto it = values.find(option);
  Args args;
  // A one-option Options is built from just this option and its value, so its date parsing and its
  // message are reused.
  if (it != values.end()) args = {option, it->second};
  return Options(args, {option.c_str()}, {}).date(option, command);
}

// isatty returns 1 only when standard error is a terminal.
bool progressOnTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace kelvo::admin
