/*
 * Answers one modem call per poll. pollLine waits briefly for RING, answers with ATA and waits for
 * CONNECT. It then reads and parses the caller's request line and checks the user against the user
 * table. For each table asked for, sendTable walks the records and sendRecord sends each one until
 * an "OK" comes back. Every wait is a deadline on the line's Clock, and each read gets only the
 * time left before it; count_ restarts at each poll and grows with every record sendRecord begins.
 */
#include "exchange/transfer_server.h"

#include <cstdio>

#include "core/cp874.h"
#include "core/text.h"
#include "exchange/quiet_open.h"
#include "exchange/transfer_record.h"
#include "shell/passwords.h"
#include "shell/trustee.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"

namespace kelvo::exchange {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The ring poll lasts 1 second. After ATA the server waits at most 60 seconds for CONNECT, each
// read at most 50 seconds. The request line then gets 50 seconds.
constexpr seconds kRingRead{1};
constexpr seconds kConnectRead{50};
constexpr seconds kConnectWait{60};
constexpr seconds kRequestRead{50};
constexpr seconds kAckWait{5};
constexpr int kSendings = 5;
constexpr char kRightToSend = 7;

bool contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

// Time left until t, negative once t has passed; callers stop on a count of zero or less.
milliseconds until(Clock& c, Clock::TimePoint t) {
  return std::chrono::duration_cast<milliseconds>(t - c.now());
}

// The leading blank separates the type from the colon in the status text, e.g. type 3 gives " 3".
std::string typeText(int type) { return " " + std::to_string(type); }

}  // namespace

std::string serverWaitingText() { return tis("รอการติดต่อจากลูกข่าย"); }
std::string serverWaitingAgainText() { return tis("รอการติดต่อจากเครื่องลูกข่าย"); }

std::string requestLine(const TransferRequest& r) {
  return padRight(upperAscii(r.user), kUserCodeWidth) + padRight(upperAscii(r.password), 6) + r.from.display() + r.to.display() +
         padRight(r.selection, 9) + "\r\n";
}

std::optional<TransferRequest> parseRequest(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // A complete line is 41 characters: user 0–5, password 6–11, two 10-character dates at 12 and 22
  // with '/' at their third and sixth characters, and the selection at 32–40.
  if (line.size() <= 40) return std::nullopt;
  TransferRequest r;
  r.user = std::string(line.substr(0, kUserCodeWidth));
  r.password = std::string(line.substr(6, 6));
  auto date = [](std::string_view s) -> std::optional<Date> {
    if (s.size() != 10 || s[2] != '/' || s[5] != '/') return std::nullopt;
    Date d = Date::parseDisplay(s);
    if (d.empty()) return std::nullopt;
    return d;
  };
  auto from = date(line.substr(12, 10));
  auto to = date(line.substr(22, 10));
  if (!from || !to) return std::nullopt;
  r.from = *from;
  r.to = *to;
  r.selection = padRight(line.substr(32, 9), 9);
  return r;
}

std::string TransferServer::readUpper(milliseconds wait) { return upperAscii(line_.readLine(wait)); }

CallReport TransferServer::pollLine() {
  CallFrame frame(rt_, "TRANCHK");
  CallReport report;
  count_ = 0;
  Clock& clock = line_.clock();
  WorkAreas& w = workAreas(rt_);
  // However the call ends: the status says the server waits again, then every table is
  // closed (a failure to close is logged, never thrown from here).
  ClosingAreas closing(rt_, ClosingAreas::Scope::All);
  struct Back {
    TransferServer& s;
    ~Back() { s.status_.status(serverWaitingAgainText()); }
  } back{*this};

  bool ring = false;
  // Reads lines until one holds RING, a read times out empty, or the 1-second window runs out; any
  // other text on the line is skipped.
  for (auto end = clock.now() + kRingRead; !ring;) {
    milliseconds left = until(clock, end);
    if (left.count() <= 0) break;
    std::string text = readUpper(left);
    if (text.empty()) break;
    ring = contains(text, "RING");
  }
  // With no ring the report stays NoCall, but the status and table guards still run on the way
  // out.
  if (!ring) return report;

  status_.status(tis("เริ่มการติดต่อ"));
  line_.write("ATA\r");
  bool connected = false;
  for (auto end = clock.now() + kConnectWait;;) {
    milliseconds left = until(clock, end);
    if (left.count() <= 0) break;
    // Each read waits at most 50 seconds but never past the 60-second deadline.
    std::string text = readUpper(std::min<milliseconds>(left, kConnectRead));
    if (contains(text, "CONNECT")) {
      connected = true;
      break;
    }
    // These modem replies end the wait at once instead of running out the minute.
    if (contains(text, "DELAY") || contains(text, "BUSY") || contains(text, "NO CARR")) break;
  }
  if (!connected) {
    report.outcome = CallOutcome::NoConnect;
    return report;
  }

  status_.status(tis("ต่อเชื่อมสัญญาณ"));
  bool good = true;
  // The request line is parsed as received, not upper-cased as the modem replies are.
  std::optional<TransferRequest> request = parseRequest(line_.readLine(kRequestRead));
  if (!request) {
    line_.write("<< READ ERROR >>\r\n");
    report.outcome = CallOutcome::ReadError;
    good = false;
  } else {
    report.user = std::string(rtrimBlanks(request->user));
    if (!checkUser(*request, &report.refusal)) {
      line_.write("<< INCORRECT PASSWORD >>\r\n");
      report.outcome = CallOutcome::Refused;
      good = false;
      // Every refusal costs the same pause, whatever its reason.
      line_.delay(kRefusalPause);
    }
  }
  // checkUser closed its own area; every table is closed again before the first table is opened
  // for sending.
  w.closeAll();
  if (good) {
    // Selection character k asks for record type k. The loop stops at the first table that fails,
    // so later tables are not sent.
    for (int position = 1; position <= kRecordTypes && good; ++position)
      if (request->selection[static_cast<std::size_t>(position - 1)] == '1') good = sendTable(report.user, position, *request);
    report.outcome = good ? CallOutcome::Completed : CallOutcome::Incompleted;
  }
  // count_ also includes a record whose sending was never acknowledged.
  report.sent = count_;
  line_.write(good ? "<< COMPLETED >>\r\n" : "<< INCOMPLETED >>\r\n");
  return report;
}

bool TransferServer::checkUser(const TransferRequest& r, std::string* refusal) {
  if (trimBlanks(r.user).empty()) {
    *refusal = "no user code";
    return false;
  }
  const TableDef* def = findTable("Userlist");
  int n = openQuietly(rt_, *def, 1);
  if (n == 0) {
    *refusal = "the user table cannot be opened";
    return false;
  }
  WorkArea& a = workAreas(rt_).area(n);
  // The code is upper-cased and padded to the first index's key width so it matches the stored
  // key. A deleted user record counts as no such user.
  bool ok = a.seek(padRight(upperAscii(r.user), static_cast<std::size_t>(a.indexes()[0].keySize)), false) &&
            !a.deleted();
  if (!ok) *refusal = "no such user";
  if (ok) {
    Value passW, trustee;
    a.readField("PASS_W", passW);
    a.readField("TRUSTEE", trustee);
    if (!passwordMatches(passW.asText(), r.password)) {
      ok = false;
      *refusal = "wrong password";
    } else if (!Trustee(trustee.asText()).has(kRightToSend)) {
      ok = false;
      *refusal = "lacks right 7 (send by modem)";
    }
  }
  // The area is closed on every path that opened it, so a refusal leaves no user table open.
  a.close();
  return ok;
}

bool TransferServer::sendTable(const std::string& user, int position, const TransferRequest& r) {
  const RecordLayout& l = recordLayout(position);
  const TableDef* def = findTable(l.table);
  int n = openQuietly(rt_, *def, position == 1 ? 2 : 1);
  if (n == 0) return false;
  WorkArea& a = workAreas(rt_).area(n);
  // Types 1 and 2 start from a seek on the request's from date and stop at the first record whose
  // date is after the to date. Every other type is sent whole from the top.
  const char* dateField = position == 1 ? "DAYIN" : position == 2 ? "DATE" : nullptr;
  if (dateField) a.seek(r.from.dtos(), true);
  else a.goTop();
  bool good = true;
  Value day;
  WorkArea::ReadAhead batches(a);
  for (; good && !a.eof(); a.skip(1)) {
    if (dateField) {
      a.readField(dateField, day);
      if (day.asDate() > r.to) break;
    }
    // Deleted records are skipped without counting as a failure.
    if (a.deleted()) continue;
    good = sendRecord(user, position, a);
  }
  a.close();
  return good;
}

bool TransferServer::sendRecord(const std::string& user, int type, WorkArea& area) {
  CallFrame frame(rt_, "SERVCLIENT");
  std::string record = transferRecord(type, area);
  // Counted before sending, so the status shows the record's number during all its sendings, e.g.
  // user "AB", type 1, third record ends ":" followed by " 1-3".
  ++count_;
  status_.status(tis("ส่งข้อมูล ") + std::string(trimBlanks(user)) + ":" + typeText(type) + "-" + std::to_string(count_));
  Clock& clock = line_.clock();
  // Each of up to 5 sendings waits up to 5 seconds from its own write. An unanswered record costs
  // about 25 seconds before its table fails.
  for (int sending = 1; sending <= kSendings; ++sending) {
    // Drops what is waiting before each write, so an answer belonging to an earlier record or copy
    // is not read as this one's.
    line_.discardPending();
    auto sentAt = clock.now();
    line_.write(record);
    for (;;) {
      milliseconds left = until(clock, sentAt + kAckWait);
      if (left.count() <= 0) break;
      std::string answer = line_.readLine(left);
      // An empty read means this sending's wait ran out; the record is written again.
      if (answer.empty()) break;
      // The last two characters are cut and blanks trimmed, so "OK\r\n" and " OK \r\n" both count.
      // Any other line is ignored and the wait goes on.
      if (trimBlanks(answer.substr(0, answer.size() - 2)) != "OK") continue;
      // The answers to earlier copies may still be on their way: let them come and go.
      if (sending > 1)
        for (milliseconds rest; (rest = until(clock, sentAt + kAckWait)).count() > 0 && !line_.readLine(rest).empty();) {
        }
      return true;
    }
  }
  return false;
}

}  // namespace kelvo::exchange
