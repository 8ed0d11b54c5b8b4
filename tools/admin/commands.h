// The commands of kelvo-admin. Each lives in its own file and is listed once in main.cpp.
// A command gets its arguments after the command name and returns the exit code; it prints
// results on standard output (UTF-8) and errors on standard error.
#pragma once

#include <string>
#include <vector>

namespace kelvo::admin {

using Args = std::vector<std::string>;

struct Command {
  const char* name;
  const char* usage;  // one line, after "kelvo-admin "
  int (*run)(const Args& args);
  // What `kelvo-admin COMMAND --help` shows after the usage line (options, input, rights), or
  // nothing more. --help anywhere on a command's line is answered by main, never by the
  // command: every command answers it alike, with exit code 0 and nothing touched.
  const char* help = nullptr;
};

}  // namespace kelvo::admin
