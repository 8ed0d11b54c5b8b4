// A scripted operator at the weighing window, without a display: one action per input line
// (two, single, edit, delete, save, cancel, close, first, last, next, prev, direction,
// search TEXT, pending, pick N | pick none, tare 1|2, weigh 1|2, print | print 2, field NAME VALUE,
// answer yes|no, show), one output line per event the operator would see or hear:
// "MSG title|text", "ASK title|text", "SOUND n", "TONE hz", "FOCUS NAME",
// "REFUSED action: why" (the message the window showed, the fields still missing, the right
// lacking, or why the button or field is closed now), and for show every published variable
// as NAME=value. Texts are UTF-8 on both sides. A save counts as done when the window
// played its "saved" sound; any other end of a save is refused.
//
// It is the window's view (lists and the code table look-ups are answered by the next
// "pick" line: the n-th row in the list's order, or none as Escape; the weight capture
// reads the configured port for real) and the workstation's message service. kelvo-admin
// weigh runs it for site rehearsals and acceptance tests; the tests drive the presenter
// through it.
#pragma once

#include <deque>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "codetables/code_browser.h"
#include "core/services.h"
#include "weighing/weighing_window.h"

namespace kelvo::weighing {

class ScriptSession final : public WeighingView, public MessageService, public CodeTableWindows {
 public:
  ScriptSession(std::istream& in, std::ostream& out);
  ~ScriptSession() override;

  // WeighingView
  void run(WeighingWindow& w) override;
  bool chooseFromList(const ListSpec& listSpec) override;
  void searchDialog(WeighingWindow& w, const ListSpec& listSpec) override;
  CaptureWindow& captureWindow() override;
  CodeTableWindows& codeTableWindows() override { return *this; }
  void sound(int number) override;
  void tone(int hertz) override;
  void focusKept(std::string_view variable) override;
  bool scaleOverrideAllowed() const override { return scaleOverride_; }

  // CodeTableWindows: a look-up's browser takes "pick N" (Enter on the n-th code) or
  // "pick none" (Escape); the editors and the user dialogs are not scripted and close at once.
  void runBrowser(CodeBrowser& browser) override;
  void runEditor(CodeEditor& editor) override;
  void runPasswordDialog(PasswordChange&) override {}
  void runRightsDialog(RightsEditor&) override {}

  // MessageService
  void info(const std::string& text, const std::string& title) override { message(text, title); }
  void alert(const std::string& text, const std::string& title) override { message(text, title); }
  void stop(const std::string& text, const std::string& title) override { message(text, title); }
  bool yesNo(const std::string& text, const std::string& title) override;

  // Runs one action line against `w`; false when it was refused.
  bool act(WeighingWindow& w, const std::string& line);
  // Prints every published variable.
  void show(Runtime& rt);
  // Whether the last "save" of the script was refused; false when there was none.
  bool lastSaveRefused() const { return lastSaveRefused_; }
  // Whether a "weigh" of the script ended on a weight the scale's checks refused.
  bool weightRefused() const { return weightRefused_; }
  // Lets a user with right 14 take a weight the scale's checks refuse, when the script
  // answers the question with yes (kelvo-admin weigh --override-scale-checks).
  void allowScaleOverride(bool allow) { scaleOverride_ = allow; }
  // Queues the answer to the next question, as an "answer" line does.
  void queueAnswer(bool yes) { answers_.push_back(yes); }

 private:
  void message(const std::string& text, const std::string& title);
  bool nextLine(std::string& line);
  // The next "pick" line (answers before it are queued): the row number, 0 for none, -1 at the end.
  long nextPick();

  std::istream& in_;
  std::ostream& out_;
  // Why an action was refused, for its REFUSED line.
  std::string refusal(WeighingWindow& w, const std::string& verb, const std::string& rest) const;

  std::deque<bool> answers_;
  std::string lastMessage_;  // the last message box of the current action (code page 874)
  std::string lastQuestion_;  // the last yes/no question of the current action
  bool savedSound_ = false;  // the current action played the "saved" sound
  bool lastSaveRefused_ = false;
  bool weightRefused_ = false;
  bool captureRefused_ = false;  // the current action's capture ended on a refused weight
  bool scaleOverride_ = false;
  WeighingWindow* window_ = nullptr;
  class Capture;
  std::unique_ptr<Capture> capture_;
};

}  // namespace kelvo::weighing
