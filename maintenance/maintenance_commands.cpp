/*
 * Wraps the weighing backup, purge and restore and the code table copies in the operator's
 * dialogs. Each command gets a period or a file through MaintenanceWindows, confirms an overwrite
 * or deletion with the confirm sound and a yes/no question, calls the work in weighing_files.h or
 * code_table_files.h, and turns the outcome and counts into a message. The code table commands
 * share one loop that differs only by direction.
 */
#include "maintenance/maintenance_commands.h"

#include <cstdio>

#include "core/cp874.h"
#include "devices/sounds.h"
#include "maintenance/code_table_files.h"
#include "maintenance/site_files.h"
#include "storage/work_areas.h"

namespace kelvo::maintenance {

namespace fs = std::filesystem;

namespace {

// Paths become code page 874 text, lossily, so they can sit inside the Thai messages.
std::string fileText(const fs::path& p) { return toCp874Lossy(p.string()); }

std::string count(std::uint32_t n) { return std::to_string(n); }

// One text shared by the purge and the restore, built on first use.
const std::string& weighingsInUse() {
  static const std::string t = tis("แฟ้มข้อมูลการชั่งกำลังถูกใช้งาน");
  return t;
}

}  // namespace

std::string backupFileName(Date today) {
  char name[16];
  // Day and month padded to two digits and the year to four: eight digits, the extension and the
  // terminator take 13 of the 16 bytes.
  std::snprintf(name, sizeof name, "%02d%02d%04d.dbf", today.day(), today.month(), today.year());
  return name;
}

void backUpWeighings(Runtime& rt, MaintenanceWindows& windows) {
  workAreas(rt).closeAll();
  const std::string title = tis("  ส่วนการทำสำเนาข้อมูล");
  Date today = rt.clock().today();
  std::optional<Period> p = windows.period(tis("  ส่วนทำสำเนาข้อมูล"), today);
  if (!p) return;
  // The chooser opens in the backup directory in create mode with today's proposed name; the
  // period's dates do not enter the name.
  std::optional<fs::path> file = windows.chooseFile(tis("  เลือกสร้างแฟ้มสำเนาข้อมูล"),
                                                    rt.paths().resolve(backupDirectory(rt)), "Weighing data",
                                                    backupFileName(today), true);
  if (!file) return;
  // Refused before the overwrite question, so the backup never writes over one of the site's
  // tables, indexes or the VARFILE file.
  if (isSiteFile(rt, *file)) {
    rt.messages().stop(tis("แฟ้ม ") + fileText(*file) + tis(" เป็นแฟ้มของระบบ เลือกแฟ้มอื่น"), title);
    return;
  }
  std::error_code ec;
  // Only an existing file brings the confirm sound and the question; a no ends the command.
  if (fs::exists(*file, ec)) {
    playEventSound(rt, kSoundConfirm);
    if (!rt.messages().yesNo(tis("เขียนทับแฟ้ม ") + fileText(*file) + " ?", title)) return;
  }
  BackupResult r = backupWeighings(rt, *p, *file);
  if (r.outcome != Outcome::Done) return;  // OPEN has said why
  // Only a Done backup reaches this message, which gives the number of records copied.
  rt.messages().info(tis("การทำสำเนาข้อมูลเรียบร้อย") + "\n" + count(r.copied) + tis(" รายการ"), title);
}

void purgeWeighings(Runtime& rt, MaintenanceWindows& windows) {
  workAreas(rt).closeAll();
  const std::string question = tis("  ส่วนสั่งลบข้อมูล");
  playEventSound(rt, kSoundConfirm);
  // The first question comes before the period, so a no ends the command before anything is
  // counted.
  if (!rt.messages().yesNo(tis("คุณต้องการลบข้อมูล !"), question)) return;
  std::optional<Period> p = windows.period(tis("  ส่วนการลบข้อมูลการชั่ง"), rt.clock().today());
  if (!p) return;
  // The confirmation says how many weighings go, counted before anything changes.
  PurgeCount c = countPurge(rt, *p);
  if (c.outcome != Outcome::Done) return;  // OPEN has said why
  playEventSound(rt, kSoundConfirm);
  std::string confirm = tis("คุณยืนยันการสั่งลบข้อมูล !") + "\n" + tis("ข้อมูลการชั่งที่จะลบ ") + count(c.inPeriod) +
                        tis(" รายการ");
  // The second count is shown only when non-zero: 12 in the period and none marked before give two
  // lines; 3 marked before add a third.
  if (c.markedBefore) confirm += "\n" + tis("และรายการที่ถูกลบไว้แล้ว ") + count(c.markedBefore) + tis(" รายการ");
  if (!rt.messages().yesNo(confirm, question)) return;
  // The done message reports removed as returned by the purge itself, not the count shown in the
  // confirmation.
  PurgeResult r = purgeWeighings(rt, *p);
  if (r.outcome == Outcome::WeighingsInUse) {
    rt.messages().alert(weighingsInUse(), tis("  ส่วนการลบข้อมูล"));
    return;
  }
  rt.messages().info(tis("การลบข้อมูลการชั่งเรียบร้อย") + "\n" + count(r.removed) + tis(" รายการ"),
                     tis("  ส่วนการลบข้อมูล"));
}

void restoreWeighings(Runtime& rt, MaintenanceWindows& windows) {
  workAreas(rt).closeAll();
  const std::string title = tis("  ส่วนการอ่านแฟ้มสำเนาข้อมูล");
  // Not in create mode, and filtered to .dbf files in the backup directory.
  std::optional<fs::path> file = windows.chooseFile(tis("  เลือกแฟ้มสำเนาข้อมูลการชั่ง"),
                                                    rt.paths().resolve(backupDirectory(rt)), "Weighing data", "*.dbf",
                                                    false);
  if (!file) return;
  // Each failed outcome gets its own message and ends the command; only Done reaches the summary.
  RestoreResult r = restoreWeighings(rt, *file);
  switch (r.outcome) {
    case Outcome::WeighingsInUse:
      rt.messages().alert(weighingsInUse(), tis("  ส่วนอ่านแฟ้มสำเนาข้อมูล"));
      return;
    case Outcome::SourceInUse:
      rt.messages().alert(tis("แฟ้ม ") + fileText(*file) + tis(" กำลังถูกใช้งาน"),
                          tis("  ส่วนการอ่านแฟ้นสำเนาข้อมูล"));
      return;
    case Outcome::SourceMissing:
      rt.messages().alert(tis("ไม่พบแฟ้ม ") + fileText(*file), title);
      return;
    case Outcome::SourceNotWeighings:
    // A source that is not a weighing backup and a target that is a site file share one stop
    // message, with the detail in parentheses when there is one.
    case Outcome::TargetIsSiteFile:
      rt.messages().stop(tis("แฟ้ม ") + fileText(*file) + tis(" ไม่ใช่แฟ้มสำเนาข้อมูลการชั่ง") +
                             (r.detail.empty() ? std::string() : " (" + r.detail + ")"),
                         title);
      return;
    case Outcome::Done: break;
  }
  // Two counts: records added and records whose deletion mark was undone.
  rt.messages().info(tis("การอ่านข้อมูลเสร็จเรียบร้อย") + "\n" + tis("เพิ่ม ") + count(r.added) + tis(" รายการ, ยกเลิกการลบ ") +
                         count(r.undeleted) + tis(" รายการ"),
                     title);
}

namespace {

void copyCodeTables(Runtime& rt, MaintenanceWindows& windows, CopyDirection direction) {
  // Only the progress title depends on the direction; questions and messages use one title for
  // both.
  const std::string progressTitle = direction == CopyDirection::ToBackup ? tis("  ส่วนทำสำเนาข้อมูลตารางรหัส")
                                                                         : tis("  ส่วนอ่านข้อมูลตารางรหัส");
  const std::string title = tis("  ส่วนการอ่านตารางรหัส");
  // copyCodeTable asks only when the target exists; rt and title are captured by reference and
  // outlive the loop.
  auto ask = [&](const fs::path& target) {
    playEventSound(rt, kSoundConfirm);
    return rt.messages().yesNo(tis("เขียนทับแฟ้ม ") + fileText(target) + " ?", title);
  };
  for (const CodeTableFile& f : codeTableFiles(rt)) {
    // Each file's text is shown before its copy, so any question or message appears over the file
    // it concerns.
    windows.progress(progressTitle, f.text);
    CopyResult r = copyCodeTable(rt, f, direction, ask);
    switch (r.outcome) {
      case CopyOutcome::SourceMissing: rt.messages().info(tis("ไม่พบแฟ้ม ") + fileText(r.source), title); break;
      // Names the live table: the source when backing up, the target when restoring.
      case CopyOutcome::InUse:
        rt.messages().alert(f.text + tis("ถูกใช้งานอยู่") + "\n" +
                                fileText(direction == CopyDirection::ToBackup ? r.source : r.target),
                            title);
        break;
      case CopyOutcome::BadSource:
        // detail is the reason the soundness check gave, such as a missing field or an exception's
        // text, converted to code page 874 first.
        rt.messages().stop(tis("แฟ้ม ") + fileText(r.source) + tis(" เสียหาย ไม่ได้อ่านกลับ") + " (" + toCp874(r.detail) + ")",
                           title);
        break;
      case CopyOutcome::SameFile:
        rt.messages().stop(tis("แฟ้มต้นทางและปลายทางเป็นแฟ้มเดียวกัน ") + fileText(r.target), title);
        break;
      case CopyOutcome::Copied:
      // A completed copy or a declined overwrite passes without a message.
      case CopyOutcome::Declined: break;
    }
  }
  // The progress window is closed once, after all seven files.
  windows.done();
}

}  // namespace

void backUpCodeTables(Runtime& rt, MaintenanceWindows& windows) { copyCodeTables(rt, windows, CopyDirection::ToBackup); }
void restoreCodeTables(Runtime& rt, MaintenanceWindows& windows) { copyCodeTables(rt, windows, CopyDirection::FromBackup); }

}  // namespace kelvo::maintenance
