// A report printed through the printing layer: a job on the printer the report asks for,
// with the preview; the report draws into the job's document, and the preview (or the
// print, or the PDF file) gets the document only when at least one page was printed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/runtime.h"
#include "reports/line_reports.h"
#include "reports/report_canvas.h"

namespace kelvo::reports {

// `printer` "REPORT" for the line-program reports, "" (the printer set-up's) for the
// column reports. Nothing happens when no job opens (the operator cancelled the choice).
ReportOutcome printReport(Runtime& rt, std::string_view printer, std::string_view documentName,
                          const std::function<ReportOutcome(ReportCanvas&)>& body);

}  // namespace kelvo::reports
