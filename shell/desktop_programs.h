// Which Linux program stands for a program the system starts by name: "Calc" (the
// calculator), "notepad" (the text editor) and "Control date/time" (the date and time
// settings). A site chooses its own in section "Programs" of the configuration file;
// otherwise the first of the usual desktop programs found on the PATH is used.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/services.h"

namespace kelvo {

class Runtime;

// The command line for `name` (program first, then its arguments as configured), or
// nothing when no such program is installed.
std::optional<std::vector<std::string>> desktopProgram(Runtime& rt, const std::string& name);

// Looks `program` up on PATH (or checks it when it holds a slash).
std::optional<std::string> findOnPath(const std::string& program);

// A ProgramLauncher that resolves the system's names first and hands the real command line
// to `spawn` (the Qt program starts it detached).
class DesktopLauncher final : public ProgramLauncher {
 public:
  DesktopLauncher(Runtime& rt, ProgramLauncher& spawn) : rt_(rt), spawn_(spawn) {}
  bool start(const std::string& program, const std::vector<std::string>& args) override;

 private:
  Runtime& rt_;
  ProgramLauncher& spawn_;
};

}  // namespace kelvo
