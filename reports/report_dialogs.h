// The report dialogs' logic: the weighing data report (runWeighingReport) with its selection entries,
// and the code table report (runCodeTableReport). Toolkit-free presenters; the Qt views in ui/
// draw them and forward the operator's actions. Each command opens its own tables and
// closes them all when its window closes.
#pragma once

#include <string>

#include "core/runtime.h"
#include "core/variables.h"
#include "reports/line_reports.h"
#include "reports/weighing_selection.h"

namespace kelvo::reports {

// Code fields: an existing code is accepted silently, otherwise the code table is browsed
// for the operator to pick one (false when the operator picks none). Tables by number:
// 1 Company, 2 Product, 3 Cartype, 4 TruckDT, 5 Subcon, 6 Replist, 7 Userlist.
class CodeLookup {
 public:
  virtual ~CodeLookup() = default;
  virtual bool lookUp(Runtime& rt, int table, std::string& code) = 0;
  // The look-up key (F2): the table is browsed even for a blank or existing code.
  virtual bool browse(Runtime& rt, int table, std::string& code) { return lookUp(rt, table, code); }
};

// The look-up without a browse: an existing code is accepted, any other refused.
class ExistingCodeLookup final : public CodeLookup {
 public:
  bool lookUp(Runtime& rt, int table, std::string& code) override;
};

// The alias of code table n (1..7), "" for another number.
std::string codeTableAlias(int table);

class ReportDialog {
 public:
  ReportDialog(Runtime& rt, CodeLookup& lookup);
  static std::string title();  // "  ส่วนการจัดทำรายงาน"
  std::string fourthLabel() const;  // "&" + CTABLE

  WeighingSelection& selection() { return sel_; }
  // Leaving the report code: look-up in the report table; a "COD" code is refused with
  // its message. False keeps the focus.
  bool reportCodeLeft(std::string code);
  // Leaving a code entry of table n (1, 2, 3, 5); the code may be replaced by the chosen one.
  bool codeLeft(int table, std::string& code);
  // The look-up key in a code entry of table n: the browser opens whatever the entry holds.
  bool codeLookUpKey(int table, std::string& code);
  bool ejectLeft(const std::string& value);
  // The printer set-up of the report printer.
  void printerSetup();
  // OK: the report (produceLineReport for codes beginning with "D", produceColumnReport otherwise); the
  // dialog closes afterwards. An empty report code produces nothing.
  ReportOutcome ok(ReportProgress* progress);

 private:
  Runtime& rt_;
  CodeLookup& lookup_;
  WeighingSelection sel_;
};

class ReportWindow {
 public:
  virtual ~ReportWindow() = default;
  // Shows the modal dialog until OK (which calls dialog.ok) or cancel.
  virtual void run(ReportDialog& dialog) = 0;
};

// Opens the tables, shows the dialog, closes the tables.
void runWeighingReport(Runtime& rt, ReportWindow& window, CodeLookup& lookup);

class CodeReportDialog {
 public:
  CodeReportDialog(Runtime& rt, CodeLookup& lookup);
  static std::string title();  // "  ส่วนการจัดทำรายงานตารางรหัส"
  CodeReportChoice& choice() { return choice_; }
  // The report entry can be entered only while it is empty.
  bool reportEditable() const;
  // The report code after the look-up: true when the code is COD01..COD07 (the range becomes the
  // table's first and last code); otherwise the code is cleared with the message.
  bool reportCodeLeft(std::string code);
  bool codeLeft(std::string& code);
  // The look-up key: the report entry browses the report list (while it can be entered),
  // a range entry the chosen table, whatever the entry holds.
  bool reportLookUpKey(std::string& code);
  bool codeLookUpKey(std::string& code);
  int table() const { return table_; }  // CREPORD
  void printerSetup();
  ReportOutcome ok(ReportProgress* progress);

 private:
  Runtime& rt_;
  CodeLookup& lookup_;
  CodeReportChoice choice_;
  int table_ = 1;
  bool chosen_ = false;
};

class CodeReportWindow {
 public:
  virtual ~CodeReportWindow() = default;
  virtual void run(CodeReportDialog& dialog) = 0;
};

// Opens the code tables, shows the dialog, closes the tables.
void runCodeTableReport(Runtime& rt, CodeReportWindow& window, CodeLookup& lookup);

// produceInProcessReport through the printer "REPORT" with its preview.
ReportOutcome printPendingReport(Runtime& rt);

}  // namespace kelvo::reports
