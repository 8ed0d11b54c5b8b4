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
};

}  // namespace kelvo::admin
