// The one command-line parser of kelvo-admin: positional arguments (DIR, TABLE, ...) and
// options, which may stand before, between or after them ("check --help DIR", "dump DIR
// WData --order 2", "dump --order 2 DIR WData"). "--name=value" is "--name value". A lone
// "--" ends the options. Which options there are comes from the command's table
// (`Command::options`); main() parses every command's line with it.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/date.h"
#include "tools/admin/commands.h"

namespace kelvo::admin {

class Options {
 public:
  // By an option table.
  Options(const Args& args, const std::vector<OptionSpec>& table);
  // `withValue` lists the options that take a value, `flags` those that do not.
  Options(const Args& args, std::initializer_list<const char*> withValue, std::initializer_list<const char*> flags);

  // The first thing wrong ("unknown option --x", "--order needs a value"), or empty.
  const std::string& error() const { return error_; }
  const std::vector<std::string>& positional() const { return positional_; }
  bool has(const std::string& flag) const { return flags_.count(flag) > 0; }
  std::optional<std::string> value(const std::string& option) const;
  // The date of a "--from"-like option: nothing after a message naming the command and the
  // option when it is missing or not YYYY-MM-DD.
  std::optional<Date> date(const std::string& option, const char* command) const;
  // --help or -h was given.
  bool help() const { return help_; }

  // Every option given with its value, and every flag (for the few commands that pass them on).
  const std::map<std::string, std::string>& values() const { return values_; }
  const std::set<std::string>& flags() const { return flags_; }

 private:
  void parse(const Args& args, const std::set<std::string>& withValue, const std::set<std::string>& flags);

  std::vector<std::string> positional_;
  std::map<std::string, std::string> values_;
  std::set<std::string> flags_;
  std::string error_;
  bool help_ = false;
};

// "YYYY-MM-DD" as a date; nothing when it is not one.
std::optional<Date> parseIsoDate(const std::string& text);

// The command line of a command that takes `positional` arguments: nothing after --help
// (usage on standard output, *exitCode 0) or a wrong command line (the fault and the usage
// on standard error, *exitCode 2).
std::optional<Options> commandLine(const Command& c, const Args& args, std::size_t positional,
                                   std::initializer_list<const char*> withValue,
                                   std::initializer_list<const char*> flags, int* exitCode);

// Parses `args` by the command's table and runs it; a wrong line (an unknown option, a value
// missing, too few or too many positional arguments) gets the fault and the usage on
// standard error and exit code 2.
int runCommand(const Command& c, const Args& args);

// Prints "usage: kelvo-admin " + the command's usage line on standard error (standard
// output when asked for with --help) and returns 2 (0 for --help).
int usageOf(const Command& c, bool asked = false);

// The "options:" line of --help, from the command's table ("options: --user LOGIN, --yes"),
// or nothing for a command without options.
std::string optionsLine(const Command& c);

}  // namespace kelvo::admin
