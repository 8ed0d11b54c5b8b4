// The program's command line: "kelvo [DIR | FILE]", "kelvo --help", "kelvo --version".
// A directory means its KELVO.INI; a named configuration that does not exist or cannot be
// read is an error, never a new file of defaults in the wrong place. Without an argument
// the program runs on KELVO.INI of the working directory and makes it at the first start.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo {

// What is wrong with the configuration a command-line argument names (relative names from
// `base`), as one line for the terminal; nothing when the program can start on it.
std::optional<std::string> namedConfigurationProblem(const std::filesystem::path& base, std::string_view argument);

// Answers --help and --version (exit code 0) and refuses a wrong command line or a named
// configuration that cannot be used (1 or 2, the reason on standard error). -1 when the
// program is to start.
int checkProgramArguments(int argc, char** argv);

}  // namespace kelvo
