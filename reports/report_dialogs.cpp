/*
 * Runs the two report dialogs and checks their fields: ReportDialog for the weighing reports and
 * CodeReportDialog for the code table report. Each code the operator leaves is upper-cased, looked
 * up through a CodeLookup and replaced by the table's stored CODE. ok() publishes the choice and
 * prints the line-program, column or code table report. runWeighingReport and runCodeTableReport
 * open the report tables first, keep them for the window's life and close every work area when it
 * returns.
 */
#include "reports/report_dialogs.h"

#include "core/cp874.h"
#include "core/text.h"
#include "devices/sounds.h"
#include "printing/printers.h"
#include "reports/column_report.h"
#include "reports/definition_table.h"
#include "reports/report_printing.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"

namespace kelvo::reports {

std::string codeTableAlias(int table) {
  static const char* const kAliases[] = {"COMPANY", "PRODUCT", "CARTYPE", "TRUCKDT", "SUBCON", "REPLIST", "USERLIST"};
  // Table numbers 1..7 map in order to the aliases; any other number gives an empty alias.
  return table >= 1 && table <= 7 ? kAliases[table - 1] : "";
}

bool ExistingCodeLookup::lookUp(Runtime& rt, int table, std::string& code) {
  WorkArea* a = workAreas(rt).find(codeTableAlias(table));
  if (!a) return false;
  // Only an exact match of the upper-cased code is accepted; no browser opens, and a table that is
  // not open refuses.
  std::string key = upperAscii(code);
  return a->seek(key, false);
}

namespace {

std::string padded(std::string s, std::size_t width) {
  // Blanks pad a short text and a long one is cut to `width`.
  s.resize(width, ' ');
  return s;
}

// Browses code table n from `code`; the code the operator picked replaces it.
bool browseCodes(Runtime& rt, CodeLookup& lookup, int table, std::string& code) {
  if (!lookup.browse(rt, table, code)) return false;
  if (WorkArea* a = workAreas(rt).find(codeTableAlias(table)); a && !a->eof()) code = a->field("CODE").asText();
  return true;
}

}  // namespace

ReportDialog::ReportDialog(Runtime& rt, CodeLookup& lookup) : rt_(rt), lookup_(lookup), sel_(defaultSelection(rt)) {}

std::string ReportDialog::title() { return titleReportMaking(); }

std::string ReportDialog::fourthLabel() const { return "&" + std::string(trimBlanks(rt_.vars().text("CTABLE"))); }

bool ReportDialog::reportCodeLeft(std::string code) {
  code = upperAscii(code);
  // A blank report code is accepted as eight blanks.
  if (trimBlanks(code).empty()) {
    sel_.reportCode = std::string(8, ' ');
    return true;
  }
  if (!lookup_.lookUp(rt_, 6, code)) return false;
  WorkArea* replist = workAreas(rt_).find("REPLIST");
  if (replist && !replist->eof()) code = replist->field("CODE").asText();
  // Codes beginning with COD belong to the code table report and are refused here.
  if (code.rfind("COD", 0) == 0) {
    rt_.messages().info(tis("การเลือกรหัสรายงานไม่ถูกต้อง"), titleReportSection());
    return false;
  }
  sel_.reportCode = padded(code, 8);
  return true;
}

bool ReportDialog::codeLeft(int table, std::string& code) {
  // A blank code is accepted as it stands, without a look-up.
  if (trimBlanks(code).empty()) return true;
  if (!lookup_.lookUp(rt_, table, code)) return false;
  if (WorkArea* a = workAreas(rt_).find(codeTableAlias(table)); a && !a->eof()) code = a->field("CODE").asText();
  return true;
}

bool ReportDialog::codeLookUpKey(int table, std::string& code) { return browseCodes(rt_, lookup_, table, code); }

bool ReportDialog::ejectLeft(const std::string& value) {
  const std::string v = upperAscii(value);
  // Only Y or N, in either case, is accepted.
  if (v != "Y" && v != "N") return false;
  sel_.eject = v == "Y";
  return true;
}

void ReportDialog::printerSetup() {
  if (printing::printers(rt_).available()) printing::printers(rt_).service().setup("KELVO Report");
}

ReportOutcome ReportDialog::ok(ReportProgress* progress) {
  const std::string code(trimBlanks(sel_.reportCode));
  if (code.empty()) return {};
  VariableScope scope(rt_.vars());
  publishSelection(scope, sel_);
  // Codes beginning with 'D' are line-program reports; any other is a column report titled with
  // its Replist NAME, empty when the code is not found.
  if (code[0] == 'D') {
    return printReport(rt_, "REPORT", "KELVO Report",
                       [&](ReportCanvas& canvas) { return produceLineReport(rt_, sel_, canvas, progress); });
  }
  std::string name;
  if (WorkArea* replist = workAreas(rt_).find("REPLIST"); replist && replist->seek(padded(code, 8), false))
    name = replist->field("NAME").asText();
  return produceColumnReport(rt_, sel_, name, progress, nullptr);
}

void runWeighingReport(Runtime& rt, ReportWindow& window, CodeLookup& lookup) {
  CallFrame frame(rt, "REPORT");
  struct Close {
    Runtime& rt;
    ~Close() { workAreas(rt).closeAll(); }
  } close{rt};
  // The guard closes every work area once the window returns, or when the tables fail to open.
  if (!openReportTables(rt, true)) return;
  ReportDialog dialog(rt, lookup);
  if (WorkArea* replist = workAreas(rt).find("REPLIST")) replist->goTop();
  playEventSound(rt, 4);
  window.run(dialog);
}

CodeReportDialog::CodeReportDialog(Runtime& rt, CodeLookup& lookup) : rt_(rt), lookup_(lookup) {
  choice_.reportCode = std::string(8, ' ');
}

std::string CodeReportDialog::title() { return tis("  ส่วนการจัดทำรายงานตารางรหัส"); }

// The report code can be changed only until one has been accepted.
bool CodeReportDialog::reportEditable() const { return !chosen_; }

bool CodeReportDialog::reportCodeLeft(std::string code) {
  code = upperAscii(code);
  if (trimBlanks(code).empty()) return true;
  if (!lookup_.lookUp(rt_, 6, code)) return false;
  WorkArea* replist = workAreas(rt_).find("REPLIST");
  if (replist && !replist->eof()) code = replist->field("CODE").asText();
  std::string file;
  int number = 0;
  // Only a code naming one of the code tables is accepted; otherwise the code is cleared and a
  // message shown.
  if (!codeReportTable(code, file, number)) {
    choice_.reportCode = std::string(8, ' ');
    rt_.messages().info(tis("การเลือกรหัสรายงานไม่ถูกต้อง"), tis("  ส่วนจัดทำรายงานตารางรหัส"));
    return false;
  }
  choice_.reportCode = padded(code, 8);
  choice_.reportName = replist ? replist->field("NAME").asText() : std::string();
  table_ = number;
  // The range starts as the whole table, its first and last CODE in the table's order, and stays
  // twenty blanks when the table is empty or not open.
  choice_.codeBeg = choice_.codeEnd = std::string(20, ' ');
  if (WorkArea* t = workAreas(rt_).find(codeTableAlias(number))) {
    t->goTop();
    if (!t->eof()) choice_.codeBeg = t->field("CODE").asText();
    t->goBottom();
    if (!t->eof()) choice_.codeEnd = t->field("CODE").asText();
  }
  chosen_ = true;
  return true;
}

bool CodeReportDialog::reportLookUpKey(std::string& code) {
  // Browsing Replist is refused once a report code is chosen.
  return reportEditable() && browseCodes(rt_, lookup_, 6, code);
}

bool CodeReportDialog::codeLookUpKey(std::string& code) { return browseCodes(rt_, lookup_, table_, code); }

bool CodeReportDialog::codeLeft(std::string& code) {
  if (trimBlanks(code).empty()) return true;
  if (!lookup_.lookUp(rt_, table_, code)) return false;
  if (WorkArea* a = workAreas(rt_).find(codeTableAlias(table_)); a && !a->eof()) code = a->field("CODE").asText();
  return true;
}

void CodeReportDialog::printerSetup() {
  if (printing::printers(rt_).available()) printing::printers(rt_).service().setup("KELVO Report");
}

ReportOutcome CodeReportDialog::ok(ReportProgress* progress) {
  if (trimBlanks(choice_.reportCode).empty()) return {};
  return printReport(rt_, "REPORT", "KELVO Report",
                     [&](ReportCanvas& canvas) { return produceCodeTableReport(rt_, choice_, canvas, progress); });
}

void runCodeTableReport(Runtime& rt, CodeReportWindow& window, CodeLookup& lookup) {
  CallFrame frame(rt, "CODREPORT");
  struct Close {
    Runtime& rt;
    ~Close() { workAreas(rt).closeAll(); }
  } close{rt};
  if (!openReportTables(rt, true)) return;
  CodeReportDialog dialog(rt, lookup);
  playEventSound(rt, 4);
  window.run(dialog);
}

ReportOutcome printPendingReport(Runtime& rt) {
  // The pending-vehicle report prints under its own job name.
  return printReport(rt, "REPORT", "IN-PROCESS KELVO Report", [&](ReportCanvas& canvas) { return produceInProcessReport(rt, canvas); });
}

}  // namespace kelvo::reports
