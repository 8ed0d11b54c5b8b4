// The transfer server's call (pollLine) and the sending of one record (sendRecord): the
// installation that holds the data answers a call, checks the caller and sends the tables
// asked for, record by record, each until the caller acknowledges it with "OK".
//
// Promises beyond the wire protocol:
// - Nothing in a call waits for an operator: no message boxes; a table that cannot be
//   opened ends the call "<< INCOMPLETED >>".
// - A user code that is blank, unknown or marked deleted, a wrong password or a missing
//   right 7 is refused, and the refusal costs the caller kRefusalPause. The log names the
//   user code only; a password is never shown or logged.
// - An acknowledgement is a line "OK" read for the record just sent. Before each sending
//   what is waiting on the line is dropped, and after a record that needed more than one
//   sending the server lets the answers to the earlier copies arrive (up to 5 seconds after
//   the last sending) and drops them, so a late "OK" never counts for the next record.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "core/date.h"
#include "core/runtime.h"
#include "exchange/transfer_line.h"

namespace kelvo {
class WorkArea;
}

namespace kelvo::exchange {

// The server window's status line and the log of calls.
class ServerStatus {
 public:
  virtual ~ServerStatus() = default;
  virtual void status(const std::string& text) = 0;  // code page 874
};

// A transfer request, as the client sends it (41 characters and CR LF).
struct TransferRequest {
  std::string user;      // 6, upper case, blank-padded
  std::string password;  // 6, upper case, blank-padded
  Date from, to;
  std::string selection;  // 9 characters, "1" where a table is asked for
};

// The request line (without its CR LF is 41 characters).
std::string requestLine(const TransferRequest& r);
// Takes a received request apart; nothing when it is 40 characters or shorter or its dates
// are no dates.
std::optional<TransferRequest> parseRequest(std::string_view line);

enum class CallOutcome {
  NoCall,       // nothing rang
  NoConnect,    // rang, but no CONNECT came
  ReadError,    // the request was too short
  Refused,      // user, password or right 7
  Completed,
  Incompleted,  // a table could not be opened or a record went unacknowledged
};

struct CallReport {
  CallOutcome outcome = CallOutcome::NoCall;
  std::string user;  // the caller's user code (never the password)
  long sent = 0;     // records acknowledged
  // Why a call was refused, for the server's log only ("wrong password", "lacks right 7
  // (send by modem)"): the caller hears the same INCORRECT PASSWORD whatever the reason.
  std::string refusal;
};

// Status texts of the server window.
std::string serverWaitingText();       // before the first call
std::string serverWaitingAgainText();  // between calls

class TransferServer {
 public:
  static constexpr std::chrono::seconds kRefusalPause{3};

  TransferServer(Runtime& rt, TransferLine& line, ServerStatus& status) : rt_(rt), line_(line), status_(status) {}

  // One poll of the line (up to 1 second), and a whole call when one rings.
  CallReport pollLine();
  // Sends the current record of `area` as a record of `type` until acknowledged,
  // at most 5 times. True when acknowledged.
  bool sendRecord(const std::string& user, int type, WorkArea& area);

 private:
  bool checkUser(const TransferRequest& r, std::string* refusal);
  bool sendTable(const std::string& user, int position, const TransferRequest& r);
  std::string readUpper(std::chrono::milliseconds wait);
  Runtime& rt_;
  TransferLine& line_;
  ServerStatus& status_;
  long count_ = 0;
};

}  // namespace kelvo::exchange
