// Reads passwords for kelvo-admin's commands: from the terminal without echo, or, when
// standard input is not a terminal (a script), one line from it. Never from the command
// line, where other users of the machine could read it.
#pragma once

#include <optional>
#include <string>

namespace kelvo::admin {

// The password, or nothing after a message on standard error (mismatch, empty, too long,
// end of input).
std::optional<std::string> readNewPassword(const std::string& forWhom);

// A password to log in with: `prompt` on standard error and the line typed without echo
// on a terminal; one line of standard input otherwise. Nothing at the end of input.
std::optional<std::string> readPassword(const std::string& prompt = "Password: ");

}  // namespace kelvo::admin
