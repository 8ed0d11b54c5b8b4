// The backup, purge and restore commands of the main window (backUpWeighings,
// purgeWeighings, restoreWeighings, backUpCodeTables, restoreCodeTables): their dialogs,
// questions, sounds and messages around the work of weighing_files.h and code_table_files.h.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/runtime.h"
#include "maintenance/weighing_files.h"

namespace kelvo::maintenance {

// The windows these commands open; the program's are Qt dialogs, tests script them.
class MaintenanceWindows {
 public:
  virtual ~MaintenanceWindows() = default;
  // The period dialog: date fields "เ&ริ่มต้น" and "&จนถึง" (both `today` at first), OK and
  // cancel. Nothing when cancelled.
  virtual std::optional<Period> period(const std::string& title, Date today) = 0;
  // A file chooser opening in `dir` with one filter (`description`, `pattern`); `create` when
  // it names a file to write. Nothing when no file was chosen.
  virtual std::optional<std::filesystem::path> chooseFile(const std::string& title, const std::filesystem::path& dir,
                                                          const std::string& description, const std::string& pattern,
                                                          bool create) = 0;
  // The small progress window of the code table copies: shown with `text` until the next
  // call or done().
  virtual void progress(const std::string& title, const std::string& text) = 0;
  virtual void done() = 0;
};

// The file name the backup proposes for today: ddmmyyyy.dbf.
std::string backupFileName(Date today);

void backUpWeighings(Runtime& rt, MaintenanceWindows& windows);
void purgeWeighings(Runtime& rt, MaintenanceWindows& windows);
void restoreWeighings(Runtime& rt, MaintenanceWindows& windows);
void backUpCodeTables(Runtime& rt, MaintenanceWindows& windows);
void restoreCodeTables(Runtime& rt, MaintenanceWindows& windows);

}  // namespace kelvo::maintenance
