// The workstation's handler of run-time errors. Division by zero and a table held by
// another workstation get their quiet answers; every other error is written to the error
// log (only the latest report is kept) and shown in the error dialog, whose Quit ends the
// program with exit code 1, Retry tries the operation again (only once the main window
// runs; during start-up it ends the program) and Default lets it go on with its default.
// An error inside the handler itself ends the program at once.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "core/error.h"

namespace kelvo {

class Runtime;

class StandardErrorHandler final : public ErrorHandler {
 public:
  // How the program ends. The default throws ProgramExit, which main() turns into the exit
  // code after every destructor ran; the Qt program ends through the application object.
  using Terminate = std::function<void(int code)>;

  StandardErrorHandler(Runtime& rt, std::filesystem::path logPath = "Error.log", Terminate terminate = {});

  ErrorAnswer handle(const ErrorDescription& d) override;

  const std::filesystem::path& logPath() const { return logPath_; }

 private:
  [[noreturn]] void end(int code);

  Runtime& rt_;
  std::filesystem::path logPath_;
  Terminate terminate_;
  bool active_ = false;  // the dialog or the report is under way further up the call chain
};

// Installs the standard handler on the workstation (the first thing start-up does).
void installStandardErrorHandler(Runtime& rt, std::filesystem::path logPath = "Error.log",
                                 StandardErrorHandler::Terminate terminate = {});

}  // namespace kelvo
