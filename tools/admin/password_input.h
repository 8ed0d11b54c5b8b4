// Reads a new password for a site set-up command: from the terminal without echo, typed
// twice; or, when standard input is not a terminal (a script), one line from it. Never
// from the command line, where other users of the machine could read it.
#pragma once

#include <optional>
#include <string>

namespace kelvo::admin {

// The password, or nothing after a message on standard error (mismatch, empty, too long,
// end of input).
std::optional<std::string> readNewPassword(const std::string& forWhom);

}  // namespace kelvo::admin
