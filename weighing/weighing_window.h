// The weighing window (runWeighingWindow): the operator's workplace. WeighingWindow is its presenter:
// it opens the tables, publishes the form variables, shows one WData record at a time,
// moves, searches, and runs the entry steps (weigh-in, weigh-out, single weighing, edit,
// delete). It holds which fields are open (pink), which buttons are enabled and where the
// focus is; a view draws that and forwards the operator's actions. ui/weighing_window_view
// is the Qt view; kelvo-admin weigh drives the same presenter from a script.
//
// Saving writes every field of a weighing under one record lock with one commit, re-checks
// the record under that lock (a weigh-out needs it still pending and not marked deleted,
// an edit the state it showed) and draws the ticket number only then.
//
// Cost: a move reads the record and seeks six code tables (one index descent each); a save
// is one draw of the ticket counter (weighing/consec.h), one append or record write with
// its index updates, and one commit.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/variables.h"
#include "devices/weight_capture.h"
#include "storage/work_area.h"

namespace kelvo {
class CodeTableWindows;
}
namespace kelvo {
class Runtime;
class WorkArea;
}  // namespace kelvo

namespace kelvo::weighing {

class WeighingWindow;

enum class Button {
  Prev, Next, First, Last, Two, Single, Edit, Delete, Search, Print, Calc, Exit,  // the twelve pictures
  Save, Cancel, Pending, WeighIn, WeighOut, TareIn, TareOut, Direction,
};
inline constexpr int kButtonCount = 20;

// A list the window shows in a dialog: the search list, the pending list, or a code
// table's look-up. Rows are the records of `alias` in its controlling order (within the key
// range when one is set), starting at the record the table stands on.
struct ListColumn {
  std::string header;                       // code page 874
  std::function<std::string()> text;        // the cell of the record the table stands on
  bool rightAligned = false;
};
enum class ListKind { Search, Pending, LookUp };
struct ListSpec {
  ListKind kind = ListKind::LookUp;
  std::string title;       // code page 874, two leading blanks
  std::string statusText;
  std::string alias;       // the table listed
  std::optional<std::string> keyRange;
  std::vector<ListColumn> columns;
  std::string selectTooltip;
};

// What the window needs of its surroundings.
class WeighingView {
 public:
  virtual ~WeighingView() = default;
  // Shows the window modally until the presenter lets it close.
  virtual void run(WeighingWindow& w) = 0;
  // A list dialog over listSpec.alias: true when the operator chose a row (the table then stands
  // on it), false when the dialog closed without a choice.
  virtual bool chooseFromList(const ListSpec& listSpec) = 0;
  // The search dialog (list + search text, searchRecords); the table stands on the record the
  // list stood on when it closed.
  virtual void searchDialog(WeighingWindow& w, const ListSpec& listSpec) = 0;
  // The weight capture's window.
  virtual CaptureWindow& captureWindow() = 0;
  // The code table browser's windows, for the look-up of the code fields (browseCodeTable).
  virtual CodeTableWindows& codeTableWindows() = 0;
  // Events a script prints; the Qt view ignores them (it hears the sounds).
  virtual void sound([[maybe_unused]] int number) {}
  virtual void tone([[maybe_unused]] int hertz) {}
  virtual void focusKept([[maybe_unused]] std::string_view variable) {}
  // Whether a user with right 14 may take a weight the scale's checks refused here; a
  // script allows it only when told to on its command line.
  virtual bool scaleOverrideAllowed() const { return true; }
};

// The step of an entry. The public variable NSTEP holds its number, which ticket scripts
// and condition rules read.
enum class EntryStep { Browsing = 0, WeighIn = 1, WeighOut = 2, Edit = 3, Single = 4 };

struct FieldState {
  bool enabled = false;
  bool pink = false;
};

class WeighingWindow final : public CaptureResult {
 public:
  WeighingWindow(Runtime& rt, WeighingView& view);
  ~WeighingWindow() override;  // closes every table; releases the published variables
  WeighingWindow(const WeighingWindow&) = delete;
  WeighingWindow& operator=(const WeighingWindow&) = delete;

  // Opening steps 1-8: false (with OPEN's message shown) when a table cannot be opened.
  bool open();

  // ---- What the view draws.
  Runtime& runtime() { return rt_; }
  std::string title() const;
  const FieldState& field(std::string_view variable) const;
  bool enabled(Button b) const { return buttons_[static_cast<std::size_t>(b)]; }
  // Where the focus goes: a field's variable, "SAVE", "WEIGHIN", "WEIGHOUT", or "" (none).
  const std::string& focus() const { return focus_; }
  // Bumped every time the window moves the focus on purpose. A view moves its focus only
  // when this changed, so a field the operator clicked into keeps it.
  int focusRequest() const { return focusRequest_; }
  int step() const;  // NSTEP: the number of the EntryStep
  int direction() const;            // 0 or 3: "truckr.bmp" or "truckl.bmp"
  bool mayClose() const { return step() == 0; }
  bool closing() const { return closing_; }
  // The form variable's text as the field shows it (picture applied).
  std::string display(std::string_view variable) const;
  // Bumped by every change the view must redraw.
  int generation() const { return generation_; }

  // ---- The operator's actions. Each returns false when the control is disabled or the
  // action is refused now (the script prints REFUSED).
  bool press(Button b, bool rightClick = false);
  // Types `text` into a field (the picture's upper-casing applied); false when it is closed.
  bool type(std::string_view variable, std::string_view text);
  // Leaves a field: its validation. False keeps the focus there.
  bool leave(std::string_view variable);
  // Tab or Enter (forward) and Shift+Tab (back) in a field: its validation, then the focus
  // goes to the next (previous) open field in form order; forward from the last open field
  // it goes to Save, or to the W button that still has to be pressed. False keeps the focus.
  bool advance(std::string_view variable, bool forward = true);
  // The look-up key (F2) in a code field (weighing type, customer, product, fourth code):
  // the code table browser opens on the field's text, also when it is blank or already a
  // code. An accepted code is validated as if typed and the focus moves on; Escape keeps
  // the field as it was and the focus in it. False when the field has no look-up.
  bool lookUpKey(std::string_view variable);
  static bool isCodeField(std::string_view variable);
  // The open entry fields in form order (the order Tab follows).
  std::vector<std::string> openFieldsInOrder() const;
  // The close box: true when the window may close (browsing only).
  bool requestClose();
  // Escape: while browsing it closes the window (true); during an entry it asks, after
  // sound 8, whether to give the entry up (default No) and cancels it on Yes (false: the
  // window stays open either way).
  bool escape();
  // The button the weight keys press: the W (or T) of the row still waiting for its weight,
  // weigh-in first. Button::Save when no row waits.
  Button weightButton(bool stored) const;
  // Search text of the search dialog (findNextMatch): moves to the next match after the current
  // record; false (with the message) when none.
  bool findNextMatch(std::string_view text);

  // ---- The operations, by the names the rest of the system knows.
  void showRecord();
  void nextRecord();
  void previousRecord();
  void firstRecord();
  void lastRecord();
  void searchRecords();
  void startEntry(EntryStep step);
  bool checkRegistration();
  void choosePendingTruck();
  void useStoredTare(int row);
  void fillFromTruckRemarks(std::string_view registration);
  void saveWeighing();
  void backToBrowsing();
  void startEdit();
  void toggleDeletionMark();
  void toggleDirection();

  // CaptureResult: the W buttons' accepted weight; a weight the scale's checks refused is
  // taken only by a user with right 14, and each check so passed goes to the audit trail.
  void captured(int row, double weight, int scaleNumber) override;
  bool mayOverrideScaleChecks() override;
  void scaleCheckOverridden(const ScaleRefusal& r) override;

  // The pictures of the weighing shown (in-pictures first, then out-pictures), for the
  // thumbnails; none while an entry shows a new weighing.
  std::vector<std::filesystem::path> photos();

  // The lists the window shows (also for tests and the script).
  ListSpec searchList() const;
  ListSpec pendingList() const;

 private:
  WorkArea& wdata();
  WorkArea* table(std::string_view alias);
  void changed() { ++generation_; }
  void sound(int n);
  void tone(int hz);
  void beep() { tone(900); }
  void setAllFields(bool enabled, bool pink);
  void openField(std::string_view variable, bool on = true);
  void setButton(Button b, bool on) { buttons_[static_cast<std::size_t>(b)] = on; }
  void setPictureButtons(bool on);
  EntryStep entryStep() const;
  void setStep(EntryStep step);
  bool granted(int right) const;
  bool validAllows(char digit) const;
  char method() const;
  void outputs(int step);
  void resetOutputs();
  bool lookUp(int table, std::string_view alias, std::string_view codeVar, std::string_view nameVar,
              bool browse = false);
  bool validateCode(std::string_view variable, bool browse);
  void moveFocus(std::string_view to) {
    focus_ = std::string(to);
    ++focusRequest_;
  }
  bool seekCode(std::string_view alias, std::string_view code);
  void setVar(std::string_view name, Value v);
  std::string var(std::string_view name) const;
  double num(std::string_view name) const;
  void prepareWeighInRow();
  void prepareWeighOutRow();
  bool registeredTruck(std::string_view registration);
  // The truck's pending weigh-in not marked deleted, read now in WData's order 1: true with
  // WData on it, false with WData past the registration's keys.
  bool seekPendingWeighIn(const std::string& registration);
  void writeFirstFields(WorkArea& w);
  void writeSecondFields(WorkArea& w);
  void recordTare();
  void respond(EntryStep step);
  bool drawFailed(int status);
  void refusedUnderLock(WorkArea& w);

  // The steps of saveWeighing, in order.
  using StoredValues = std::map<std::string, Value, std::less<>>;
  bool entryComplete(EntryStep s);
  bool weightsAcceptable(EntryStep s);
  std::optional<std::string> writeNewWeighing(EntryStep s, std::optional<WorkArea::KeyLock>& truckLock);
  std::optional<std::string> rewriteShownWeighing(EntryStep s);
  void auditEdit(const StoredValues& before, const std::string& ticketBefore, const std::string& savedStat);
  void afterSave(EntryStep s, const std::string& savedStat);
  void exportAfterWeighOut(EntryStep s);
  void takePictures(int row, int scaleNumber);
  void storePictures();
  bool realTimeStamps() const;
  void stampNow(const char* dateVar, const char* timeVar);
  std::string staffCode() const;
  void clearLinkWhenAsked(WorkArea& w);

  Runtime& rt_;
  WeighingView& view_;
  std::unique_ptr<VariableScope> scope_;
  std::map<std::string, FieldState, std::less<>> fields_;
  std::array<bool, kButtonCount> buttons_{};
  std::string focus_;
  int focusRequest_ = 0;
  bool opened_ = false;
  bool closing_ = false;
  char method_ = '1';
  int generation_ = 0;
  // What the record looked like when the entry started (for the re-check under the lock).
  std::string entryStat_;
  bool entryDeleted_ = false;
};

// The main window's command: opens the window, runs it modally through `view`, closes it.
void runWeighingWindow(Runtime& rt, WeighingView& view);

// The edit-unlock code: the site setting UnlockCode of section "Weighing" (read only, never
// published as a variable), "7306" when absent.
std::string editUnlockCode(Runtime& rt);

// Messages of the window (code page 874), for views and tests.
std::string windowTitle();        // "  ส่วนบันทึกการชั่งรถบรรทุก"
std::string saveTitle();          // "  ส่วนบันทึกข้อมูลการชั่ง"

}  // namespace kelvo::weighing
