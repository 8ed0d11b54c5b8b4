/*
 * Drives a weighing window from a line-based text script and writes its answers as protocol lines.
 * Lines come from the input stream; act splits each into a verb and its rest, then presses a
 * button, types into a field or queues an answer. It writes MSG, ASK, SOUND, TONE, FOCUS, REFUSED
 * and NAME=value lines to the output stream. Messages, questions and the saved sound are recorded
 * per action and then used to decide whether an action counts as refused and why. Lists and
 * browsers read their "pick" lines from the same input, and window_ must be set, as act and run
 * do, before the capture or a list uses it.
 */
#include "weighing/script_session.h"

#include <chrono>
#include <sstream>

#include "codetables/code_editor.h"
#include "core/cp874.h"
#include "core/runtime.h"
#include "core/text.h"
#include "shell/users.h"
#include "storage/work_areas.h"
#include "weighing/form_variables.h"

namespace kelvo::weighing {

namespace {

// Turns code-page-874 text into UTF-8 for the output; lossy, so characters that cannot be
// converted never make a write fail.
std::string utf8(std::string_view cp874) { return toUtf8Lossy(cp874); }

// The sound the window plays when a weighing has been saved.
constexpr int kSavedSound = 10;

// The codes a save needs before anything else is checked.
constexpr const char* kRequiredCodes[] = {"CSAY02", "CSAY04", "CSAY06", "CSAY07"};

// "right 12 (การแก้ไขข้อมูลการชั่ง)"
std::string rightNamed(int n) {
  // Right numbers start at 1 while rightLabels() starts at 0; for example, rightNamed(12) reads
  // element 11.
  return "right " + std::to_string(n) + " (" + utf8(rightLabels()[static_cast<std::size_t>(n - 1)]) + ")";
}

// The capture's reading timer: it only notes whether the presenter wants the next reading.
struct LoopTimer final : CaptureTimer {
  // Only records that the presenter wants readings and how often; Capture::run does the waiting
  // and stops looping once stop() clears running.
  void start(std::chrono::milliseconds d) override {
    running = true;
    interval = d;
  }
  void stop() override { running = false; }
  bool running = false;
  std::chrono::milliseconds interval{300};
};

}  // namespace

// The capture window of a script: reads until the capture closes itself on a stable
// weight, or gives up when the line stays silent.
class ScriptSession::Capture final : public CaptureWindow {
 public:
  explicit Capture(ScriptSession& s) : s_(s) {}
  CaptureTimer& timer() override { return timer_; }
  // Runs until the timer is stopped, the capture closes (a stable weight was accepted), the line
  // gives no signal, or the weight is refused.
  void run(WeightCapture& capture) override {
    capture.startReading();
    // Scale "1" is chosen only when the capture asks for a scale and its scale field can be used.
    if (capture.asksForScale() && capture.scaleFieldEnabled()) capture.chooseScale("1");
    Clock& clock = s_.window_->runtime().clock();
    while (timer_.running && !capture.closing()) {
      clock.pause(timer_.interval);
      capture.readStep();
      if (capture.state() == CaptureState::NoSignal) break;  // captureWeight says so
      // A stable weight is accepted once; a capture already closing or a refused weight is not
      // accepted again.
      if (capture.state() == CaptureState::Stable && !capture.closing() && !capture.refused()) capture.accept();
      // A refused weight would stand on the scale for ever: the script's operator leaves.
      if (capture.refused()) {
        // act reads this flag to refuse the "weigh" action, and refusal reads it to explain why.
        s_.captureRefused_ = true;
        break;
      }
    }
    timer_.stop();
  }

 private:
  ScriptSession& s_;
  LoopTimer timer_;
};

ScriptSession::ScriptSession(std::istream& in, std::ostream& out)
    : in_(in), out_(out), capture_(std::make_unique<Capture>(*this)) {}
ScriptSession::~ScriptSession() = default;

// The text is kept in lastMessage_ because act and refusal compare it with the window's known
// refusal messages.
void ScriptSession::message(const std::string& text, const std::string& title) {
  lastMessage_ = text;
  out_ << "MSG " << utf8(title) << "|" << utf8(text) << "\n" << std::flush;
}

// Answers are used in the order the script queued them, from "answer" actions or from "answer"
// lines read while a list was open; with none queued the answer is no.
bool ScriptSession::yesNo(const std::string& text, const std::string& title) {
  lastQuestion_ = text;
  out_ << "ASK " << utf8(title) << "|" << utf8(text) << "\n" << std::flush;
  if (answers_.empty()) return false;  // the default answer
  bool a = answers_.front();
  answers_.pop_front();
  return a;
}

void ScriptSession::sound(int number) {
  // Sound 10 is the only evidence act uses that a "save" really saved.
  if (number == kSavedSound) savedSound_ = true;
  out_ << "SOUND " << number << "\n";
}
void ScriptSession::tone(int hertz) { out_ << "TONE " << hertz << "\n"; }
void ScriptSession::focusKept(std::string_view variable) { out_ << "FOCUS " << variable << "\n"; }

CaptureWindow& ScriptSession::captureWindow() { return *capture_; }

// Drops a trailing carriage return, so scripts with CRLF line ends work, and skips blank lines;
// false only at the end of input.
bool ScriptSession::nextLine(std::string& line) {
  while (std::getline(in_, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!trimBlanks(line).empty()) return true;
  }
  return false;
}

// Gives N of "pick N" (N at least 1), 0 for "pick none" and -1 at the end of input, and queues
// "answer" lines on the way. Other lines are refused and skipped: "pick 3x" stops strtol at 'x',
// and "pick 0" fails n < 1.
long ScriptSession::nextPick() {
  std::string line;
  while (nextLine(line)) {
    std::istringstream words(line);
    std::string verb, arg;
    words >> verb >> arg;
    if (verb == "answer" && (arg == "yes" || arg == "no")) {
      answers_.push_back(arg == "yes");
      continue;
    }
    if (verb == "pick" && arg == "none") return 0;
    char* end = nullptr;
    long n = std::strtol(arg.c_str(), &end, 10);
    if (verb != "pick" || arg.empty() || *end != '\0' || n < 1) {
      out_ << "REFUSED " << line << ": a list is open: pick N or pick none\n";
      continue;
    }
    return n;
  }
  return -1;
}

namespace {
// Puts `a` on its n-th record in the controlling order; false (the table where it was) when
// there are fewer.
bool goToRow(WorkArea& a, long n) {
  // The n-th row is reached with goTop and then n-1 skips; for example, n = 3 skips 2. When that
  // runs past the end, the area goes back to its old record, or past the last record if it was
  // already there.
  std::uint32_t before = a.recno();
  bool wasEof = a.eof();
  a.goTop();
  if (n > 1) a.skip(n - 1);
  if (!a.eof()) return true;
  if (wasEof) {
    a.goBottom();
    a.skip(1);
  } else {
    a.goTo(before);
  }
  return false;
}
}  // namespace

// Asks again after each pick that points past the end; "pick none" or the end of input gives
// false. The list's area is looked up by alias, and a missing area is reported like a list with
// too few rows.
bool ScriptSession::chooseFromList(const ListSpec& listSpec) {
  for (;;) {
    long n = nextPick();
    if (n <= 0) return false;
    WorkArea* a = workAreas(window_->runtime()).find(listSpec.alias);
    if (a && goToRow(*a, n)) return true;
    out_ << "REFUSED pick " << n << ": the list has fewer rows\n";
  }
}

// Each valid pick presses enter on that row; "pick none" or the end of input escapes. The loop
// ends once the browser is closing.
void ScriptSession::runBrowser(CodeBrowser& browser) {
  browser.opened();
  while (!browser.closing()) {
    long n = nextPick();
    if (n <= 0) {
      browser.escape();
      break;
    }
    if (!goToRow(browser.area(), n)) {
      out_ << "REFUSED pick " << n << ": the list has fewer rows\n";
      continue;
    }
    browser.enter();  // a marked record is refused with its message; the browser stays open
  }
}

// A script never edits code tables: the editor is cancelled at once.
void ScriptSession::runEditor(CodeEditor& editor) { editor.cancel(); }

void ScriptSession::searchDialog(WeighingWindow&, const ListSpec&) {
  // A script searches with "search TEXT"; the dialog itself closes at once.
}

// Prints every published name as NAME=value; a name with no variable prints an empty value.
void ScriptSession::show(Runtime& rt) {
  for (const char* name : publishedVariables()) {
    const Value* v = rt.vars().find(name);
    out_ << name << "=" << (v ? utf8(shownText(*v)) : std::string()) << "\n";
  }
}

// Checks run in this order: a refused capture, then the window's known messages, then any other
// message, then reasons worked out from the verb and the window's state.
std::string ScriptSession::refusal(WeighingWindow& w, const std::string& verb, const std::string& rest) const {
  const std::string said = lastMessage_.empty() ? std::string() : utf8(lastMessage_);
  if (verb == "weigh" && captureRefused_) {
    return utf8(lastMessage_.empty() ? lastQuestion_ : lastMessage_) + " (the scale's limits, [Scale] of KELVO.INI; " +
           rightNamed(14) + " with --override-scale-checks and answer yes takes it)";
  }
  if (lastMessage_ == tis("คุณไม่มีอำนาจในหัวข้อนี้")) return rightNamed(12) + " lacking: " + said;
  if (lastMessage_ == tis("คุณไม่มีอำนาจพิมพ์บัตรชั่งใหม่")) return rightNamed(11) + " lacking: " + said;
  if (lastMessage_ == tis("ยังระบุข้อมูลไม่ครบ")) {
    std::string missing;
    // Lists the blank required codes, joined by commas; for example, "CSAY04, CSAY07".
    for (const char* c : kRequiredCodes)
      if (trimBlanks(w.runtime().vars().text(c)).empty()) missing += std::string(missing.empty() ? "" : ", ") + c;
    return said + " (missing " + missing + ")";
  }
  if (lastMessage_ == tis("ค่าน้ำหนักผิดปกติ")) {
    return said + " (a weight is 0; " + rightNamed(14) + " accepts it)";
  }
  if (!said.empty()) return said;
  if (verb == "field") {
    std::string name = upperAscii(rest.substr(0, rest.find(' ')));
    if (!formField(name)) return "no field " + name + " (kelvo-admin weigh --help lists them)";
    if (w.step() == 0) return "no entry is open (two or single starts one)";
    return "the field " + name + " is not open in this step";
  }
  if (verb == "pick") return "no list is open";
  static const char* const kKnown[] = {"two",   "single", "edit",   "delete",    "save",    "cancel", "close",
                                       "first", "last",   "next",   "prev",      "direction", "pending", "print",
                                       "search", "tare",  "weigh",  "answer",    "show"};
  bool known = false;
  for (const char* k : kKnown) known = known || verb == k;
  // tare and weigh need the direction 1 or 2 as their only argument.
  if (!known || ((verb == "tare" || verb == "weigh") && rest != "1" && rest != "2"))
    return "unknown action (kelvo-admin weigh --help lists them)";
  // Starting, navigating or closing is refused while an entry is open (step not 0).
  if (w.step() != 0 && (verb == "two" || verb == "single" || verb == "edit" || verb == "delete" || verb == "close" ||
                        verb == "first" || verb == "last" || verb == "next" || verb == "prev" || verb == "search"))
    return "an entry is open: save or cancel it first";
  if (w.step() == 0 && (verb == "save" || verb == "cancel" || verb == "tare" || verb == "weigh" || verb == "pending"))
    return "no entry is open (two or single starts one)";
  // The enabled Single button shows that the site weighs once; the enabled Two button shows that
  // it weighs twice.
  if (verb == "two" && w.enabled(Button::Single))
    return "this site weighs once (Method 3 of [Misc], allowed by its Process): use single";
  if (verb == "single" && w.enabled(Button::Two))
    return "this site weighs twice: single needs Method 3 of [Misc] and a 3 in its Process";
  if (verb == "save") return "no weight taken yet (weigh 1|2 or tare 1|2 first)";
  if ((verb == "edit" || verb == "delete" || verb == "print") && w.enabled(Button::Print) == false)
    return "no weighing is shown";
  return "the button is not enabled in this step";
}

// Clears the per-action state, dispatches the line, then turns a refusal answered by the window
// into a REFUSED line with its reason. Returns whether the action was taken.
bool ScriptSession::act(WeighingWindow& w, const std::string& raw) {
  window_ = &w;
  lastMessage_.clear();
  lastQuestion_.clear();
  savedSound_ = false;
  captureRefused_ = false;
  std::string line(trimBlanks(raw));
  std::string verb = line.substr(0, line.find(' '));
  std::string rest = verb.size() < line.size() ? std::string(trimBlanks(line.substr(verb.size()))) : std::string();
  static const struct {
    const char* verb;
    Button button;
  } kButtons[] = {{"two", Button::Two},       {"single", Button::Single}, {"edit", Button::Edit},
                  {"delete", Button::Delete}, {"save", Button::Save},     {"cancel", Button::Cancel},
                  {"close", Button::Exit},    {"first", Button::First},   {"last", Button::Last},
                  {"next", Button::Next},     {"prev", Button::Prev},     {"direction", Button::Direction},
                  {"pending", Button::Pending}};
  bool ok = true;
  bool known = false;
  for (const auto& b : kButtons) {
    // Button verbs count only with nothing after them, so "save now" falls through to the
    // unknown-action branch.
    if (verb == b.verb && rest.empty()) {
      known = true;
      ok = w.press(b.button);
    }
  }
  // The ticket picture: "print" is its left click (the standard ticket), "print 2" its
  // right click (the alternative one).
  if (verb == "print" && (rest.empty() || rest == "2")) {
    known = true;
    ok = w.press(Button::Print, rest == "2");
  }
  if (known) {
  } else if (verb == "search") {
    if (!w.enabled(Button::Search)) {
      ok = false;
    } else {
      std::string text;
      try {
        // The script's UTF-8 text is converted to code page 874; text that cannot be converted
        // refuses the action.
        text = toCp874(rest);
      } catch (const TextConversionError&) {
        ok = false;
      }
      if (ok) {
        w.findNextMatch(text);
        w.showRecord();
      }
    }
  } else if ((verb == "tare" || verb == "weigh") && (rest == "1" || rest == "2")) {
    bool in = rest == "1";
    ok = w.press(verb == "tare" ? (in ? Button::TareIn : Button::TareOut) : (in ? Button::WeighIn : Button::WeighOut));
  } else if (verb == "field" && !rest.empty()) {
    std::string name = upperAscii(rest.substr(0, rest.find(' ')));
    // The value is everything after the name and one blank; for example, "field CSAY01 AB 12"
    // types "AB 12" into CSAY01.
    std::string value = name.size() < rest.size() ? rest.substr(name.size() + 1) : std::string();
    std::string text;
    try {
      text = toCp874(value);
    } catch (const TextConversionError&) {
      ok = false;
    }
    if (ok) ok = w.type(name, text);
    // leave runs the field's validation; a refused validation shows up as a FOCUS line, not as a
    // refusal of this action.
    if (ok) w.leave(name);  // a refused validation prints FOCUS; the action itself happened
  } else if (verb == "answer" && (rest == "yes" || rest == "no")) {
    answers_.push_back(rest == "yes");
  } else if (verb == "show" && rest.empty()) {
    show(w.runtime());
  } else {
    ok = false;  // "pick" with no list open, or an unknown action
  }
  // A button press the window answered with a refusal (a right lacking, a ticket not
  // printed, a save that ended without being saved) is refused as well.
  if (ok && (verb == "edit" || verb == "delete") && lastMessage_ == tis("คุณไม่มีอำนาจในหัวข้อนี้")) ok = false;
  // For print, any message at all means the ticket was not printed.
  if (ok && verb == "print" && !lastMessage_.empty()) ok = false;
  // A save counts only if the saved sound was played during this action.
  if (ok && verb == "save" && !savedSound_) ok = false;
  // A refused capture refuses "weigh" whatever press returned; unlike the flags cleared at the top
  // of act, weightRefused_ is not reset here.
  if (verb == "weigh" && captureRefused_) {
    ok = false;
    weightRefused_ = true;
  }
  // Only a "save" action updates lastSaveRefused_.
  if (verb == "save") lastSaveRefused_ = !ok;
  if (!ok) out_ << "REFUSED " << line << ": " << refusal(w, verb, rest) << "\n";
  out_ << std::flush;
  return ok;
}

// Acts on each line until the window closes or the input ends, then cancels any entry still open
// and clears window_.
void ScriptSession::run(WeighingWindow& w) {
  window_ = &w;
  std::string line;
  while (!w.closing() && nextLine(line)) act(w, line);
  if (w.step() != 0) w.press(Button::Cancel);  // the end of input cancels an open entry
  window_ = nullptr;
}

}  // namespace kelvo::weighing
