// The reports laid out by line programs: the line-program weighing report (produceLineReport,
// report codes beginning with "D"), the pending-vehicle report (produceInProcessReport, "inproc.txt")
// and the code table report (produceCodeTableReport, codes COD01..COD07). Each draws on the canvas it
// is given; the caller shows the preview (or writes the file) when pages were printed.
#pragma once

#include <string>
#include <string_view>

#include "core/runtime.h"
#include "reports/report_canvas.h"
#include "reports/weighing_selection.h"

namespace kelvo::reports {

// Told the progress of a report (0..100) while it reads its table; a report asks it
// between records whether the user cancelled.
class ReportProgress {
 public:
  virtual ~ReportProgress() = default;
  virtual void progress(int percent) = 0;
  virtual bool cancelled() { return false; }
};

struct ReportOutcome {
  int pages = 0;    // pages printed
  long items = 0;   // records reported
  bool ran = false; // the report ran (no message stopped it)
};

// Opens, shared and from the table directory with their code indexes, the code tables
// Company, Product, Cartype, TruckDT, Subcon, (Replist,) Userlist, then WData with its
// index on STAT+TRUCK and the second one on DTOS(DAYIN)+TMIN+TICKET1 (built when missing),
// the second controlling. False after the table layer's message.
bool openReportTables(Runtime& rt, bool withReplist);

// Relates Cartype, Company, Product, Subcon and Userlist to the current WData record.
void relateCodeTables(Runtime& rt);

// The line-program weighing report for the selection (its report code names
// the definition file). Tables as openReportTables left them.
ReportOutcome produceLineReport(Runtime& rt, const WeighingSelection& s, ReportCanvas& canvas,
                                ReportProgress* progress);

// The pending-vehicle report; opens and closes its own tables.
ReportOutcome produceInProcessReport(Runtime& rt, ReportCanvas& canvas);

// The code table report's choices: the report code COD01..COD07 and the code range.
struct CodeReportChoice {
  std::string reportCode;  // CREPNAM
  std::string reportName;  // CREPNAME, the name in Replist
  std::string codeBeg = std::string(20, ' '), codeEnd = std::string(20, ' ');
};

// The table a code table report prints (its file name and table number 1..7), from the
// first five characters of the code; false for any other code.
bool codeReportTable(std::string_view reportCode, std::string& file, int& tableNumber);

// The code table report; opens and closes its own tables.
ReportOutcome produceCodeTableReport(Runtime& rt, const CodeReportChoice& choice, ReportCanvas& canvas,
                                     ReportProgress* progress);

// Messages of the reports (code-page-874 bytes).
std::string messageNoData();         // "ไม่มีข้อมูลตามรายการที่ระบุ"
std::string messageNoPending();      // "ไม่มีข้อมูลรถค้างชั่ง !"
std::string titlePending();          // "  รายงานข้อมูลรถรอชั่งออก"

}  // namespace kelvo::reports
