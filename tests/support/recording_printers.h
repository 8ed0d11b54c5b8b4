// A PrintService for tests: installed printers by name, one resolution, and what the
// operator does in the print dialog; it records every request and every finished document
// so that a test can check that a text landed at the right dots. Measures texts with the
// printing layer's ApproximateMetrics.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "printing/printers.h"

namespace kelvo::test {

class RecordingPrinters final : public printing::PrintService {
 public:
  std::unique_ptr<printing::PrintJob> open(const printing::PrintRequest& request) override;
  void setup(std::string_view documentName) override { setups.emplace_back(documentName); }

  // The installed printers; the name rule of choosePrinter() picks among them.
  std::vector<std::string> installed{"TICKET", "TICKET2", "REPORT"};
  int dpiX = 300, dpiY = 300;
  // Whether the printers take raw data files (spooler queues do; a PDF file does not).
  bool rawData = false;
  // The print dialog shown when no printer has the wanted name: the name chosen there, or
  // nullopt for a cancel.
  std::optional<std::string> dialogChoice;
  // How finished jobs end, one per job; Printed (or Previewed for a preview) when empty.
  std::deque<printing::Outcome> outcomes;

  struct Job {
    printing::PrintRequest request;
    std::string printer;    // the printer chosen
    bool viaDialog = false;  // chosen in the print dialog
    std::optional<printing::Document> document;  // once finished
    printing::Outcome outcome = printing::Outcome::Cancelled;
  };
  std::vector<Job> jobs;  // every job opened, in order
  int dialogs = 0;        // print dialogs shown
  std::vector<std::string> setups;

  // The documents that were finished and delivered (printed or previewed).
  std::vector<const printing::Document*> delivered() const;
};

}  // namespace kelvo::test
