// The command line of one kelvo-admin command: positional arguments (DIR, TABLE, ...) and
// options, which may stand before, between or after them ("check --help DIR", "dump DIR
// WData --order 2", "dump --order 2 DIR WData"). "--name=value" is "--name value". A lone
// "--" ends the options.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/admin/commands.h"

namespace kelvo::admin {

class Options {
 public:
  // `withValue` lists the options that take a value, `flags` those that do not.
  Options(const Args& args, std::initializer_list<const char*> withValue, std::initializer_list<const char*> flags);

  // The first thing wrong ("unknown option --x", "--order needs a value"), or empty.
  const std::string& error() const { return error_; }
  const std::vector<std::string>& positional() const { return positional_; }
  bool has(const std::string& flag) const { return flags_.count(flag) > 0; }
  std::optional<std::string> value(const std::string& option) const;
  // --help or -h was given.
  bool help() const { return help_; }

 private:
  std::vector<std::string> positional_;
  std::map<std::string, std::string> values_;
  std::set<std::string> flags_;
  std::string error_;
  bool help_ = false;
};

// The command line of a command that takes `positional` arguments: nothing after --help
// (usage on standard output, *exitCode 0) or a wrong command line (the fault and the usage
// on standard error, *exitCode 2).
std::optional<Options> commandLine(const Command& c, const Args& args, std::size_t positional,
                                   std::initializer_list<const char*> withValue,
                                   std::initializer_list<const char*> flags, int* exitCode);

// Prints "usage: kelvo-admin " + the command's usage line on standard error (standard
// output when asked for with --help) and returns 2 (0 for --help).
int usageOf(const Command& c, bool asked = false);

}  // namespace kelvo::admin
