// The audit trail list (the main window's command AUDITLIST) and its buttons: search, copy to a
// file, deletion by period and the report. The presenter holds the rules; the view
// (ui/audit_list_view) draws the list around the current entry and forwards the buttons. The
// list reads only the entries on screen, so it opens at once on a table of any size.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/date.h"
#include "printing/document.h"
#include "printing/text_metrics.h"

namespace kelvo {

class Runtime;
class WorkArea;
class AuditList;

// What the audit list needs of the toolkit. Texts are code-page-874 bytes.
class AuditListView {
 public:
  virtual ~AuditListView() = default;
  // Shows the modal list until the operator closes it.
  virtual void run(AuditList& list) = 0;
  // The period dialog (two date fields, OK and cancel), both dates given at first; false
  // for cancel or a closed dialog.
  virtual bool askPeriod(const std::string& caption, Date& from, Date& to) = 0;
  // A file chooser for saving, starting in `dir`, with one filter; nullopt when none chosen.
  virtual std::optional<std::string> chooseSaveFile(const std::string& caption, const std::string& dir,
                                                    const std::string& filterName, const std::string& pattern) = 0;
  // The list is to be drawn again around the current entry.
  virtual void refresh() = 0;
};

struct AuditColumn {
  const char* header;  // UTF-8
  int width;           // pixels
};

class AuditList {
 public:
  AuditList(Runtime& rt, AuditListView& view) : rt_(rt), view_(view) {}

  static const std::array<AuditColumn, 7>& columns();
  static std::string caption();
  // Print, copy and delete need right 4.
  bool maintenanceAllowed() const;

  // The audit table (open while the list is).
  WorkArea& table();
  // The column texts of the entry the table stands on.
  std::array<std::string, 7> row();

  void top();
  void bottom();
  // The search: the next entry after the current one whose joined texts contain `text`
  // (blanks around it ignored, case ignored); no wrap-around. False when none was found.
  bool find(std::string_view text);
  // Copies the entries of a period the operator names into a comma-separated file.
  void save();
  // Deletes the entries of a period, after a question whose default is No.
  void remove();
  // Prints the entries of a period into the preview.
  void report();

 private:
  Runtime& rt_;
  AuditListView& view_;
};

// The entries of the audit table open in `a` (its date and time index controlling) whose date
// lies from `from` to `to`.
std::uint32_t countAuditPeriod(WorkArea& a, Date from, Date to);
// The deletion by period: marks those entries and removes every marked entry from the table
// for good, rebuilding its index (exclusive use). Returns the entries that left the table.
std::uint32_t purgeAuditPeriod(WorkArea& a, Date from, Date to);

// Opens the audit table shared, shows the list and closes the table. False when
// the table could not be opened (the open's message has been shown).
bool runAuditList(Runtime& rt, AuditListView& view);

// Records the audit report of the entries from `from` to `to` on `doc`, laid out for a
// page of `page` dots measured by `metrics`: title, page header and footer, the seven
// columns with their grid. Returns the number of entries printed.
std::size_t recordAuditReport(Runtime& rt, WorkArea& audit, Date from, Date to, printing::Document& doc,
                              const printing::TextMetrics& metrics, int pageWidth, int pageHeight);

}  // namespace kelvo
