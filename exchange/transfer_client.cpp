/*
 * Runs one client call of a site transfer. The request's tables are opened through RecordMerge
 * before the serial line, so a missing table means nothing is dialled. The server is then dialled,
 * or, with no number, greeted as over a cable, and the request line is sent. Each line read goes
 * through readTransferRecord and, if it is a record, to mergeRecord; "OK" goes back only for a
 * record that was stored or refused. The line is hung up and released before the tables are closed
 * and the closing messages are shown.
 */
#include "exchange/transfer_client.h"

#include "core/cp874.h"
#include "core/text.h"
#include "exchange/record_merge.h"
#include "exchange/transfer_line.h"
#include "exchange/transfer_record.h"
#include "storage/work_areas.h"

namespace kelvo::exchange {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Each modem answer is awaited at most 50 seconds inside the dial's overall 60; an empty read just
// repeats the loop until the 60 run out.
constexpr seconds kDialRead{50};
constexpr seconds kDialWait{60};
constexpr seconds kRecordRead{10};
constexpr int kDamagedInARow = 3;

bool contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

// The line's end: the modem is brought back to its commands and hung up.
void hangUp(TransferLine& line) {
  // The pauses around "+++" are the guard silence a Hayes modem needs to take it as the escape to
  // command mode rather than as data; ATH then hangs up and ATZ resets the modem.
  line.delay(seconds(2));
  line.write("+++");
  line.delay(seconds(1));
  line.write("ATH\r");
  line.delay(seconds(1));
  line.write("ATZ\r");
}

bool dial(TransferLine& line, ClientProgress& progress, const std::string& number) {
  line.write("ATZ\r");
  line.delay(seconds(1));
  line.write("ATH\r");
  line.delay(seconds(1));
  progress.show(tis("ติดต่อหมายเลข ") + number);
  line.write("ATDT" + number + "\r");
  Clock& clock = line.clock();
  bool connected = false;
  for (auto end = clock.now() + kDialWait;;) {
    auto left = std::chrono::duration_cast<milliseconds>(end - clock.now());
    if (left.count() <= 0) break;
    // Answers are upper-cased so they match in any case; a CONNECT followed by a speed, as in
    // "CONNECT 9600", matches too.
    std::string text = upperAscii(line.readLine(std::min<milliseconds>(left, kDialRead)));
    if (contains(text, "CONNECT")) {
      connected = true;
      break;
    }
    // DELAY, BUSY and NO CARRIER end the dial at once instead of waiting out the 60 seconds.
    if (contains(text, "DELAY") || contains(text, "BUSY") || contains(text, "NO CARR")) break;
  }
  if (!connected) return false;
  progress.show(tis("เริ่มการเชื่อมต่อ : ") + number);
  line.delay(seconds(3));
  return true;
}

// On a direct cable the client plays the modems: its RING, the server's ATA, its CONNECT.
// Whatever else the server wrote before (its "ATS0=0") is passed over.
bool cableHandshake(TransferLine& line) {
  line.write("RING\r\n");
  Clock& clock = line.clock();
  // The server has 5 seconds in all to answer with ATA. Lines are read up to CR only, and an empty
  // read (the time ran out) gives up.
  for (auto end = clock.now() + seconds(5);;) {
    auto left = std::chrono::duration_cast<milliseconds>(end - clock.now());
    if (left.count() <= 0) return false;
    std::string text = line.readLine(left, "\r");
    if (text.empty()) return false;
    if (contains(text, "ATA")) break;
  }
  line.write("CONNECT\r\n");
  return true;
}

}  // namespace

bool validPhoneNumber(std::string_view phone) {
  for (char c : phone) {
    bool ok = (c >= '0' && c <= '9') || c == ' ' || c == '*' || c == '#' || c == ',' || c == '+' || c == '-' ||
              c == '(' || c == ')' || c == 'P' || c == 'T' || c == 'W' || c == 'p' || c == 't' || c == 'w';
    if (!ok) return false;
  }
  return true;
}

std::string clientDialogTitle() { return tis("  ส่วนการอ่านข้อมูลผ่าน Modem"); }
std::string clientCallTitle() { return tis("  ส่วนการอ่านข้อมูล On-Line"); }
std::string clientReadTitle() { return tis("  ส่วนการอ่านผ่าน Modem"); }

PullResult pullOverLine(Runtime& rt, ClientProgress& progress, const PullRequest& request) {
  CallFrame frame(rt, "FILEPULL");
  PullResult result;
  WorkAreas& w = workAreas(rt);
  w.closeAll();
  std::string number(trimBlanks(request.phone));
  // An empty number passes this test and selects the cable handshake below.
  if (!validPhoneNumber(number)) {
    result.outcome = PullOutcome::NoConnect;
    return result;
  }

  RecordMerge merge(rt);
  std::string failed;
  if (!merge.open(request.selection, &failed)) {
    rt.messages().alert(tis("ไม่สามารถเปิดแฟ้ม ") + failed, clientCallTitle());
    result.outcome = PullOutcome::NoTables;
    return result;
  }
  std::unique_ptr<TransferLine> line = TransferLine::open(rt);
  if (!line) {
    rt.messages().alert(tis("ไม่สามารถเปิด ") + modemPortName(rt) + tis(" ได้"), clientCallTitle());
    result.outcome = PullOutcome::NoPort;
    return result;
  }

  bool connected = number.empty() ? cableHandshake(*line) : dial(*line, progress, number);
  std::string message;
  if (connected) {
    line->delay(seconds(5));
    TransferRequest r{request.user, request.password, request.from, request.to, request.selection};
    line->write(requestLine(r));
    int damaged = 0;
    for (;;) {
      std::string text = line->readLine(kRecordRead);
      ReadLine read = readTransferRecord(text, request.selection);
      if (read.kind == LineKind::Record) {
        MergeResult m = merge.mergeRecord(read.record);
        // Any record, stored or not, resets the run of damaged lines, so only three damaged lines
        // with no record between them end the call.
        damaged = 0;
        if (m.refused) {
          result.refused.push_back(std::string(recordLayout(read.record.type).table) + ":" +
                                   std::string(rtrimBlanks(read.record.key)));
          line->write("OK\r\n");  // received and judged: sending it again would not mend it
          continue;
        }
        if (!m.stored) continue;  // not acknowledged: the server sends it again
        ++result.received;
        progress.show(tis("อ่านข้อมูล ") + number + tis(" แฟ้ม ") + text.substr(0, 2) + "-" +
                      std::to_string(result.received));
        line->write("OK\r\n");
        for (const std::string& f : m.kept)
          result.kept.push_back(std::to_string(read.record.type) + ":" + std::string(rtrimBlanks(read.record.key)) + ":" + f);
        if (m.withoutPassword) result.withoutPassword.emplace_back(trimBlanks(read.record.key));
        continue;
      }
      // A damaged but non-empty line is counted. An empty read (the 10-second wait ran out) falls
      // through like a control line and ends the call as Stopped.
      if (read.kind == LineKind::Damaged && !text.empty()) {
        if (++damaged < kDamagedInARow) continue;
        result.outcome = PullOutcome::Damaged;
        message = tis("การอ่านข้อมูลไม่สำเร็จ");
        break;
      }
      progress.show(tis("หยุดการเชื่อมต่อ ") + number);
      // The CR LF is cut before trimming: "<< COMPLETED >>\r\n" shows as "Receive:<< COMPLETED
      // >>". A read shorter than 2 shows nothing after "Receive:".
      std::string shown(trimBlanks(text.size() >= 2 ? std::string_view(text).substr(0, text.size() - 2) : std::string_view()));
      result.outcome = contains(text, "<< COMPLETED >>") ? PullOutcome::Completed : PullOutcome::Stopped;
      message = "Receive:" + shown;
      break;
    }
  } else {
    result.outcome = PullOutcome::NoConnect;
  }
  // The line is hung up and its port released before the tables are closed, so a write failure
  // that close() raises leaves no call open.
  hangUp(*line);
  line.reset();
  merge.close();
  w.closeAll();
  result.closing = message;
  if (!message.empty()) rt.messages().info(message, clientReadTitle());
  if (!result.withoutPassword.empty()) {
    std::string users;
    for (const std::string& u : result.withoutPassword) users += (users.empty() ? "" : ", ") + u;
    rt.messages().info(tis("ผู้ใช้ที่ยังไม่มีรหัสผ่าน: ") + users + tis("\nผู้ดูแลระบบต้องกำหนดรหัสผ่านให้ก่อนจึงจะเข้าใช้งานได้"),
                       clientReadTitle());
  }
  return result;
}

}  // namespace kelvo::exchange
