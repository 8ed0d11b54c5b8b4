// Ticket numbering: the weigh-in and weigh-out counters. For each direction the site uses
// either one global counter (record 1 or 2 of the consec table, CODE holding the next number
// as text; a positive value means it is in use) or one counter per weighing type (Cartype
// QIN and QOUT). Issuing a global number happens inside the exclusive open of consec; a
// per-type number is read and advanced under the weighing type's record lock. A preview
// reads without reserving: the save draws again.
//
// Cost of a draw: one exclusive open of consec (waiting up to 10 s), a read, a write and a
// commit (fdatasync); for a per-type counter a seek, a record lock and a commit in Cartype.
#pragma once

#include <string>
#include <string_view>

namespace kelvo {
class Runtime;
}

namespace kelvo::weighing {

// A ticket number: the counter value as exactly 10 characters, padded on the left with "0"
// (the last 10 digits of a longer value).
std::string ticketNumber(double counter);
inline constexpr std::string_view kNoTicket = "0000000000";

enum class TicketStatus {
  Issued,   // (or previewed) every requested number
  Busy,     // consec could not be opened within 10 seconds: no counter changed
  NoType,   // a requested direction counts per weighing type and the type is blank or not
            // in Cartype: no counter changed; that number reads "0000000000"
};

struct TicketDraw {
  TicketStatus status = TicketStatus::Busy;
  std::string in = std::string(kNoTicket);   // weigh-in number, when requested
  std::string out = std::string(kNoTicket);  // weigh-out number, when requested
};

// Previews (advance = false) or issues (advance = true) the next weigh-in and/or weigh-out
// number for weighing type `cartype`. Both numbers of a single weighing are issued in one
// go: nothing is advanced unless both can be, so a refusal never leaves a gap. Uses the
// Cartype table open under alias CARTYPE, or opens it for the call. The current work area
// is kept; Cartype stands on the weighing type afterwards (at its end when not found).
// consec missing raises the run-time error of the table layer.
TicketDraw drawTickets(Runtime& rt, bool advance, bool in, bool out, std::string_view cartype);

// The window's operation on its form: mode "R" previews, "A" issues, direction 1 weigh-in
// (into CSAY19), 2 weigh-out (into CSAY23), for the weighing type CSAY02. False, with the
// form unchanged, when consec cannot be opened within 10 seconds; a direction of 3 or more
// does nothing and gives true. A blank or unknown type with per-type counters shows
// "0000000000" and gives true (a preview is only a hint; the save refuses such a draw).
bool showOrDrawTicket(Runtime& rt, std::string_view mode, int direction);

}  // namespace kelvo::weighing
