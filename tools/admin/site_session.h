// A workstation of the site in DIR for a command that works on its tables as the program
// does: the site's configuration loaded from a private copy (the site's file is never
// rewritten), relative configured directories taken from the site directory, messages on
// standard error, the expression language and the system's functions registered. Opening
// one says on standard error which table, data and backup directories the command uses.
#pragma once

#include <filesystem>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "core/date.h"
#include "core/runtime.h"
#include "tools/admin/commands.h"
#include "tools/admin/console_messages.h"
#include "tools/admin/options.h"
#include "tools/admin/site_config_copy.h"

namespace kelvo::admin {

class Options;
struct CommandRights;

class SiteSession {
 public:
  // Nothing, after a message on standard error, when `dir` holds no site.
  static std::unique_ptr<SiteSession> open(const std::filesystem::path& dir, const char* command);
  ~SiteSession();
  Runtime& rt() { return rt_; }
  // A configured directory ("CDRV1"...) as a real path.
  std::filesystem::path directory(const char* variable);

  // The log-in of an administrative command: the user named by --user, whose password is
  // the first line of standard input, or, where the command's table offers them, a job
  // token (--token from standard input, --token-file from a file); then the rights
  // `needed`. 0 when logged in, else the exit code after a message on standard error
  // (tools/admin/admin_login.h, tools/admin/job_tokens.h). A job token's file name is
  // taken from where the command was started.
  int logIn(const Options& line, const CommandRights& needed);

 private:
  SiteSession(const std::filesystem::path& dir, const char* command);
  const char* command_;
  std::filesystem::path started_;  // the working directory the command was started in
  std::filesystem::path site_;
  ConsoleMessages messages_;  // declared before the Runtime, which uses it
  Runtime rt_;
  std::optional<ReadOnlySiteConfiguration> config_;
};

// Whether the command line names one way to log in: --user, --token or --token-file, one of
// them. Nothing when it does; otherwise the fault, for the usage message.
std::optional<std::string> logInChoiceFault(const Options& line);

// The command line as the commands of the older form (publish, hq) read it, parsed by
// Options: nothing, after a message on standard error, when an option is unknown or lacks
// its value.
struct SessionOptions {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;
  std::set<std::string> flags;
  bool has(const std::string& flag) const { return flags.count(flag) != 0; }
  // The date of a "--from"-like option, or nothing after a message naming it.
  std::optional<Date> date(const std::string& option, const char* command) const;
};
std::optional<SessionOptions> parseOptions(const Args& args, const std::set<std::string>& valued,
                                           const std::set<std::string>& flags, const char* command);

// Whether standard error is a terminal (progress is shown there, and only there).
bool progressOnTerminal();

}  // namespace kelvo::admin
