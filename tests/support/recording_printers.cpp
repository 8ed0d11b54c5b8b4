/*
 * Records print jobs for tests. open() picks a printer by the choosePrinter name rule, or the
 * first installed printer when the request names none, or else counts a print dialog and takes
 * dialogChoice. It then appends a Job and returns a RecordingJob that refers back to that Job. The
 * job reads its resolution and raw-data support from its owner and measures text with
 * ApproximateMetrics. On finish it stores the document and an outcome from the owner's queue,
 * which delivered() later filters.
 */
#include "tests/support/recording_printers.h"

#include "printing/printer_choice.h"

namespace kelvo::test {

namespace {

// Holds an index into owner_.jobs rather than a reference to the Job, because later open() calls
// push_back and can reallocate the vector.
class RecordingJob final : public printing::PrintJob {
 public:
  RecordingJob(RecordingPrinters& owner, std::size_t index) : owner_(owner), index_(index) {}
  const std::string& printerName() const override { return owner_.jobs[index_].printer; }
  int dpiX() const override { return owner_.dpiX; }
  int dpiY() const override { return owner_.dpiY; }
  bool takesRawData() const override { return owner_.rawData; }
  printing::PageSize page(bool landscape, const std::optional<printing::PaperSize>& paper) const override {
    // With no paper the page is 210 by 297 millimetres. At 300 dpi portrait that is 210/25.4*300 =
    // 2480 by 297/25.4*300 = 3507 dots after truncation, and landscape swaps them.
    double w = paper ? paper->widthMm : 210, h = paper ? paper->heightMm : 297;
    if (landscape) std::swap(w, h);
    return {static_cast<int>(w / 25.4 * owner_.dpiX), static_cast<int>(h / 25.4 * owner_.dpiY)};
  }
  printing::Document document() const override {
    return printing::Document(owner_.jobs[index_].request.document, owner_.dpiX, owner_.dpiY);
  }
  int textWidth(const printing::Font& f, std::string_view t) const override { return metrics_.textWidth(f, t); }
  int lineHeight(const printing::Font& f) const override { return metrics_.lineHeight(f); }
  printing::Outcome finish(const printing::Document& doc) override {
    auto& job = owner_.jobs[index_];
    printing::Outcome o = job.request.preview ? printing::Outcome::Previewed : printing::Outcome::Printed;
    // A queued outcome replaces the default: each finish call takes one from the front, in order.
    if (!owner_.outcomes.empty()) {
      o = owner_.outcomes.front();
      owner_.outcomes.pop_front();
    }
    job.document = doc;
    job.outcome = o;
    return o;
  }

 private:
  RecordingPrinters& owner_;
  std::size_t index_;
  printing::ApproximateMetrics metrics_;
};

}  // namespace

std::unique_ptr<printing::PrintJob> RecordingPrinters::open(const printing::PrintRequest& request) {
  Job job;
  job.request = request;
  if (auto i = printing::choosePrinter(installed, request.printer)) {
    job.printer = installed[*i];
  } else if (request.printer.empty() && !installed.empty()) {
    job.printer = installed.front();
  } else {
    ++dialogs;
    job.viaDialog = true;
    // With no dialogChoice the dialog counts as cancelled. The job is still recorded, with an
    // empty printer name, and no PrintJob is returned.
    if (!dialogChoice) {
      jobs.push_back(std::move(job));
      return nullptr;
    }
    job.printer = *dialogChoice;
  }
  jobs.push_back(std::move(job));
  return std::make_unique<RecordingJob>(*this, jobs.size() - 1);
}

std::vector<const printing::Document*> RecordingPrinters::delivered() const {
  std::vector<const printing::Document*> out;
  // Only finished jobs have a document. The pointers point into jobs, so they are valid only until
  // the next open() grows it.
  for (const auto& j : jobs)
    if (j.document && printing::delivered(j.outcome)) out.push_back(&*j.document);
  return out;
}

}  // namespace kelvo::test
