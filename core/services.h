// What the logic asks of the world but does not implement: message boxes, the error
// dialog, starting another program. The real ones live in ui/ (Qt) and tools/ (console);
// tests use the scripted ones of tests/support, which record what was asked and answer
// from a queue. Texts cross these interfaces as code-page-874 bytes; the implementations
// convert where they meet UTF-8.
#pragma once

#include <string>
#include <vector>

namespace kelvo {

class MessageService {
 public:
  virtual ~MessageService() = default;
  virtual void info(const std::string& text, const std::string& title) = 0;
  virtual void alert(const std::string& text, const std::string& title) = 0;
  virtual void stop(const std::string& text, const std::string& title) = 0;
  // A yes/no question whose default answer is No. True for Yes.
  virtual bool yesNo(const std::string& text, const std::string& title) = 0;
};

// The error dialog: the one-line description, the "Called from" lines, and the buttons the
// error allows. "See Error.log file" is the dialog's own business.
class ErrorDialog {
 public:
  enum class Choice { Quit, Retry, Default };
  virtual ~ErrorDialog() = default;
  virtual Choice show(const std::string& descriptionLine, const std::vector<std::string>& stackLines,
                      bool canRetry, bool canDefault, const std::string& logPath) = 0;
};

// Starts another program without waiting for it.
class ProgramLauncher {
 public:
  virtual ~ProgramLauncher() = default;
  // True when the program was started.
  virtual bool start(const std::string& program, const std::vector<std::string>& args) = 0;
};

}  // namespace kelvo
