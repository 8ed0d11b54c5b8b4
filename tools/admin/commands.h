// The commands of kelvo-admin. Each lives in its own file and is listed once in main.cpp.
// A command gets its arguments after the command name and returns the exit code; it prints
// results on standard output (UTF-8) and errors on standard error.
//
// A command declares its options once, in its table: main() parses the line by that table
// (tools/admin/options.h), answers a wrong line with the fault and the usage (exit code 2),
// and lists the table under "options:" in --help, so the parser, the help and the bash
// completion (which reads --help) cannot drift apart.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kelvo::admin {

using Args = std::vector<std::string>;
class Options;

// One entry of a command's option table: the option and, for one that takes a value, the
// value's name as the help shows it ({"--user", "LOGIN"}); a flag has none ({"--yes"}).
struct OptionSpec {
  const char* name;
  const char* value = nullptr;
};

// How many positional arguments (DIR, TABLE, ...) a command takes.
struct Positional {
  std::size_t least = 0;
  std::size_t most = 0;
};

struct Command {
  const char* name;
  const char* usage;  // one line, after "kelvo-admin "
  // A command that reads its own line gets it whole. Every other command leaves this empty
  // and gives `main`, `options` and `positional`.
  int (*run)(const Args& args);
  // What `kelvo-admin COMMAND --help` shows after the usage line (options, input, rights), or
  // nothing more. --help anywhere on a command's line is answered by main, never by the
  // command: every command answers it alike, with exit code 0 and nothing touched.
  const char* help = nullptr;
  // The command over the line main() parsed by `options`, with `positional` arguments.
  int (*main)(const Options& line) = nullptr;
  std::vector<OptionSpec> options = {};
  Positional positional = {};
};

}  // namespace kelvo::admin
