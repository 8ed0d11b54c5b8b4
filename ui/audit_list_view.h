// The audit trail list in Qt: the entries around the current one in a grid (headers white
// on red, the current row green, deleted entries in red), the buttons and the search field.
// Only the rows on screen are read, so the list opens at once on any number of entries.
#pragma once

#include "shell/audit_list.h"

class QWidget;

namespace kelvo {
class Runtime;
}

namespace kelvo::ui {

class QtAuditListView final : public AuditListView {
 public:
  QtAuditListView(Runtime& rt, QWidget* parent) : rt_(rt), parent_(parent) {}
  void run(AuditList& list) override;
  bool askPeriod(const std::string& caption, Date& from, Date& to) override;
  std::optional<std::string> chooseSaveFile(const std::string& caption, const std::string& dir,
                                            const std::string& filterName, const std::string& pattern) override;
  void refresh() override;

  static constexpr int kRows = 18;

 private:
  Runtime& rt_;
  QWidget* parent_;
  AuditList* list_ = nullptr;
  class AuditListDialog* dialog_ = nullptr;
};

}  // namespace kelvo::ui
