// Why the device of a serial port cannot be read, asked before a weight capture, whose own
// failure says only that the port did not open: the file system's or the driver's reason
// ("No such file or directory", "Permission denied (the account needs ... dialout)", not a
// serial device), or nothing when it opens as a terminal line.
#pragma once

#include <optional>
#include <string>

namespace kelvo::admin {

std::optional<std::string> deviceProblem(const std::string& device);

}  // namespace kelvo::admin
