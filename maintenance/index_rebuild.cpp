/*
 * Runs the file maintenance dialog: ten lines, nine tickable boxes, and for each ticked line an
 * exclusive open, a pack and a rebuild of any index that is missing or unreadable. IndexRebuild
 * holds the ticks, the status text and a flag shared by the two WData lines, so the weighing table
 * is packed once per start() although two lines name it. A window shows the dialog and calls
 * start(), which walks the lines in order.
 */
#include "maintenance/index_rebuild.h"

#include <filesystem>

#include "core/cp874.h"
#include "core/text.h"
#include "devices/sounds.h"
#include "maintenance/site_files.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"

namespace kelvo::maintenance {

namespace fs = std::filesystem;

std::vector<MaintenanceLine> maintenanceLines(Runtime& rt) {
  std::string caption;
  // The caption comes from the CTABLE variable with blanks trimmed; it stays empty when the
  // variable is missing or not text.
  if (const Value* v = rt.vars().find("CTABLE"); v && v->isText()) caption = std::string(trimBlanks(v->asText()));
  // Lines stay ordered by box, counted from 1 without gaps, because boxLabels and the ticks index
  // by box; both box 9 lines share one tick.
  return {
      {1, tis("ตารางรหัส&บริษัท"), "CDRV1", "COMPANY", "COMPANY", "CODE", tis("ตารางรหัสบริษัท")},
      {2, tis("ตารางรหัส&สินค้า"), "CDRV1", "PRODUCT", "PRODUCT", "CODE", tis("ตารางรหัสสินค้า")},
      {3, tis("ตารางรหัส&ประเภท"), "CDRV1", "CARTYPE", "CARTYPE", "CODE", tis("ตารางรหัสประเภท")},
      {4, tis("ตารางรหัส&ทะเบียนรถ"), "CDRV1", "TRUCKDT", "TRUCKDT", "CODE", tis("ตารางรหัสทะเบียนรถ")},
      {5, tis("ตารางรหัส&") + caption, "CDRV1", "SUBCON", "SUBCON", "CODE", tis("ตารางรหัส") + caption},
      {6, tis("ตารางรหัส&ผู้ใช้"), "CDRV1", "USERLIST", "USERLIST", "CODE", tis("ตารางรหัสผู้ใช้โปรแกรม")},
      {7, tis("ตารางรหัส&รายงาน"), "CDRV1", "REPLIST", "REPLIST", "CODE", tis("ตารางรหัสรายงาน")},
      {8, tis("แฟ้มบันทึกการแ&ก้ไข"), "CDRV2", "AUDIT", "AUDIT", "DTOS(DATE)+TIME", tis("บันทึกการแก้ไข")},
      {9, tis("แฟ้มข้อมูลการ&บันทึก"), "CDRV2", "WDATA", "WDATA", "STAT+TRUCK", tis("ข้อมูลการชั่งรถ")},
      {9, tis("แฟ้มข้อมูลการ&บันทึก"), "CDRV2", "WDATA", "WDATA2", "DTOS(DAYIN)+TMIN+TICKET1", tis("ข้อมูลการบันทึก")},
  };
}

IndexRebuild::IndexRebuild(Runtime& rt) : rt_(rt), lines_(maintenanceLines(rt)), status_(tis("ส่วนบำรุงรักษาแฟ้ม")) {
  // Every box starts ticked, so pressing start at once maintains every table.
  ticked_.fill(true);
  workAreas(rt_).closeAll();
}

std::string IndexRebuild::title() { return tis("  การบำรุงรักษาแฟ้มข้อมูล"); }
std::string IndexRebuild::startLabel() { return tis("เ&ริ่ม"); }
std::string IndexRebuild::cancelLabel() { return tis("&ยกเลิก"); }

std::vector<std::string> IndexRebuild::boxLabels() const {
  std::vector<std::string> labels;
  // labels grows by one for each new box, so the tenth line (box 9) finds nine labels already
  // there and adds none.
  for (const MaintenanceLine& l : lines_)
    if (static_cast<int>(labels.size()) < l.box) labels.push_back(l.label);
  return labels;
}

std::vector<LineOutcome> IndexRebuild::start(const std::function<void()>& redraw) {
  std::vector<LineOutcome> out;
  // Reset on each run so the first WData line of this run packs the table again.
  weighingsDone_ = false;
  for (const MaintenanceLine& l : lines_) {
    // Only ticked lines change the status and redraw; unticked ones still pass through
    // rebuildLine, which answers Skipped, giving ten outcomes.
    if (ticked(l.box)) {
      status_ = tis("แฟ้ม ") + l.name;
      if (redraw) redraw();
    }
    out.push_back(rebuildLine(l));
  }
  return out;
}

LineOutcome IndexRebuild::rebuildLine(const MaintenanceLine& l) {
  WorkAreas& w = workAreas(rt_);
  w.closeAll();
  if (!ticked(l.box)) return LineOutcome::Skipped;
  const TableDef& def = *findTable(l.table);
  std::string dir = tableDirectory(rt_, def);
  LineOutcome outcome = LineOutcome::Rebuilt;
  std::error_code ec;
  // A missing table file is reported and counted Missing without any open; the tone still follows.
  if (!fs::exists(rt_.paths().resolve(dir + def.file + ".DBF"), ec)) {
    rt_.messages().alert(tis("ไม่พบแฟ้ม") + l.name, tis("ส่วนบำรุงรักษาแฟ้มข้อมูล"));
    outcome = LineOutcome::Missing;
  } else if (l.table == "WDATA" && weighingsDone_) {
    // Packed and both indexes built already, in the first line's exclusive use.
  } else if (!NET_USE(rt_, dir + def.file, true, 5, def.alias)) {
    // When exclusive use fails, weighingsDone_ stays false, so the second WData line asks for the
    // table again.
    rt_.messages().alert(l.name + tis("ถูกใช้งานอยู่"), tis("  ส่วนบำรุงรักษาแฟ้มข้อมูล"));
    outcome = LineOutcome::InUse;
  } else {
    WorkArea& a = w.current();
    // The pack builds the attached indexes anew and puts them in place with the packed table
    // in one commit: a sound index is attached for it. One that is missing or cannot be read
    // is built afterwards from its definition (built whole under a temporary name, then put
    // in place).
    std::vector<const IndexDef*> later;
    for (const IndexDef& ix : def.indexes) {
      fs::path p = rt_.paths().resolve(dir + ix.file + ".NTX");
      // An index is sound only when its file exists and opens without a RuntimeError; otherwise it
      // is built after the pack.
      bool sound = false;
      if (fs::exists(p, ec)) {
        try {
          NtxFile::open(p, true, rt_.env());
          sound = true;
        } catch (const RuntimeError&) {
        }
      }
      if (sound)
        a.attachIndex(p);
      else
        later.push_back(&ix);
    }
    // The pack runs with only the sound indexes attached; they are then detached and the rest are
    // built from the packed table.
    a.pack(progress_);
    a.clearIndexes();
    for (const IndexDef* ix : later) a.buildIndex(rt_.paths().resolve(dir + ix->file + ".NTX"), ix->key, progress_);
    a.unlockAll();
    a.close();
    // Set only after a completed pack, which turns the second WData line into a report.
    if (l.table == "WDATA") weighingsDone_ = true;
  }
  w.closeAll();
  // The tick plays for Missing, InUse and Rebuilt lines, not for Skipped ones, which returned
  // earlier.
  playTone(rt_, 800, 1);
  return outcome;
}

void runFileMaintenance(Runtime& rt, IndexRebuildWindow& window) {
  IndexRebuild dialog(rt);
  // The dialog's constructor has already closed every work area; they are closed again once the
  // window returns.
  playEventSound(rt, 5);
  window.run(dialog);
  workAreas(rt).closeAll();
}

}  // namespace kelvo::maintenance
