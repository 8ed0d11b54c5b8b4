/*
 * Provides the code editor, a form over one record of the current work area, built for each table
 * from fixed layouts. The constructor copies the record's fields into buffers, or the blank end
 * position's fields when adding. The window fills the buffers through set, or through leave, which
 * also validates. save writes them back under a table lock after checking rights and duplicates
 * again. runCodeEditor runs the editor from a browser and afterwards puts the browser's list back
 * on the right record; the password and rights buttons pass on to the user dialogs.
 */
#include "codetables/code_editor.h"

#include <cstdlib>

#include "codetables/code_browser.h"
#include "codetables/code_tables.h"
#include "core/cp874.h"
#include "core/runtime.h"
#include "core/text.h"
#include "shell/trustee.h"
#include "storage/expr/picture.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"

namespace kelvo {

namespace {

using Check = EditorField::Check;

// One form field as laid out: the column name, label, display picture, exit check and a hint shown
// beside it.
struct FieldLayout {
  const char* name;
  std::string label;
  std::string picture;
  Check check = Check::None;
  std::string hint;
};

// An empty setting falls back to the default, so an unset CUNIT gives "sqm".
std::string configured(Runtime& rt, const char* name, const char* fallback) {
  std::string v = rt.vars().text(name);
  return v.empty() ? fallback : v;
}

// Tables are numbered 1 to 7; table 7 and any other number get the last layout. Columns listed
// here that a table lacks are skipped when the form is built.
std::vector<FieldLayout> specsFor(Runtime& rt, int table) {
  const std::string unit = configured(rt, "CUNIT", "sqm");
  const std::string price = configured(rt, "FPRCPIC", "999,999.99");
  const std::string caption = rt.vars().text("CTABLE");
  const std::string remarks = tis("หมายเหตุ");
  switch (table) {
    case 1:
      return {{"CODE", tis("รหัสบริษัท"), "@!", Check::Code},
              {"NAME", tis("ชื่อบริษัท"), "", Check::NotEmpty},
              {"ADDR1", tis("ที่อยู่"), ""},
              {"ADDR2", "", ""},
              {"PLACE1", tis("สถานที่ส่งของ"), ""},
              {"PLACE2", "", ""},
              {"REMARKS", remarks, ""}};
    case 2:
      return {{"CODE", tis("รหัสสินค้า"), "@!", Check::Code},
              {"NAME", tis("ชื่อสินค้า"), "", Check::NotEmpty},
              {"RATE", tis("กก./") + unit, "99,999.999"},
              {"PRICE_K", tis("ราคา/กก."), price},
              {"PRICE_T", tis("ราคา/ตัน"), price},
              {"PRICE_Q", tis("ราคา/") + unit, price},
              {"PRICE_C", tis("ราคา/เที่ยว"), price},
              {"REMARKS", remarks, ""}};
    case 3:
      return {{"CODE", tis("รหัสประเภท"), "@!", Check::Code},
              {"NAME", tis("ประเภทการชั่ง"), "", Check::NotEmpty},
              {"QIN", tis("ลำดับเข้า"), "9999999999"},
              {"QOUT", tis("ลำดับออก"), "9999999999"},
              {"FACTOR", tis("การคำนวณ"), "9", Check::Factor,
               tis("(0=ไม่คิด,1=กก.,2=ตัน,3=") + unit + tis(",4=เที่ยว)")},
              {"REMARKS", remarks, ""}};
    case 4:
      return {{"CODE", tis("ทะเบียนรถ"), "@!", Check::Code},
              {"NAME", tis("รายการ"), "", Check::NotEmpty},
              {"DRIVER", tis("พนักงานขับรถ"), ""},
              {"WEIGHT", tis("น้ำหนักรถ"), "999999"},
              {"REMARKS", remarks, ""}};
    case 5:
      return {{"CODE", tis("รหัส") + caption, "@!", Check::Code},
              {"NAME", tis("ชื่อ") + caption, "", Check::NotEmpty},
              {"DESCRIP", tis("รายละเอียด"), ""},
              {"REMARKS", remarks, ""}};
    case 6:
      return {{"CODE", tis("รหัสรายงาน"), "@!", Check::Code}, {"NAME", tis("ชื่อรายงาน"), "", Check::NotEmpty}};
    default:
      return {{"CODE", tis("รหัสพนักงาน"), "@!", Check::Code},
              {"NAME", tis("ชื่อพนักงาน"), "", Check::NotEmpty},
              {"REMARKS", remarks, ""}};
  }
}

std::string titleFor(Runtime& rt, int table, bool adding) {
  switch (table) {
    case 1: return tis(adding ? "  เพิ่มข้อมูลรหัสบริษัท" : "  แก้ไขข้อมูลรหัสบริษัทเดิม");
    case 2: return tis(adding ? "  เพิ่มข้อมูลรหัสสินค้า" : "  แก้ไขข้อมูลรหัสสินค้าเดิม");
    case 3: return tis(adding ? "  เพิ่มข้อมูลรหัสประเภทการชั่ง" : "  แก้ไขข้อมูลรหัสประเภทการชั่ง");
    case 4: return tis(adding ? "  เพิ่มข้อมูลรหัสทะเบียนรถ" : "  แก้ไขข้อมูลรหัสทะเบียนรถ");
    case 5: return tis(adding ? "  เพิ่มข้อมูลรหัส" : "  แก้ไขข้อมูลรหัส") + rt.vars().text("CTABLE");
    case 6: return tis(adding ? "  เพิ่มข้อมูลรหัสรายงาน" : "  แก้ไขข้อมูลรหัสรายงาน");
    default: return tis(adding ? "  เพิ่มข้อมูลรหัสพนักงานใหม่" : "  แก้ไขข้อมูลรหัสพนักงานเดิม");
  }
}

// The form heights are indexed by table minus one, so the table number must lie between 1 and 7.
constexpr int kHeights[] = {290, 310, 260, 230, 200, 140, 170};

// Drops commas and blanks before strtod, so "1,234.50" gives 1234.5. strtod stops at the first
// other character, and nothing typed gives 0.
double parseNumber(std::string_view typed) {
  std::string digits;
  for (char c : typed)
    if (c != ',' && c != ' ') digits.push_back(c);
  return digits.empty() ? 0 : std::strtod(digits.c_str(), nullptr);
}

// These are the tables whose codes go into file names, as the alert in codeFits says.
bool fileCodeTable(int table) { return table == 3 || table == 6 || table == kUserTable; }

}  // namespace

CodeEditor::CodeEditor(Runtime& rt, CodeTableWindows& windows, int table, bool adding)
    : rt_(rt), windows_(windows), table_(table), adding_(adding), title_(titleFor(rt, table, adding)) {
  height_ = kHeights[table - 1];
  WorkArea& w = workAreas(rt_).current();
  // recno_ of 0 marks a new record; when editing, save goes back to recno_.
  recno_ = adding ? 0 : w.recno();
  if (adding) w.goTo(0);  // the blank end position: every field reads blank or zero
  for (FieldLayout& s : specsFor(rt_, table)) {
    int i = w.fieldIndex(s.name);
    if (i < 0) continue;  // a table of an earlier installation without the field
    const DbfField& f = w.table().fields()[static_cast<std::size_t>(i)];
    EditorField e;
    e.name = s.name;
    e.label = std::move(s.label);
    e.picture = std::move(s.picture);
    e.check = s.check;
    e.hint = std::move(s.hint);
    e.width = f.width;
    e.numeric = f.type == 'N';
    e.decimals = f.decimals;
    // WEIGHT can be changed only when CTRKHIS is "1".
    e.readOnly = e.name == "WEIGHT" && rt_.vars().text("CTRKHIS") != "1";
    Value v;
    w.readField(i, v);
    fields_.push_back(std::move(e));
    buffers_.push_back(v);
  }
  // A snapshot of the values read, so an edit writes only the fields that changed. oldCode_ lets
  // codeIsFree pass an unchanged code.
  original_ = buffers_;
  oldCode_ = codeBuffer();
  // The password and rights buttons appear only when editing an existing user and the current user
  // holds right 14.
  passwordButtons_ = table == kUserTable && !adding && Trustee::ofCurrentUser(rt_).has(14);
}

// Returns the first Check::Code field, or empty when the layout has none or that field was
// skipped.
std::string CodeEditor::codeBuffer() const {
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].check == Check::Code) return buffers_[i].asText();
  return {};
}

std::string CodeEditor::text(std::size_t i) const {
  const EditorField& f = fields_[i];
  if (f.numeric) return transform(buffers_[i], f.picture);
  return buffers_[i].isText() ? buffers_[i].asText() : valueText(buffers_[i]);
}

// Example: with width 6 and picture "@!", typed "ab" is stored as "AB" followed by four blanks;
// longer text is cut to the width. Read-only fields ignore input.
void CodeEditor::set(std::size_t i, std::string_view typed) {
  const EditorField& f = fields_[i];
  if (f.readOnly) return;
  if (f.numeric) {
    buffers_[i] = Value::number(parseNumber(typed), f.width, f.decimals);
  } else {
    std::string s(typed.substr(0, std::min<std::size_t>(typed.size(), static_cast<std::size_t>(f.width))));
    if (f.picture == "@!") s = upperAscii(s);
    buffers_[i] = Value::text(padRight(s, static_cast<std::size_t>(f.width)));
  }
}

// A blank code fails without a message. For file-named tables an unsafe code raises an alert. Last
// comes the duplicate check against the code the record had.
bool CodeEditor::codeFits(std::string_view code) {
  if (trimBlanks(code).empty()) return false;
  if (fileCodeTable(table_) && !codeIsFileSafe(rtrimBlanks(code))) {
    rt_.messages().alert(tis("รหัสนี้ใช้ตั้งชื่อแฟ้ม: ห้ามมี / \\ : . หรืออักขระควบคุม"), tis("คำเตือน"));
    return false;
  }
  return codeIsFree(rt_, oldCode_, code);
}

bool CodeEditor::validate(std::size_t i) {
  const EditorField& f = fields_[i];
  const Value& v = buffers_[i];
  switch (f.check) {
    case Check::None: return true;
    case Check::Code: return codeFits(v.asText());
    case Check::NotEmpty: return !v.isEmpty();
    case Check::Factor: {
      std::string_view s = trimBlanks(v.asText());
      // Exactly one digit from 0 to 4, the choices the hint lists.
      return s.size() == 1 && s[0] >= '0' && s[0] <= '4';
    }
  }
  return true;
}

bool CodeEditor::leave(std::size_t i, std::string_view typed) {
  set(i, typed);
  // The typed value stays in the buffer even when the check fails.
  return validate(i);
}

void CodeEditor::password() {
  if (!passwordButtons_) return;
  changePassword(rt_, windows_);
}

void CodeEditor::rights() {
  if (!passwordButtons_) return;
  editRights(rt_, windows_);
}

void CodeEditor::write(WorkArea& w, bool all) {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].readOnly && !all) continue;
    // With all set, every field is written, read-only ones too, as for a new record; otherwise
    // only changed, editable fields are written.
    if (all || !(buffers_[i] == original_[i])) w.setField(fields_[i].name, buffers_[i]);
  }
}

bool CodeEditor::save() {
  std::string code = codeBuffer();
  // A blank code closes without saving: saved() stays false, and runCodeEditor returns the list to
  // its record.
  if (trimBlanks(code).empty()) {
    closing_ = true;
    return true;
  }
  if (!mayChangeCodeTable(rt_, table_)) {
    rt_.messages().info(tis("คุณไม่มีอำนาจในงานส่วนนี้ !"), tis("  ส่วนตารางรหัส"));
    return false;
  }
  // codeFits is reused here for its alert, and it returns false.
  if (fileCodeTable(table_) && !codeIsFileSafe(rtrimBlanks(code))) return codeFits(code);
  WorkArea& w = workAreas(rt_).current();
  // The duplicate check again, under the table's lock: another workstation may have added
  // the code since the field was left.
  FIL_LOCK(rt_, 0);
  // Editing writes to the record the form was opened on, wherever the pointer stands now.
  if (!adding_) w.goTo(recno_);
  if (code != oldCode_ && !codeIsFree(rt_, oldCode_, code)) {
    // The lock is released on this exit too.
    w.unlockAll();
    return false;
  }
  if (adding_) {
    // A new record is appended and every field is written to it, read-only fields included.
    ADD_REC(rt_, 0);
    write(w, true);
  } else {
    write(w, false);
  }
  w.commit();
  // For an added record, this is the new record's number.
  recno_ = w.recno();
  w.unlockAll();
  saved_ = true;
  closing_ = true;
  return true;
}

void runCodeEditor(CodeBrowser& browser, CodeTableWindows& windows, bool adding) {
  Runtime& rt = browser.runtime();
  WorkArea& w = browser.area();
  // The browser's area is made current, because the editor works on workAreas(rt).current().
  WorkAreas::Select here(workAreas(rt), w.number());
  // 0 means the end position, to which goTo(0) returns.
  std::uint32_t remembered = w.eof() ? 0 : w.recno();
  CodeEditor editor(rt, windows, browser.table(), adding);
  windows.runEditor(editor);
  if (editor.saved()) {
    // After an add, the new record, where save left the table, is shown with the records before it
    // above.
    if (adding) {
      showWithRecordsAbove(browser.list());
      return;
    }
  } else {
    // Without a save the pointer goes back, because adding moved it to the end position.
    w.goTo(remembered);
  }
  browser.list().refresh();
}

}  // namespace kelvo
