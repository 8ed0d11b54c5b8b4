// The column reports of the weighing data (report codes not beginning with "D"): the
// definition of columns, one grouping level and headings; the selected weighings copied with
// their amounts into the report data table "D_" + user of the work directory; and the
// column report engine that lays the table out in pages (produceColumnReport). A code beginning with
// "S" gives the summary form, one line per group.
//
// Costs: one read of WData in record order (blocks of records, the selection tested on
// the record bytes), one append per selected weighing, one index build over the copy, and
// a single pass over the copy to lay out the pages. Memory: one block of WData records and
// the code table names.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "reports/definition_table.h"
#include "reports/line_reports.h"
#include "reports/report_canvas.h"
#include "reports/table_form.h"
#include "reports/weighing_selection.h"
#include "storage/dbf_field.h"

namespace kelvo::reports {

struct ColumnSpec {
  std::string title;
  std::string data;                         // expression over the report data table
  std::string picture = "999,999,999,999.99";
  char kind = '1';                          // '1' plain, '2' picture, '3' picture and totalled
  int width = 10;                           // characters
  bool hasTitle = false, hasData = false;
  std::shared_ptr<const CodeBlock> block;
};

struct ColumnDefinition {
  std::string index, group, groupHead, groupFoot = "Subtotal";
  std::string head1, head2;  // evaluated when read
  bool hasHead1 = false, hasHead2 = false;
  std::vector<ColumnSpec> columns;  // 1..n
  std::string file;                 // the definition file: its expressions run read-only
};

// Reads the key lines of a column definition (INDEX, GROUP, GHEAD, GFOOT, HEAD1, HEAD2, CT,
// CD, CP, CSZ) in file order, compiling every expression first (a line that does not
// compile goes to the error handler with the file, line and text). `problem` tells what
// makes the definition unusable: INDEX or GROUP missing, a column without its title or
// data line; empty when it can run. Column titles are assigned to "cTitle" + nn.
ColumnDefinition readColumnDefinition(Runtime& rt, const std::vector<DefinitionLine>& lines, const std::string& file,
                                      bool summary, std::string& problem);

// The report data table's fields (37) in order.
const FieldList& reportDataFields();

// Fills the user's report data table from WData (open as openReportTables left it) for the
// selection, indexes it on `indexKey` and leaves it open, exclusive and current, under
// the alias RepData with the code tables related. The number of records copied, or -1
// when the table could not be opened exclusively (after the message). Stops early when
// the progress says the user cancelled.
long fillReportData(Runtime& rt, const WeighingSelection& s, const std::string& indexKey, ReportProgress* progress);

// The rows of the table form of a column report.
struct ColumnReportRows {
  TableRow header;
  std::vector<TableRow> rows;
  std::vector<RowKind> kinds;  // one per row: the records, each group's totals, the report's
};

// Lays out the report data table (current, in its index order) in pages on `canvas`.
// `rows`, when given, receives the table form. Pages are built only when a record exists.
ReportOutcome layoutColumnReport(Runtime& rt, const ColumnDefinition& def, const WeighingSelection& s,
                                 const std::string& reportName, ReportCanvas& canvas, ReportProgress* progress,
                                 ColumnReportRows* rows);

// The whole column report: definition, report data, layout, preview on the
// printer set-up's printer. With `rows`, the table form is collected instead of printing.
ReportOutcome produceColumnReport(Runtime& rt, const WeighingSelection& s, const std::string& reportName,
                       ReportProgress* progress, ColumnReportRows* rows);

// The question when a report is too wide even in landscape.
std::string questionTooWide();

}  // namespace kelvo::reports
