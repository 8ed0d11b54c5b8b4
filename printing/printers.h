// What the logic asks of the platform's printers. A PrintService opens a job on the printer
// chosen by name; the job tells its resolution and page size, measures texts, and at the
// end takes the recorded Document and prints it, or shows it in the print preview. The
// program's service (ui/qt_printing.h) prints through Qt onto CUPS printers and the preview,
// the PDF service writes a file; tests record the documents.
//
// Each workstation holds its service in rt.component<Printers>(); the program plugs the
// real one in at start-up.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printing/document.h"
#include "printing/text_metrics.h"

namespace kelvo {
class Runtime;
}

namespace kelvo::printing {

// The resolutions pages are recorded at. A recording keeps its own resolution whatever
// printer plays it: a ticket's fonts and pens are given in dots of the dot-matrix ticket
// printers the sites' scripts were written for, so a ticket recorded at 180 dots per inch
// comes out the same size on a 300, 600 or 1200 dpi printer, in the preview and in a PDF.
// Reports size their fonts in points and record finer.
inline constexpr int kTicketResolution = 180;
inline constexpr int kReportResolution = 600;

struct PrintRequest {
  std::string printer;   // wanted name ("TICKET"); empty: the printer of the printer set-up
  std::string document;  // the job's name ("TICKET PRINTING")
  bool preview = false;  // record and show in the preview instead of printing
  int resolution = kTicketResolution;  // dots per inch of the recording
  std::string fileName;  // the name offered when the pages are saved as a PDF file ("ticket-0000000125")
};

// How a job ended. Printed and Previewed count as printed (a ticket's counter goes up after
// a preview as after a print); Cancelled and Failed printed nothing.
enum class Outcome { Printed, Previewed, Cancelled, Failed };
inline bool delivered(Outcome o) { return o == Outcome::Printed || o == Outcome::Previewed; }

// The printable page in dots.
struct PageSize {
  int width = 0;
  int height = 0;
};

class PrintJob : public TextMetrics {
 public:
  virtual const std::string& printerName() const = 0;
  // The resolution of the recording (the request's), not the device's: playing scales.
  virtual int dpiX() const = 0;
  virtual int dpiY() const = 0;
  // Whether the printer takes files handed to it as they are (a spooler queue); a PDF
  // file and the preview do not.
  virtual bool takesRawData() const { return false; }
  // The printable area of the printer's paper (or of `paper`), upright or turned.
  virtual PageSize page(bool landscape, const std::optional<PaperSize>& paper = std::nullopt) const = 0;
  // An empty document at this job's resolution, named as the request said.
  virtual Document document() const = 0;
  // Prints `doc` (one copy), or shows it in the preview when the request asked for one.
  // Blocks until the printer took the job or the preview closed.
  virtual Outcome finish(const Document& doc) = 0;
  // What finish() left out because it could not be drawn (a metafile that does not
  // convert), one line each, for the caller's print log; the rest of the page printed.
  virtual std::vector<std::string> leftOut() const { return {}; }
};

class PrintService {
 public:
  virtual ~PrintService() = default;
  // Chooses the printer by name (choosePrinter(); failing that, a beep and the system's
  // print dialog) and opens a job on it. Nullptr when the operator cancelled the dialog or
  // no printer is installed (the service has said so).
  virtual std::unique_ptr<PrintJob> open(const PrintRequest& request) = 0;
  // The printer set-up: the platform's dialog for the default printer (printer, paper,
  // source, orientation); its choice serves every later job of this run that asks for no
  // particular printer, and the paper and orientation of every job.
  virtual void setup(std::string_view documentName) = 0;
};

// The workstation's printers: rt.component<Printers>().
class Printers {
 public:
  explicit Printers(Runtime&) {}
  // The service plugged in; std::logic_error when none is (a programming error).
  PrintService& service();
  void use(PrintService* s) { service_ = s; }
  bool available() const { return service_ != nullptr; }

 private:
  PrintService* service_ = nullptr;
};

Printers& printers(Runtime& rt);

}  // namespace kelvo::printing
