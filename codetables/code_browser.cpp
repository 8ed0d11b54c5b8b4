/*
 * Runs the code table window and its look-up entry point. browseCodeTable opens and positions the
 * table's work area. It then either accepts an exact code at once or hands a CodeBrowser to
 * CodeTableWindows::runBrowser, and finally stores the result in a variable and reselects the
 * caller's area. Every CodeBrowser operation acts on the work area under its BrowseModel and
 * refreshes the list afterwards; a failed search puts the record pointer back where it was.
 * codeIsFree and showWithRecordsAbove serve the code editor: the first is the duplicate check, the
 * second places a record in the list after an add.
 */
#include "codetables/code_browser.h"

#include <algorithm>

#include "codetables/code_editor.h"
#include "codetables/code_tables.h"
#include "core/cp874.h"
#include "core/runtime.h"
#include "core/text.h"
#include "devices/sounds.h"
#include "storage/expr/picture.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"

namespace kelvo {

namespace {

constexpr std::size_t kSearchWidth = 20;

// Cuts or pads to 20 characters: "ABC" becomes "ABC" followed by 17 blanks.
std::string fitted(std::string_view s) { return padRight(s.substr(0, std::min(s.size(), kSearchWidth)), kSearchWidth); }

std::string trimmedUpper(std::string_view s) { return upperAscii(trimBlanks(s)); }

std::string codeOf(const WorkArea& w) { return w.field("CODE").asText(); }

bool beginsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Returns the key length of the active index when the order names one (orders count from 1).
// Otherwise it returns the CODE field's width, or 0 when there is no CODE field.
int keyWidth(WorkArea& w) {
  if (w.order() >= 1 && static_cast<std::size_t>(w.order()) <= w.indexes().size())
    return w.indexes()[static_cast<std::size_t>(w.order() - 1)].keySize;
  int i = w.fieldIndex("CODE");
  return i < 0 ? 0 : w.table().fields()[static_cast<std::size_t>(i)].width;
}

}  // namespace

CodeBrowser::CodeBrowser(Runtime& rt, CodeTableWindows& windows, int mode, int table)
    : rt_(rt),
      windows_(windows),
      mode_(mode),
      table_(table),
      title_(browserTitle(rt, table)),
      mayChange_(mayChangeCodeTable(rt, table)),
      list_(std::make_unique<BrowseModel>(rt, codeTable(table).alias, browserColumns(table))) {
  list_->background = browse_colours::kSilver;
  list_->headerText = browse_colours::kWhite;
  list_->headerBackground = browse_colours::kRed;
  list_->selectionBackground = browse_colours::kGreen;
  // Both search texts start blank, so opened() goes to the top of the table.
  cGet1 = fitted("");
  cGet2 = fitted("");
}

CodeBrowser::~CodeBrowser() = default;

WorkArea& CodeBrowser::area() { return list_->area(); }

std::string CodeBrowser::counterText() {
  // The picture adds thousands separators, so a table of 1234567 records shows "Rec.=1,234,567".
  return "Rec.=" + std::string(trimBlanks(transform(Value::number(area().reccount(), 15, 0), "999,999,999,999")));
}

void CodeBrowser::opened() { goToCode(cGet1); }

// Selecting the row first makes chooseCurrent act on the clicked record.
void CodeBrowser::doubleClick(int row) {
  list_->selectRow(row);
  chooseCurrent(1);
}

void CodeBrowser::ok() {
  // The blank end position of an empty table is no code: nothing is accepted there.
  if (mode_ == popcode_mode::kLookUp && area().eof()) {
    playBeep(rt_);
    return;
  }
  lpAccept = true;
  close();
}

void CodeBrowser::escape() {
  lpAccept = false;
  close();
}

bool CodeBrowser::searchEntryLeft(std::string_view text) {
  cGet2 = fitted(text);
  return searchNext();
}

bool CodeBrowser::allowedToChange() {
  if (mayChange_) return true;
  rt_.messages().info(tis("คุณไม่มีอำนาจในงานส่วนนี้ !"), tis("  ส่วนตารางรหัส"));
  return false;
}

void CodeBrowser::goToEnd(int where) {
  if (where == 0)
    list_->top();
  else
    list_->bottom();
}

// The argument is not used. A record marked deleted is refused in both modes before anything else
// happens.
void CodeBrowser::chooseCurrent(int) {
  WorkArea& w = area();
  if (w.deleted()) {
    rt_.messages().info(tis("ข้อมูลถูกทำเครื่องหมายลบ !"), tis("  ส่วนตารางรหัส"));
    return;
  }
  if (mode_ == popcode_mode::kManage) {
    if (allowedToChange()) editRecord(false);
    return;
  }
  // In look-up mode only a real record is accepted; in management mode the editor opens instead.
  if (!w.eof()) {
    lpAccept = true;
    close();
  }
}

bool CodeBrowser::goToCode(std::string_view text) {
  WorkArea& w = area();
  std::string prefix = trimmedUpper(text);  // before cGet1 changes: `text` may be cGet1 itself
  cGet1 = fitted(upperAscii(text));
  // The position is saved for returning to when nothing is found; an end position is left through
  // goBottom.
  std::uint32_t here = w.recno();
  bool wasEof = w.eof();
  // A blank entry means the top record, which is found only when the table has any records.
  bool found = prefix.empty() ? (w.goTop(), !w.eof()) : w.seek(prefix, false);
  if (!found) {
    if (wasEof)
      w.goBottom();
    else
      w.goTo(here);
    rt_.messages().info(tis("ไม่พบรหัสที่ระบุ"), tis("ตารางรหัส"));
  }
  list_->refresh();
  // Returns true even when nothing is found, so the entry field can always be left.
  return true;
}

bool CodeBrowser::searchNext() {
  std::string text = trimmedUpper(cGet2);
  if (text.empty()) return true;
  WorkArea& w = area();
  std::string prefix = trimmedUpper(cGet1);
  std::uint32_t here = w.recno();
  bool wasEof = w.eof();
  // The search starts after the current record, so repeating it steps on to the next match.
  w.skip(1);
  // The scan stays within the run of records whose code begins with the trimmed CGET1, matching
  // CGET2 anywhere in code and name together, in upper case. Example: with CGET1 "A" and CGET2
  // "ROAD", it passes over "A1" and "A2" until a code plus name contains ROAD, and gives up at the
  // first code not beginning with A. A blank CGET1 lets it run to the end of the table.
  auto matches = [&] { return upperAscii(codeOf(w) + w.field("NAME").asText()).find(text) != std::string::npos; };
  while (!w.eof() && beginsWith(codeOf(w), prefix) && !matches()) w.skip(1);
  if (w.eof() || !beginsWith(codeOf(w), prefix)) {
    rt_.messages().alert(tis("ไม่พบข้อมูลที่ระบุ !"), tis("  ส่วนทำการค้นหา"));
    if (wasEof)
      w.goBottom();
    else
      w.goTo(here);
  }
  list_->refresh();
  return true;
}

void CodeBrowser::toggleDeletionMark() {
  if (!allowedToChange()) return;
  WorkArea& w = area();
  if (w.eof()) return;
  // The state as shown, read before the question is asked, decides both the question's wording and
  // the value written.
  bool marked = w.deleted();
  playEventSound(rt_, kSoundConfirm);
  if (!rt_.messages().yesNo(tis(marked ? "ยกเลิกเครื่องหมายลบ" : "สั่งทำเครื่องหมายลบ"), tis("กรุณายืนยันการทำงาน"))) return;
  REC_LOCK(rt_, 0);  // waits as long as it takes
  // The lock read the record again: another workstation may have toggled it meanwhile,
  // and the operator asked for the opposite of what was shown.
  w.setDeleted(!marked);
  w.commit();
  // The change is committed before the lock is released.
  w.unlockAll();
  list_->refresh();
}

void CodeBrowser::editRecord(bool adding) {
  if (!allowedToChange()) return;
  WorkArea& w = area();
  // Adding works from any position; changing a record needs a live one that is not marked deleted.
  if (adding || (!w.deleted() && !w.eof())) {
    runCodeEditor(*this, windows_, adding);
  } else {
    rt_.messages().info(tis("ไม่สามารถแก้ไขข้อมูลนี้ได้"), tis("ส่วนทำการแก้ไขรหัสข้อมูล"));
  }
  list_->refresh();
}

bool codeIsFree(Runtime& rt, std::string_view oldCode, std::string_view newCode, int order) {
  // A record that keeps its own code is not a duplicate, and no seek is made.
  if (newCode == oldCode) return true;
  WorkArea& w = workAreas(rt).current();
  std::uint32_t here = w.recno();
  bool wasEof = w.eof();
  int savedOrder = w.order();
  // The seek uses the given order and the key width; the order, the record and the end position
  // are all restored before the alert. Example: with key width 8, "AB" is sought as "AB" followed
  // by six blanks.
  w.setOrder(order);
  std::string key = padRight(newCode, static_cast<std::size_t>(keyWidth(w)));
  bool found = newCode.size() <= key.size() && w.seek(key, false);
  w.setOrder(savedOrder);
  // goTo(0) returns the table to the end position it stood on.
  if (wasEof)
    w.goTo(0);
  else
    w.goTo(here);
  if (found) {
    rt.messages().alert(tis("รหัสนี้มีในตารางข้อมูลแล้ว !"), tis("คำเตือน"));
    return false;
  }
  return true;
}

void showWithRecordsAbove(BrowseModel& list) {
  WorkArea& w = list.area();
  if (w.eof()) return list.refresh();
  std::uint32_t here = w.recno();
  int before = 0;
  // Steps back at most one row fewer than the list shows. Example: with ten rows and the current
  // record third in order, before becomes 2, so records one and two appear above it.
  while (before < list.rowCount() - 1) {
    w.skip(-1);
    if (w.bof()) break;
    ++before;
  }
  w.goTo(here);
  list.placeCurrentAt(before);
}

bool browseCodeTable(Runtime& rt, CodeTableWindows& windows, int mode, int table, std::string_view code,
             const std::function<void()>& redraw, std::string_view variable, std::string_view returnAlias,
             bool browse) {
  CallFrame frame(rt, "POPCODE");
  const bool lookUp = mode == popcode_mode::kLookUp;
  const CodeTableInfo& info = codeTable(table);
  WorkAreas& areas = workAreas(rt);
  const std::string initial(code);

  // Runs on every look-up exit. The variable gets the chosen CODE only when the code was accepted
  // and the table is still open; otherwise it gets the text passed in.
  auto finish = [&](bool accepted) {
    if (!variable.empty()) {
      WorkArea* w = areas.find(info.alias);
      rt.vars().set(variable, Value::text(accepted && w ? codeOf(*w) : initial));
    }
    if (redraw) redraw();
    if (!returnAlias.empty()) areas.select(returnAlias);
    return accepted;
  };

  if (!areas.find(info.alias)) {
    // If opening fails, management mode closes all tables and look-up mode restores the variable.
    if (!OPEN(rt, rt.vars().text("CDRV1"), info.alias, "code", false, info.alias, info.alias, info.alias)) {
      if (!lookUp) areas.closeAll();
      return lookUp ? finish(false) : false;
    }
  }
  areas.select(info.alias);
  WorkArea& w = areas.current();
  // An unordered table gets its first index, because the seeks below go by key.
  if (w.order() == 0 && !w.indexes().empty()) w.setOrder(1);

  // An exact match over the code's full width; a longer text is never a code of the table.
  std::string upper = upperAscii(code);
  std::string_view significant = rtrimBlanks(upper);
  const std::size_t width = static_cast<std::size_t>(keyWidth(w));
  // Example: width 6 and "ab  " give "AB", sought as "AB" followed by four blanks; a
  // seven-character code is never sought.
  bool found = significant.size() <= width && w.seek(padRight(significant, width), false);
  std::string start;
  if (found) {
    if (lookUp && !browse) return finish(true);
    // Look-up mode starts the search text at the trimmed code; management mode starts it at the
    // whole upper-cased text.
    start = lookUp ? std::string(significant) : upper;
  } else {
    std::string prefix = trimmedUpper(code);
    // Failing an exact match, the browser goes to the first code beginning with the trimmed text,
    // or to the top with a blank search text.
    if (!prefix.empty() && w.seek(prefix, false)) {
      start = prefix;
    } else {
      w.goTop();
      start.clear();
    }
  }

  CodeBrowser browser(rt, windows, mode, table);
  browser.cGet1 = fitted(start);
  windows.runBrowser(browser);

  // Management mode always ends with every table closed and returns false.
  if (!lookUp) {
    areas.closeAll();
    return false;
  }
  // A window closed on the blank end position accepts nothing.
  bool accepted = browser.lpAccept && !areas.find(info.alias)->eof();
  return finish(accepted);
}

}  // namespace kelvo
