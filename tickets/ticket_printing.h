// Ticket printing (printTicket): the ticket of the current weighing record, laid out by a ticket
// script from the table directory, drawn on the ticket printer (or recorded for the print
// preview when "Printer" of "Misc" is not "Y"), and counted in the record's print counter.
//
// The caller has the weighing table open under the alias WDATA on the record to print, the
// code tables positioned on its codes and the window's variables published; every script
// expression sees them. The expressions are evaluated read-only: a script cannot change a
// table. The audit table is used when open (the weighing window has it open) and opened
// for the moment otherwise.
//
// Nothing is counted and nothing is recorded in the audit trail unless the printer took
// the job or the preview was shown: a cancelled print dialog or a failed job leaves the
// counters as they were. A user without the reprint right holds the record's lock from
// the reprint test to the raised counter, so two workstations cannot both print the
// "first" copy; a user with the right locks the record only to raise the counter.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printing/document.h"
#include "core/value.h"
#include "tickets/table_files.h"

namespace kelvo {
class Runtime;
}

namespace kelvo::tickets {

enum class TicketResult {
  Printed,        // printed or previewed, counter raised
  NoRight,        // a reprint without right 11
  Deleted,        // the record is marked deleted
  NoScript,       // the script file does not exist (or was refused)
  WorkTableBusy,  // the script work table could not be opened
  NotPrinted,     // the operator cancelled the printer choice, or the job failed
};

// mode 1: the standard ticket on the printer "TICKET"; mode 2: the alternative ticket on
// "TICKET2".
TicketResult printTicket(Runtime& rt, int mode);

// The script for the current record: mode 1 by status and weighing type ("SAND1.txt",
// else "ticket1.txt"; "2" for any status but "1"), mode 2 the file named by the value of
// the "ExTicket" expression.
TableFile ticketScript(Runtime& rt, int mode, std::string_view stat, std::string_view cartype);

// Carries out one script on `doc`: each line read, converted to dots, its expression
// evaluated and the command drawn. `scriptName` names the script in errors ("ticket1.txt
// line 4"). Pictures and metafiles that are missing or cannot be read are left out with a
// note on the document (Print.log); so are raw data files unless `rawData` (the printer
// is a spooler queue that takes them).
void runTicketScript(Runtime& rt, const std::vector<std::string>& lines, printing::Document& doc,
                     std::string_view scriptName, bool rawData = false);

// Ticket font n (1-3) and pen n (1-3) from the "Font" settings.
printing::Font ticketFont(Runtime& rt, int n);
int ticketPen(Runtime& rt, int n);

// Evaluates a stored expression (a script line, "ExTicket") read-only: functions that
// change tables refuse, and an error names `file` and `line` (0: no line).
Value evalForPrint(Runtime& rt, std::string_view text, std::string_view file, int line = 0);

}  // namespace kelvo::tickets
