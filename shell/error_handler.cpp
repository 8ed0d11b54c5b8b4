#include "shell/error_handler.h"

#include "core/runtime.h"
#include "core/env.h"
#include "core/text.h"
#include "shell/error_report.h"

namespace kelvo {

StandardErrorHandler::StandardErrorHandler(Runtime& rt, std::filesystem::path logPath, Terminate terminate)
    : rt_(rt), logPath_(std::move(logPath)), terminate_(std::move(terminate)) {}

void StandardErrorHandler::end(int code) {
  if (terminate_) terminate_(code);
  // A terminate function that returns, and the default: unwind to main().
  throw ProgramExit(code, "ended by the error handler");
}

namespace {
// Clears the re-entry mark however the handler leaves.
struct ActiveMark {
  explicit ActiveMark(bool& flag) : flag_(flag) { flag_ = true; }
  ~ActiveMark() { flag_ = false; }
  bool& flag_;
};

// The line the stop box names when building the error report fails itself. A fixed number:
// the text of the box stays the same however this file changes.
constexpr int kReportBuildLine = 43;

std::string rightAlign3(int n) {
  std::string s = std::to_string(n);
  return s.size() < 3 ? std::string(3 - s.size(), ' ') + s : s;
}
}  // namespace

ErrorAnswer StandardErrorHandler::handle(const ErrorDescription& d) {
  if (auto q = quietAnswer(rt_, d)) return *q;
  if (active_) end(1);
  ActiveMark mark(active_);

  std::string report;
  try {
    report = buildErrorReport(rt_, d);
  } catch (const RuntimeError& e) {
    rt_.messages().stop(errorMessage(e.description()) + " from Errorsys, line:" + rightAlign3(kReportBuildLine), "Stop");
    end(1);
  } catch (const std::exception& e) {
    ErrorDescription second{.subsystem = "BASE", .description = e.what()};
    rt_.messages().stop(errorMessage(second) + " from Errorsys, line:" + rightAlign3(kReportBuildLine), "Stop");
    end(1);
  }

  try {
    writeFileAtomically(logPath_.string(), report + '\x1A');
  } catch (const std::exception&) {
    // The dialog is shown all the same.
  }

  ErrorDialog::Choice choice =
      rt_.errorDialog().show("   Error description: " + errorMessage(d), stackLines(rt_), d.canRetry, d.canDefault,
                             logPath_.string());
  switch (choice) {
    case ErrorDialog::Choice::Default:
      if (d.canDefault) return ErrorAnswer::byDefault();
      break;
    case ErrorDialog::Choice::Retry:
      if (d.canRetry && rt_.eventLoopRunning()) return ErrorAnswer::retry();
      break;
    case ErrorDialog::Choice::Quit: break;
  }
  end(1);
}

void installStandardErrorHandler(Runtime& rt, std::filesystem::path logPath,
                                 StandardErrorHandler::Terminate terminate) {
  rt.installErrorHandler(std::make_unique<StandardErrorHandler>(rt, std::move(logPath), std::move(terminate)));
}

}  // namespace kelvo
