// Test doubles of the platform services: they record what the logic asked and answer from
// a queue the test fills. A question asked with an empty queue fails the test.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/runtime.h"
#include "core/services.h"

namespace kelvo::test {

struct ShownMessage {
  std::string kind;  // "info", "alert", "stop", "yesno"
  std::string text;  // code-page-874 bytes, as the logic passed them
  std::string title;
};

class ScriptedMessages final : public MessageService {
 public:
  void info(const std::string& text, const std::string& title) override { shown.push_back({"info", text, title}); }
  void alert(const std::string& text, const std::string& title) override { shown.push_back({"alert", text, title}); }
  void stop(const std::string& text, const std::string& title) override { shown.push_back({"stop", text, title}); }
  bool yesNo(const std::string& text, const std::string& title) override;

  std::vector<ShownMessage> shown;
  std::deque<bool> answers;  // for yesNo
};

class ScriptedErrorDialog final : public ErrorDialog {
 public:
  Choice show(const std::string& descriptionLine, const std::vector<std::string>& stackLines, bool canRetry,
              bool canDefault, const std::string& logPath) override;

  struct Shown {
    std::string descriptionLine;
    std::vector<std::string> stackLines;
    bool canRetry;
    bool canDefault;
  };
  std::vector<Shown> shown;
  std::deque<Choice> answers;  // Quit when empty
};

class RecordingLauncher final : public ProgramLauncher {
 public:
  bool start(const std::string& program, const std::vector<std::string>& args) override {
    started.push_back({program, args});
    return succeed;
  }
  struct Started {
    std::string program;
    std::vector<std::string> args;
  };
  std::vector<Started> started;
  bool succeed = true;
};

// A workstation for tests: a manual clock at 16/12/2026 08:00:00, scripted services, and
// the basic error handler.
struct TestWorkstation {
  ManualClock clock{ManualClock::at(2026, 12, 16, 8, 0, 0)};
  ScriptedMessages messages;
  ScriptedErrorDialog errorDialog;
  RecordingLauncher launcher;
  Runtime rt{Platform{&clock, &messages, &errorDialog, &launcher}};
};

}  // namespace kelvo::test
