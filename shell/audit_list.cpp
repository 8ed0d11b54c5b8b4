/*
 * Drives the audit-trail browser. AuditList feeds the view rows of the open AUDIT area, searches
 * it, copies a date range to a CSV file, deletes a range, and prints a range as a ruled report.
 * runAuditList opens the table shared, lets the view run the list, then closes every area. remove
 * reopens the table exclusively for the purge and shared again afterwards; the other commands
 * restore the current record or return to the top. Report fonts, pen and margins come from runtime
 * variables such as CFONTn, CHEIGHTn, CPEN1 and LMARGIN.
 */
#include "shell/audit_list.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <system_error>

#include "core/cp874.h"
#include "core/runtime.h"
#include "core/text.h"
#include "devices/sounds.h"
#include "printing/printers.h"
#include "shell/audit_export.h"
#include "shell/trustee.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"

namespace kelvo {

namespace {

constexpr const char* kKey = "DTOS(DATE)+TIME";

// The DTOS(DATE)+TIME key lets a seek on a yyyymmdd text land on the first entry of that day.
bool openAudit(Runtime& rt, bool exclusive) {
  return OPEN(rt, rt.vars().text("CDRV2"), "Audit", kKey, exclusive, tis("บันทึกการแก้ไข"), "Audit");
}

std::string text(WorkArea& a, const char* f) {
  Value v = a.field(f);
  return v.isText() ? v.asText() : std::string();
}

// A number is used as is and a text through leadingNumber; a missing variable or any other type
// gives 0.
double setting(Runtime& rt, std::string_view name) {
  const Value* v = rt.vars().find(name);
  if (!v) return 0;
  if (v->isNumber()) return v->num();
  if (v->isText()) return leadingNumber(v->asText());
  return 0;
}

}  // namespace

const std::array<AuditColumn, 7>& AuditList::columns() {
  static const std::array<AuditColumn, 7> c = {{{"  วันที่", 100},
                                                {"  เวลา", 60},
                                                {"  ลำดับเข้า", 110},
                                                {"  พนักงาน", 80},
                                                {"  รายการ", 140},
                                                {"  ข้อมูลเดิม", 140},
                                                {"  ข้อมูลใหม่", 140}}};
  return c;
}

std::string AuditList::caption() { return tis("  บันทึกการแก้ไขข้อมูลการชั่ง"); }

bool AuditList::maintenanceAllowed() const {
  return Trustee::ofCurrentUser(rt_).has(4);
}

WorkArea& AuditList::table() {
  WorkArea* a = workAreas(rt_).find("AUDIT");
  // Every command goes through here, so calling one while the area is closed throws.
  if (!a) throw std::logic_error("the audit list's table is not open");
  return *a;
}

std::array<std::string, 7> AuditList::row() {
  WorkArea& a = table();
  Value d = a.field("DATE");
  // Fields that are not text, and a DATE that is not a date, show as empty columns.
  return {d.isDate() ? d.asDate().display() : std::string(), text(a, "TIME"),   text(a, "TICKET"),
          text(a, "STAFF"), text(a, "DESCRIP"), text(a, "OLDDATA"), text(a, "NEWDATA")};
}

void AuditList::top() {
  table().goTop();
  view_.refresh();
}

void AuditList::bottom() {
  table().goBottom();
  view_.refresh();
}

bool AuditList::find(std::string_view what) {
  // Both the needle and each row are upper-cased in ASCII only, so Thai text must match byte for
  // byte. A blank needle finds nothing and shows no message.
  std::string needle = upperAscii(trimBlanks(what));
  if (needle.empty()) return false;
  WorkArea& a = table();
  if (a.eof()) return false;
  const std::uint32_t start = a.recno();
  // The search starts after the current record and runs to the end without wrapping round to the
  // top.
  for (a.skip(); !a.eof(); a.skip()) {
    std::string joined;
    // Columns are joined without a separator, so a needle can match across the end of one column
    // and the start of the next.
    for (const auto& t : row()) joined += t;
    if (upperAscii(joined).find(needle) != std::string::npos) {
      view_.refresh();
      return true;
    }
  }
  // On a miss the cursor goes back to the record the search started from.
  a.goTo(start);
  rt_.messages().info(tis("ไม่พบข้อมูลตามที่ระบุ !"), tis("  ส่วนการค้นหาข้อมูลการแก้ไข"));
  view_.refresh();
  return false;
}

void AuditList::save() {
  CallFrame frame(rt_, "AUDITSAVE");
  Date from = rt_.clock().today(), to = from;
  if (!view_.askPeriod(tis("  สำเนาบันทึกการแก้ไข"), from, to)) return;
  char pattern[16];
  Date t = rt_.clock().today();
  // The suggested name is today as ddmmyyyy followed by .TXT, twelve characters, which fit the
  // 16-byte buffer.
  std::snprintf(pattern, sizeof pattern, "%02d%02d%04d.TXT", t.day(), t.month(), t.year());
  std::optional<std::string> file =
      view_.chooseSaveFile(tis("บันทึกเป็นแฟ้มข้อมูล ?"), rt_.vars().text("CDRV3"), "Audit trail", pattern);
  if (!file || file->empty()) return;
  std::filesystem::path path = rt_.paths().resolve(*file);
  std::error_code ec;
  // An existing file is replaced only after the operator confirms. An error while checking
  // existence counts as no file.
  if (std::filesystem::exists(path, ec) &&
      !rt_.messages().yesNo(tis("บันทึกทับแฟ้ม ") + *file + tis(" เดิม ?"), tis("  ส่วนการบันทึกการแก้ไข")))
    return;
  WorkArea& a = table();
  // writeAuditCsv leaves the area at its end, so the browsed record is saved here and restored
  // afterwards.
  const std::uint32_t at = a.recno();
  try {
    writeAuditCsv(a, from, to, path);
  } catch (const std::system_error& e) {
    // A write failure is reported through rt_.fail as a BASE create error carrying the OS error
    // code and the path.
    a.goTo(at);
    ErrorDescription d;
    d.genCode = gencode::kCreate;
    d.osCode = e.code().value();
    d.subsystem = "BASE";
    d.description = "Create error";
    d.fileName = path.string();
    d.operation = "AUDITSAVE";
    rt_.fail(d);
  }
  a.goTo(at);
  rt_.messages().info(tis("ทำสำเนาบันทึกการแก้ไขแล้ว !"), tis("  ส่วนทำสำเนาบันทึกการแก้ไข"));
  view_.refresh();
}

void AuditList::remove() {
  CallFrame frame(rt_, "AUDITDEL");
  Date from = rt_.clock().today(), to = from;
  if (!view_.askPeriod(tis("  ลบบันทึกการแก้ไข"), from, to)) return;
  playEventSound(rt_, 8);
  if (!rt_.messages().yesNo(tis("คุณยืนยันการสั่งลบข้อมูลการแก้ไข ?"), tis("  คำเตือน !"))) return;
  // Deleting needs exclusive use, so every area is closed and the table reopened exclusively.
  // Whether or not that open succeeds, the table is reopened shared and placed at its top.
  WorkAreas& areas = workAreas(rt_);
  areas.closeAll();
  if (openAudit(rt_, true)) {
    purgeAuditPeriod(areas.current(), from, to);
    rt_.messages().info(tis("ทำการลบบันทึกข้อมูลการแก้ไขแล้ว !"), tis("  ส่วนลบบันทึกการแก้ไข"));
  }
  areas.closeAll();
  if (openAudit(rt_, false)) areas.current().goTop();
  view_.refresh();
}

namespace {

// Calls `each` on every entry of the period, in date and time order.
void forAuditPeriod(WorkArea& a, Date from, Date to, const std::function<void()>& each) {
  // A soft seek on the yyyymmdd text lands on the first entry of `from` or later. In a reversed
  // range that entry already lies after `to`, so `each` is never called.
  a.seek(from.dtos(), true);
  for (; !a.eof(); a.skip()) {
    Value d = a.field("DATE");
    if (!d.isDate() || d.asDate() > to) break;
    if (d.asDate() >= from) each();
  }
}

}  // namespace

std::uint32_t countAuditPeriod(WorkArea& a, Date from, Date to) {
  std::uint32_t n = 0;
  forAuditPeriod(a, from, to, [&] { ++n; });
  return n;
}

std::uint32_t purgeAuditPeriod(WorkArea& a, Date from, Date to) {
  // Entries are marked deleted, committed, then packed. The result is the fall in reccount across
  // the pack.
  forAuditPeriod(a, from, to, [&] { a.setDeleted(true); });
  a.commit();
  std::uint32_t before = a.reccount();
  a.pack();
  a.commit();
  return before - a.reccount();
}

std::size_t recordAuditReport(Runtime& rt, WorkArea& audit, Date from, Date to, printing::Document& doc,
                              const printing::TextMetrics& metrics, int pageWidth, int pageHeight) {
  // Report fonts are sized in points; the document is in dots.
  auto font = [&](int n) {
    std::string i = std::to_string(n);
    printing::Font f;
    f.face = rt.vars().text("CFONT" + i);
    double h = setting(rt, "CHEIGHT" + i), w = setting(rt, "CWIDTH" + i);
    f.height = static_cast<int>(std::lround(h * doc.dpiY() / 72.0));
    f.width = static_cast<int>(std::lround(w * doc.dpiX() / 72.0));
    if (f.height == 0) f.height = -doc.dpiY() / 7;
    return f;
  };
  const printing::Font f1 = font(1), f3 = font(3);
  int pen = static_cast<int>(setting(rt, "CPEN1"));
  // The pen width is at least 1, even when CPEN1 is missing or zero.
  if (pen < 1) pen = 1;
  // The margin variables are multiplied by the document's dots per inch, so they are read as
  // inches.
  const int left = static_cast<int>(setting(rt, "LMARGIN") * doc.dpiX());
  const int right = pageWidth - static_cast<int>(setting(rt, "RMARGIN") * doc.dpiX());
  const int top = static_cast<int>(setting(rt, "TMARGIN") * doc.dpiY());
  const int bottom = pageHeight - static_cast<int>(setting(rt, "BMARGIN") * doc.dpiY());
  const int line = metrics.lineHeight(f1);
  const int charWidth = std::max(1, metrics.textWidth(f1, "0"));
  const int gap = 4 * charWidth;

  struct Col {
    const char* title;
    int chars;
    int x = 0;
  };
  std::array<Col, 7> cols = {{{"วันที่", 12}, {"เวลา", 8}, {"ลำดับเข้า", 10}, {"พนักงาน", 8},
                              {"รายการ", 15}, {"ข้อมูลเดิม", 15}, {"ข้อมูลใหม่", 15}}};
  // Starting at -gap leaves out the gap after the last column. With a digit width of 10 dots the
  // gap is 40, and the 83 characters give 830 + 6 × 40 = 1070 dots. The table is centred between
  // the margins but never starts left of the left margin.
  int width = -gap;
  for (auto& c : cols) width += c.chars * charWidth + gap;
  int x = std::max(left, left + (right - left - width) / 2);
  for (auto& c : cols) {
    c.x = x;
    x += c.chars * charWidth + gap;
  }
  // Each vertical rule sits half a gap left of its column. After the loop, x is one gap past the
  // last column, so tableRight lies half a gap after it.
  const int tableLeft = cols.front().x - gap / 2, tableRight = x - gap / 2;
  const std::string title = tis("รายงานบันทึกการแก้ไขข้อมูล ช่วงวันที่ ") + from.display() + tis(" ถึง ") + to.display();
  const std::string stamp = tis("วันที่ ") + rt.clock().today().display() + " , " + rt.clock().time();

  int page = 0, y = 0, rowsTop = 0;
  // Draws the vertical rules from the heading's top rule down to the current y, closes the table
  // with a bottom rule, and prints the page number one line above the bottom margin.
  auto closePage = [&] {
    for (const auto& c : cols) doc.line(c.x - gap / 2, rowsTop, c.x - gap / 2, y, pen);
    doc.line(tableRight, rowsTop, tableRight, y, pen);
    doc.line(tableLeft, y, tableRight, y, pen);
    doc.text(left, bottom - line, tis("หน้า ") + std::to_string(page), f1);
  };
  // Each page prints the stamp line, the title centred in font 3, and then the column headings
  // between two rules; rowsTop marks where the vertical rules begin.
  auto openPage = [&] {
    doc.startPage();
    ++page;
    y = top;
    doc.text(left, y, stamp, f1);
    y += line;
    doc.text((left + right) / 2, y, title, f3, printing::Align::Center);
    y += metrics.lineHeight(f3) + line / 2;
    rowsTop = y;
    doc.line(tableLeft, y, tableRight, y, pen);
    for (const auto& c : cols) doc.text(c.x, y, tis(c.title), f1);
    y += line;
    doc.line(tableLeft, y, tableRight, y, pen);
  };
  std::size_t n = 0;
  openPage();
  // A reversed range still prints one page, with headings and no rows.
  if (!(from > to)) {
    audit.seek(from.dtos(), true);
    Value d;
    for (; !audit.eof(); audit.skip()) {
      d = audit.field("DATE");
      if (!d.isDate() || d.asDate() > to) break;
      if (d.asDate() < from) continue;
      // A new page starts when the next row and one more line would reach the page-number line at
      // bottom - line.
      if (y + 2 * line > bottom - line) {
        closePage();
        openPage();
      }
      std::array<std::string, 7> texts = {d.asDate().display(), text(audit, "TIME"),    text(audit, "TICKET"),
                                          text(audit, "STAFF"), text(audit, "DESCRIP"), text(audit, "OLDDATA"),
                                          text(audit, "NEWDATA")};
      for (std::size_t i = 0; i < cols.size(); ++i) doc.text(cols[i].x, y, std::string(rtrimBlanks(texts[i])), f1);
      y += line;
      ++n;
    }
  }
  closePage();
  return n;
}

void AuditList::report() {
  CallFrame frame(rt_, "AUDITREP");
  Date from = rt_.clock().today(), to = from;
  if (!view_.askPeriod(tis("  พิมพ์บันทึกการแก้ไข"), from, to)) {
    view_.refresh();
    return;
  }
  printing::PrintRequest request;
  request.document = "Audit trail";
  request.preview = true;
  request.resolution = printing::kReportResolution;
  // When no job opens, nothing is printed; in either case the browser then returns to the top.
  auto job = printing::printers(rt_).service().open(request);
  if (job) {
    printing::Document doc = job->document();
    printing::PageSize page = job->page(false);
    // The job also serves as the text metrics for measuring fonts.
    recordAuditReport(rt_, table(), from, to, doc, *job, page.width, page.height);
    job->finish(doc);
  }
  top();
}

bool runAuditList(Runtime& rt, AuditListView& view) {
  CallFrame frame(rt, "AUDITLIST");
  WorkAreas& areas = workAreas(rt);
  // Every area is closed first, so the audit table becomes the current area. If it fails to open,
  // nothing is left open and false is returned.
  areas.closeAll();
  if (!openAudit(rt, false)) {
    areas.closeAll();
    return false;
  }
  areas.current().goTop();
  AuditList list(rt, view);
  ClosingAreas closing(rt, ClosingAreas::Scope::All);
  view.run(list);
  // The areas are closed once the view's run has returned.
  closing.close();
  return true;
}

}  // namespace kelvo
