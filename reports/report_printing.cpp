/*
 * Runs a report body on a canvas over a print job's document, opened with preview at the report
 * resolution. The document goes to the job only when the body printed at least one page.
 */
#include "reports/report_printing.h"

#include "printing/printers.h"
#include "reports/document_canvas.h"

namespace kelvo::reports {

ReportOutcome printReport(Runtime& rt, std::string_view printer, std::string_view documentName,
                          const std::function<ReportOutcome(ReportCanvas&)>& body) {
  printing::PrintRequest request{std::string(printer), std::string(documentName), true,
                                 printing::kReportResolution};
  auto job = printing::printers(rt).service().open(request);
  // Without a job the body is never called, and the outcome is default-constructed.
  if (!job) return {};
  printing::Document doc = job->document();
  DocumentCanvas canvas(doc, job->page(false), job.get());
  ReportOutcome out = body(canvas);
  // A body that printed no pages, or a document left empty, is dropped without finishing the job.
  if (out.pages > 0 && !doc.empty()) job->finish(doc);
  return out;
}

}  // namespace kelvo::reports
