/*
 * Presents the two transfer windows. ServerWindowState acts as the server's ServerStatus: every
 * status text pollLine sets lands in status_ and calls the redraw hook. A poll timer drives
 * pollLine one tick at a time, and runTransferServer keeps the modem line open around the window's
 * run. On the client side, ClientDialogState collects and normalizes the request fields.
 * runTransferClient validates them, then runs pullOverLine inside a progress window that closes
 * however the call ends.
 */
#include "exchange/transfer_windows.h"

#include "core/cp874.h"
#include "core/text.h"
#include "storage/work_areas.h"

namespace kelvo::exchange {

namespace {

std::string serverLineTitle() { return tis("  ส่วนบริการส่งข้อมูลระบบ On-Line"); }

std::string cut(std::string_view text, std::size_t width) { return std::string(text.substr(0, width)); }

}  // namespace

// server_ is handed this object as its status; the first text shown is the waiting-for-first-call
// text.
ServerWindowState::ServerWindowState(Runtime& rt, TransferLine& line, PollTimer& timer)
    : server_(rt, line, *this), timer_(timer), status_(serverWaitingText()) {}

std::string ServerWindowState::title() { return tis("  ส่วนโอนข้อมูลผ่าน Modem"); }
std::string ServerWindowState::cancelLabel() { return tis("&ยกเลิก"); }

// redraw_ may be empty before the view sets it; the text is kept either way.
void ServerWindowState::status(const std::string& text) {
  status_ = text;
  if (redraw_) redraw_();
}

void ServerWindowState::startPolling() {
  if (!closing_) timer_.start(kPollInterval);
}

// The timer is stopped for the call's length so no tick arrives while a poll blocks. A cancel
// during the call leaves closing_ set, and the timer is then not restarted.
void ServerWindowState::tick() {
  if (closing_) return;
  timer_.stop();
  try {
    CallReport r = server_.pollLine();
    // Polls without a ring are not kept, so calls_ lists only answered rings.
    if (r.outcome != CallOutcome::NoCall) calls_.push_back(r);
  } catch (const RuntimeError&) {
    // The error handler has reported it; the server goes on waiting for the next call.
  }
  if (!closing_) timer_.start(kPollInterval);
}

// A tick already running finishes its call; closing_ only prevents the next one.
void ServerWindowState::cancel() {
  closing_ = true;
  timer_.stop();
}

bool runTransferServer(Runtime& rt, ServerWindow& window) {
  CallFrame frame(rt, "FSERVER");
  WorkAreas& w = workAreas(rt);
  w.closeAll();
  // A line that opens but refuses the ATS0=0 command is treated like one that could not be opened.
  std::unique_ptr<TransferLine> line = TransferLine::open(rt);
  // The modem must not answer calls by itself: the server answers them.
  if (line && !line->write("ATS0=0\r")) line.reset();
  if (!line) {
    rt.messages().alert(tis("ไม่สามารถเปิด ") + modemPortName(rt) + tis(" ได้"), serverLineTitle());
    return false;
  }
  // However the window ends: the line is closed first, then every table.
  ClosingAreas closing(rt, ClosingAreas::Scope::All);
  // Declared after closing, so it is destroyed first and the line closes before the tables, even
  // when run throws.
  struct Close {
    std::unique_ptr<TransferLine>& line;
    ~Close() { line.reset(); }
  } close{line};
  ServerWindowState state(rt, *line, window.timer());
  window.run(state);
  // The normal path closes in the same order explicitly.
  line.reset();
  closing.close();
  return true;
}

ClientDialogState::ClientDialogState(Runtime& rt) {
  from_ = to_ = rt.clock().today();
  // Every box starts ticked and both dates start at today.
  ticked_.fill(true);
  std::string caption;
  // The seventh box's label ends with the trimmed text of the variable CTABLE, or nothing when it
  // is unset or not text.
  if (const Value* v = rt.vars().find("CTABLE"); v && v->isText()) caption = std::string(trimBlanks(v->asText()));
  labels_ = {tis("  ข้อมูลการชั่ง"),    tis("  บันทึกการแก้ไข"), tis("  รหัสบริษัท"),
             tis("  รหัสสินค้า"),       tis("  รหัสประเภท"),     tis("  รหัสทะเบียนรถ"),
             tis("  รหัส") + caption, tis("  รหัสพนักงาน"),    tis("  รหัสรายงาน")};
}

std::string ClientDialogState::title() { return tis("  อ่านข้อมูลผ่าน Modem"); }
std::string ClientDialogState::userLabel() { return tis("&รหัสพนักงาน"); }
std::string ClientDialogState::passwordLabel() { return "&Password"; }
std::string ClientDialogState::fromLabel() { return tis("&ตั้งแต่"); }
std::string ClientDialogState::toLabel() { return tis("&จนถึง"); }
std::string ClientDialogState::phoneLabel() { return tis("เ&บอร์โทร"); }
std::string ClientDialogState::okLabel() { return tis("&ตกลง"); }
std::string ClientDialogState::cancelLabel() { return tis("&ยกเลิก"); }
std::string ClientDialogState::phoneCharacters() { return "0123456789 *#,+-()PTWptw"; }

void ClientDialogState::setUser(std::string_view text) { user_ = cut(upperAscii(text), kUserWidth); }
void ClientDialogState::setPassword(std::string_view text) { password_ = cut(upperAscii(text), kPasswordWidth); }
// Characters outside phoneCharacters are dropped before the cut to 15, e.g. "02.123.4567" becomes
// "021234567".
void ClientDialogState::setPhone(std::string_view text) {
  std::string kept;
  std::string allowed = phoneCharacters();
  for (char c : text)
    if (allowed.find(c) != std::string::npos) kept += c;
  phone_ = cut(kept, kPhoneWidth);
}

// One character per box in box order, e.g. boxes 1 and 3 ticked give "1 1" followed by six blanks.
std::string ClientDialogState::selection() const {
  std::string s;
  for (bool on : ticked_) s += on ? '1' : ' ';
  return s;
}

PullRequest ClientDialogState::request() const {
  PullRequest r;
  r.user = user_;
  r.password = password_;
  r.from = from_;
  r.to = to_;
  r.selection = selection();
  r.phone = phone_;
  return r;
}

ClientRun runTransferClient(Runtime& rt, ClientWindows& windows) {
  CallFrame frame(rt, "FCLIENT");
  ClientRun run;
  workAreas(rt).closeAll();
  ClientDialogState dialog(rt);
  // A cancelled dialog returns Cancelled, the run's default outcome.
  if (!windows.ask(dialog)) return run;
  if (trimBlanks(dialog.user()).empty() || trimBlanks(dialog.password()).empty()) {
    rt.messages().alert(tis("การระบุข้อมูลไม่ครบ"), clientDialogTitle());
    run.outcome = ClientOutcome::Incomplete;
    return run;
  }
  // A selection of blanks only means no box is ticked.
  if (trimBlanks(dialog.selection()).empty()) {
    rt.messages().alert(tis("ไม่ได้ระบุข้อมูลที่ต้องการ"), clientDialogTitle());
    run.outcome = ClientOutcome::NothingChosen;
    return run;
  }
  ClientProgressWindow& progress = windows.progress();
  progress.open(clientCallTitle(), tis("อ่านข้อมูล On-Line"));
  // Closes the progress window even if pullOverLine throws.
  struct Close {
    ClientProgressWindow& p;
    ~Close() { p.close(); }
  } close{progress};
  run.call = pullOverLine(rt, progress, dialog.request());
  run.outcome = ClientOutcome::Called;
  return run;
}

}  // namespace kelvo::exchange
