// The code table browser (browseCodeTable): one generic window over the seven code tables, in
// management mode (the main window's code tables menu) and in look-up mode (the validation
// of a code entry field).
//
// CodeBrowser is the window's presenter: the search texts CGET1/CGET2, the list (a
// BrowseModel on the code table), the buttons with their enabled state and the record
// counter, and the operations goToEnd, chooseCurrent, goToCode, searchNext,
// toggleDeletionMark and editRecord. Each operation checks the user's rights itself; the
// disabled buttons only say so.
// ui/code_browser_view draws it; tests drive it directly through a scripted window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/browse_model.h"
#include "shell/users.h"

namespace kelvo {

class Runtime;
class WorkArea;
class CodeBrowser;
class CodeEditor;

// What the code tables need of the toolkit: the browser and editor windows, each run
// modally, and the user editor's password and rights dialogs (changePassword and editRights).
class CodeTableWindows : public UserDialogs {
 public:
  virtual ~CodeTableWindows() = default;
  // Shows the browser; calls browser.opened() once the window is there; returns when
  // browser.closing() has become true (or the window was closed, after browser.escape()).
  virtual void runBrowser(CodeBrowser& browser) = 0;
  // Shows an editor; returns when editor.closing() has become true (or the window was
  // closed, after editor.cancel()).
  virtual void runEditor(CodeEditor& editor) = 0;
};

namespace popcode_mode {
inline constexpr int kManage = 1;
inline constexpr int kLookUp = 2;
}  // namespace popcode_mode

class CodeBrowser {
 public:
  CodeBrowser(Runtime& rt, CodeTableWindows& windows, int mode, int table);
  ~CodeBrowser();
  CodeBrowser(const CodeBrowser&) = delete;
  CodeBrowser& operator=(const CodeBrowser&) = delete;

  Runtime& runtime() { return rt_; }
  int mode() const { return mode_; }
  int table() const { return table_; }
  std::string title() const { return title_; }
  static constexpr int kWidth = 606;
  static constexpr int kHeight = 490;
  BrowseModel& list() { return *list_; }
  WorkArea& area();

  // The two search texts (20 characters each, blank-padded).
  std::string cGet1;
  std::string cGet2;
  bool lpAccept = false;

  // Buttons "เ&พิ่ม", "แ&ก้ไข", "&ลบ": enabled only with the rights to change the table.
  bool changeButtonsEnabled() const { return mayChange_; }
  // "Rec.=" and the table's record count, deleted records included.
  std::string counterText();

  // The window is there: go to CGET1 once (goToCode).
  void opened();
  // The operator's actions.
  void enter() { chooseCurrent(0); }
  void doubleClick(int row);
  void ok();
  void escape();
  void add() { editRecord(true); }
  void edit() { editRecord(false); }
  void remove() { toggleDeletionMark(); }
  void top() { goToEnd(0); }
  void bottom() { goToEnd(1); }
  void search() { searchNext(); }
  // Leaving the code search entry: its validation, which always lets the field go.
  bool codeEntryLeft(std::string_view text) { return goToCode(text); }
  bool searchEntryLeft(std::string_view text);
  // True once the window is to close.
  bool closing() const { return closing_; }

  // The operations.
  void goToEnd(int where);
  void chooseCurrent(int how);
  bool goToCode(std::string_view text);
  bool searchNext();
  void toggleDeletionMark();
  void editRecord(bool adding);

 private:
  bool allowedToChange();  // says so when not
  void close() { closing_ = true; }

  Runtime& rt_;
  CodeTableWindows& windows_;
  int mode_;
  int table_;
  std::string title_;
  bool mayChange_;
  bool closing_ = false;
  std::unique_ptr<BrowseModel> list_;
};

// True when `newCode` may be stored in a record whose code was `oldCode` (both
// blank-padded to the field width): unchanged, or no other record of the current table has
// it. Otherwise the alert "รหัสนี้มีในตารางข้อมูลแล้ว !" and false. The table stays on its
// record.
bool codeIsFree(Runtime& rt, std::string_view oldCode, std::string_view newCode, int order = 1);

// Shows the current record in the list with as many of the records before it above it
// as the list has rows for.
void showWithRecordsAbove(BrowseModel& list);

// The browser. Management mode (1): browses table 1..7 and closes all tables afterwards; the
// result is false. Look-up mode (2): `code` is the field's contents; an existing code (an
// exact match over the code's full width) is accepted at once without a window; otherwise
// the browser opens on the first code beginning with the trimmed text (or on the first
// record). True when a code was accepted: the variable named `variable` holds the record's
// CODE and the code table stands on that record. False when the operator left the browser
// without accepting: the variable holds `code` again. Either way `redraw` runs after the
// variable changed and the work area `returnAlias` is made current again.
// In look-up mode the code table is normally open already (the caller opened its tables);
// when it is not, it is opened here and stays open with the caller's tables.
// `browse` (the entry field's look-up key): the browser opens even on an existing code, on
// that code, so the operator can pick another.
bool browseCodeTable(Runtime& rt, CodeTableWindows& windows, int mode, int table, std::string_view code,
             const std::function<void()>& redraw = {}, std::string_view variable = {},
             std::string_view returnAlias = {}, bool browse = false);

}  // namespace kelvo
