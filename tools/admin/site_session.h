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
#include "tools/admin/site_config_copy.h"

namespace kelvo::admin {

class SiteSession {
 public:
  // Nothing, after a message on standard error, when `dir` holds no site.
  static std::unique_ptr<SiteSession> open(const std::filesystem::path& dir, const char* command);
  ~SiteSession();
  Runtime& rt() { return rt_; }
  // A configured directory ("CDRV1"...) as a real path.
  std::filesystem::path directory(const char* variable);

 private:
  SiteSession(const std::filesystem::path& dir, const char* command);
  ConsoleMessages messages_;  // declared first: the Runtime uses it
  Runtime rt_;
  std::optional<ReadOnlySiteConfiguration> config_;
};

// "YYYY-MM-DD" as a date; nothing when it is not one.
std::optional<Date> parseIsoDate(const std::string& text);

// A command's arguments: the options that take a value, the flags, and the rest in order.
// Options may stand before or after the site directory.
struct SessionOptions {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;
  std::set<std::string> flags;
  bool has(const std::string& flag) const { return flags.count(flag) != 0; }
  // The date of a "--from"-like option, or nothing after a message naming it.
  std::optional<Date> date(const std::string& option, const char* command) const;
};
// Nothing, after a message on standard error, when an option is unknown or lacks its value.
std::optional<SessionOptions> parseOptions(const Args& args, const std::set<std::string>& valued,
                                    const std::set<std::string>& flags, const char* command);

// Whether standard error is a terminal (progress is shown there, and only there).
bool progressOnTerminal();

}  // namespace kelvo::admin
