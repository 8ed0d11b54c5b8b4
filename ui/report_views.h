// The report dialogs in Qt: the weighing data report's selection dialog, the code table
// report's dialog and the line programs' input box (GETBOX). The rules are the presenters'
// (reports/report_dialogs.h); these draw and forward.
#pragma once

#include "reports/line_program.h"
#include "reports/report_dialogs.h"

class QWidget;

namespace kelvo::ui {

class QtReportWindow final : public reports::ReportWindow {
 public:
  explicit QtReportWindow(QWidget* parent = nullptr) : parent_(parent) {}
  void run(reports::ReportDialog& dialog) override;

 private:
  QWidget* parent_;
};

class QtCodeReportWindow final : public reports::CodeReportWindow {
 public:
  explicit QtCodeReportWindow(QWidget* parent = nullptr) : parent_(parent) {}
  void run(reports::CodeReportDialog& dialog) override;

 private:
  QWidget* parent_;
};

// GETBOX: title, prompt, the 40-character entry and "&ตกลง".
class QtInputBox final : public reports::InputBox {
 public:
  explicit QtInputBox(QWidget* parent = nullptr) : parent_(parent) {}
  std::string ask(const std::string& title, const std::string& prompt, const std::string& defaultValue) override;

 private:
  QWidget* parent_;
};

}  // namespace kelvo::ui
