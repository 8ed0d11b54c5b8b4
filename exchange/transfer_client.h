// The transfer client's call (pullOverLine): dial the server (or play the modem's part on a
// direct cable), send the request, store each record received (mergeRecord) and acknowledge
// it, hang up.
//
// Promises beyond the wire protocol:
// - The tables of the request are opened before anything is dialled; when one cannot be
//   opened the call is not made.
// - A record is acknowledged only after its merge has committed. A record that could not be
//   stored in time is not acknowledged, so the server sends it again.
// - Only a line of a requested type at its exact length, with its checksum and valid
//   numbers and dates, counts as a record; anything else but a control line or silence is
//   a damaged line, and three in a row end the call.
// - The password travels only in the request line; it is never shown or logged.
// - The closing message is shown after the line is hung up.
#pragma once

#include <string>
#include <vector>

#include "core/date.h"
#include "core/runtime.h"
#include "exchange/transfer_server.h"

namespace kelvo::exchange {

// The client's progress window: its one line of text.
class ClientProgress {
 public:
  virtual ~ClientProgress() = default;
  virtual void show(const std::string& text) = 0;  // code page 874
};

struct PullRequest {
  std::string user;
  std::string password;
  Date from, to;
  std::string selection = "111111111";
  std::string phone;  // empty: a direct cable
};

enum class PullOutcome {
  NoPort,       // the "Modem" port could not be opened
  NoTables,     // a table of the request could not be opened
  NoConnect,    // no answer, busy, no carrier, or nobody answered the cable's RING
  Completed,    // the server's "<< COMPLETED >>" ended the call
  Stopped,      // another control line, or silence, ended the call
  Damaged,      // three damaged lines in a row
};

struct PullResult {
  PullOutcome outcome = PullOutcome::NoConnect;
  std::string closing;  // the closing message as shown ("Receive:<< COMPLETED >>"), code page 874
  long received = 0;    // records stored
  // Fields that kept the receiver's value, as "type:key:FIELD" (code page 874).
  std::vector<std::string> kept;
  // Records refused whole because their code cannot be a file name, as "Table:key" (code
  // page 874); acknowledged, nothing of them stored.
  std::vector<std::string> refused;
  // Users stored without a password (new at this site: passwords never travel), by code;
  // they cannot log in until an administrator gives them one.
  std::vector<std::string> withoutPassword;
};

// Dialling characters only: digits, blanks and * # , + - ( ) and the dial modifiers P T W.
bool validPhoneNumber(std::string_view phone);

// The titles of the client's messages.
std::string clientDialogTitle();  // "  ส่วนการอ่านข้อมูลผ่าน Modem"
std::string clientCallTitle();    // "  ส่วนการอ่านข้อมูล On-Line"
std::string clientReadTitle();    // "  ส่วนการอ่านผ่าน Modem"

// One call. Shows its messages through the workstation's message service.
PullResult pullOverLine(Runtime& rt, ClientProgress& progress, const PullRequest& request);

}  // namespace kelvo::exchange
