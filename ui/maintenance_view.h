// The file maintenance windows in Qt: the maintenance dialog with its nine boxes and status
// line, the period dialog, the file chooser and the small progress window of the code table
// copies. All the rules are the presenters' (maintenance/); these draw and forward.
#pragma once

#include <memory>

#include "maintenance/index_rebuild.h"
#include "maintenance/maintenance_commands.h"

class QWidget;
class QLabel;

namespace kelvo::ui {

class QtIndexRebuildWindow final : public maintenance::IndexRebuildWindow {
 public:
  explicit QtIndexRebuildWindow(QWidget* parent = nullptr) : parent_(parent) {}
  void run(maintenance::IndexRebuild& dialog) override;

 private:
  QWidget* parent_;
};

class QtMaintenanceWindows final : public maintenance::MaintenanceWindows {
 public:
  explicit QtMaintenanceWindows(QWidget* parent = nullptr);
  ~QtMaintenanceWindows() override;
  std::optional<maintenance::Period> period(const std::string& title, Date today) override;
  std::optional<std::filesystem::path> chooseFile(const std::string& title, const std::filesystem::path& dir,
                                                  const std::string& description, const std::string& pattern,
                                                  bool create) override;
  void progress(const std::string& title, const std::string& text) override;
  void done() override;

 private:
  QWidget* parent_;
  std::unique_ptr<QWidget> progress_;
  QLabel* progressText_ = nullptr;
};

}  // namespace kelvo::ui
