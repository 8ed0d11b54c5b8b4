// The file maintenance (runFileMaintenance): nine boxes, one per table (the ninth drives
// both indexes of WData), each packed and indexed afresh under exclusive use; alerts for a
// missing table and a table in use, an 800 Hz tick after every line.
//
// The weighing table is packed once and both its indexes built in the same exclusive use,
// so an index can never be left describing the record numbers before a pack; its second
// line then only reports (or, when the first could not get the table, tries again).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "storage/progress.h"

namespace kelvo::maintenance {

// One line of the maintenance list.
struct MaintenanceLine {
  int box;            // 1..9
  std::string label;  // the check box's label ("ตารางรหัส&บริษัท"), code page 874
  std::string dirVariable;
  std::string table;  // "COMPANY"
  std::string index;  // "COMPANY"
  std::string key;    // "CODE"
  std::string name;   // the name in messages
};
// The ten lines in processing order; box 5 carries the fourth table's caption.
std::vector<MaintenanceLine> maintenanceLines(Runtime& rt);

enum class LineOutcome { Skipped, Rebuilt, Missing, InUse };

// The maintenance dialog's state: which boxes are ticked, the status line.
class IndexRebuild {
 public:
  explicit IndexRebuild(Runtime& rt);
  static std::string title();        // "  การบำรุงรักษาแฟ้มข้อมูล"
  static std::string startLabel();   // "เ&ริ่ม"
  static std::string cancelLabel();  // "&ยกเลิก"
  const std::vector<MaintenanceLine>& lines() const { return lines_; }
  // The nine boxes: the labels of the lines with boxes 1..9.
  std::vector<std::string> boxLabels() const;
  bool ticked(int box) const { return ticked_.at(static_cast<std::size_t>(box - 1)); }
  void setTicked(int box, bool on) { ticked_.at(static_cast<std::size_t>(box - 1)) = on; }
  const std::string& status() const { return status_; }
  // Told how far each pack and index build is (a window's bar, a terminal's counter).
  void setProgress(kelvo::Progress progress) { progress_ = std::move(progress); }

  // Runs rebuildLine for the ten lines in order. `redraw` is called after the status
  // line changes, so a window can show it while the work goes on.
  std::vector<LineOutcome> start(const std::function<void()>& redraw = {});

  // One line.
  LineOutcome rebuildLine(const MaintenanceLine& line);

 private:
  Runtime& rt_;
  std::vector<MaintenanceLine> lines_;
  std::array<bool, 9> ticked_{};
  std::string status_;
  bool weighingsDone_ = false;
  kelvo::Progress progress_;
};

// The window that shows an IndexRebuild: modal; returns when the operator pressed start (the
// view calls start() itself and closes) or cancel.
class IndexRebuildWindow {
 public:
  virtual ~IndexRebuildWindow() = default;
  virtual void run(IndexRebuild& dialog) = 0;
};

// The whole command: sound 5, the dialog, the work.
void runFileMaintenance(Runtime& rt, IndexRebuildWindow& window);

}  // namespace kelvo::maintenance
