#include "tickets/ticket_printing.h"

#include <fstream>
#include <system_error>

#include "core/cp874.h"
#include "core/runtime.h"
#include "core/stored_expression.h"
#include "core/text.h"
#include "printing/printers.h"
#include "shell/audit_trail.h"
#include "devices/sounds.h"
#include "shell/trustee.h"
#include "storage/dbf_file.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"
#include "tickets/ticket_script.h"

namespace kelvo::tickets {

namespace {

namespace fs = std::filesystem;

std::string printTitle() { return tis("  ส่วนการพิมพ์บัตรชั่ง"); }


double settingNumber(Runtime& rt, std::string_view name) {
  const Value* v = rt.vars().find(name);
  if (!v) return 0;
  if (v->isNumber()) return v->num();
  if (v->isText()) return leadingNumber(v->asText());
  return 0;
}

std::string fieldText(WorkArea& a, std::string_view name) {
  Value v = a.field(name);
  return v.isText() ? v.asText() : std::string();
}

int fieldNumber(WorkArea& a, std::string_view name) {
  Value v = a.field(name);
  return v.isNumber() ? static_cast<int>(v.num()) : 0;
}

[[noreturn]] void scriptError(Runtime& rt, const std::string& what, std::string_view where) {
  ErrorDescription d;
  d.genCode = gencode::kArgument;
  d.subsystem = "TICKET";
  d.description = what + " (" + std::string(where) + ")";
  d.operation = "PROPRN";
  rt.fail(d);
}

// Appends the notes of a print to "Print.log" in the work directory.
void logNotes(Runtime& rt, std::string_view ticket, const std::vector<std::string>& notes) {
  if (notes.empty()) return;
  fs::path log = rt.paths().resolve(rt.vars().text("CDRV4"), "Print.log");
  std::ofstream out(log, std::ios::app | std::ios::binary);
  for (const auto& n : notes)
    out << rt.clock().today().display() << ' ' << rt.clock().time() << ' ' << ticket << ' ' << n << "\r\n";
}

// Selects the weighing table again and releases what a print held, however it ends.
struct PrintScope {
  Runtime& rt;
  int wdata;
  int workTable = 0;
  int auditOpened = 0;
  bool locked = false;
  ~PrintScope() {
    WorkAreas& w = workAreas(rt);
    try {
      if (workTable) w.area(workTable).close();
      if (auditOpened) w.area(auditOpened).close();
      w.select(wdata);
      if (locked) w.current().unlockAll();
    } catch (...) {
    }
  }
};

// The counter of one ticket: raised when below 99, with an audit entry from the second print on.
void raiseCounter(Runtime& rt, WorkArea& wdata, const char* counter, const char* ticketField, const char* description) {
  int count = fieldNumber(wdata, counter);
  if (count >= 99) return;
  ++count;
  wdata.setField(counter, Value::number(count, 2, 0));
  wdata.commit();
  if (count > 1) {
    std::string ticket1 = fieldText(wdata, "TICKET1");
    recordAuditEntry(rt, ticket1, std::to_string(count) + " copys", fieldText(wdata, ticketField), tis(description));
  }
}

}  // namespace

Value evalForPrint(Runtime& rt, std::string_view text, std::string_view file, int line) {
  // Read-only: a script cannot change a table; an error names the script and the line,
  // in the message and in the error report's call list.
  StoredExpressionScope stored(rt, std::string(file), line);
  std::string frameName = "printTicket " + stored.where();
  CallFrame frame(rt, frameName);
  return rt.eval(text);
}

printing::Font ticketFont(Runtime& rt, int n) {
  std::string i = std::to_string(n + 3);
  printing::Font f;
  f.face = rt.vars().text("CFONT" + i);
  f.width = static_cast<int>(settingNumber(rt, "CWIDTH" + i));
  f.height = static_cast<int>(settingNumber(rt, "CHEIGHT" + i));
  return f;
}

int ticketPen(Runtime& rt, int n) {
  int w = static_cast<int>(settingNumber(rt, "CPEN" + std::to_string(n)));
  return w > 0 ? w : 1;
}

TableFile ticketScript(Runtime& rt, int mode, std::string_view stat, std::string_view cartype) {
  if (mode == 2) {
    std::string expr = rt.vars().text("EXTICKET");
    Value name = evalForPrint(rt, expr, "ExTicket");
    if (!name.isText()) scriptError(rt, "ExTicket gives no file name", "ExTicket");
    return tableFile(rt, name.asText());
  }
  const char* digit = stat == "1" ? "1" : "2";
  std::string type(trimBlanks(cartype));
  if (!type.empty()) {
    TableFile own = tableFile(rt, type.substr(0, 7) + digit + ".txt");
    if (own.result == FileLookup::Found) return own;
  }
  return tableFile(rt, std::string("ticket") + digit + ".txt");
}

namespace {
// The script files ticketScript() tries, in its order, with the table directory: "SAND1.txt
// or ticket1.txt in /srv/site/".
std::string scriptNamesLookedFor(Runtime& rt, int mode, std::string_view stat, std::string_view cartype) {
  std::string names;
  if (mode == 2) {
    Value name = evalForPrint(rt, rt.vars().text("EXTICKET"), "ExTicket");
    names = name.isText() ? std::string(trimBlanks(name.asText())) : std::string();
  } else {
    const char* digit = stat == "1" ? "1" : "2";
    std::string type(trimBlanks(cartype));
    if (!type.empty()) names = type.substr(0, 7) + digit + ".txt" + tis(" หรือ ");
    names += std::string("ticket") + digit + ".txt";
  }
  return names + tis(" ใน ") + toCp874Lossy(rt.paths().resolve(rt.vars().text("CDRV1")).string());
}
}  // namespace

void runTicketScript(Runtime& rt, const std::vector<std::string>& lines, printing::Document& doc,
                     std::string_view scriptName, bool rawData) {
  printing::Font fonts[3] = {ticketFont(rt, 1), ticketFont(rt, 2), ticketFont(rt, 3)};
  int pens[3] = {ticketPen(rt, 1), ticketPen(rt, 2), ticketPen(rt, 3)};
  // One run of the script: a table a line opens or selects stays current for the lines
  // after it, and the program has its own area back at the end.
  StoredExpressionScope run(rt, std::string(scriptName));
  int number = 0;
  for (const std::string& text : lines) {
    ++number;
    ScriptLine line = parseScriptLine(text);
    if (line.command == ScriptCommand::Ignored) continue;
    std::string where = std::string(scriptName) + " line " + std::to_string(number);
    int x = doc.dotsX(line.column), y = doc.dotsY(line.row);
    switch (line.command) {
      case ScriptCommand::Text: {
        Value v = evalForPrint(rt, line.expression, scriptName, number);
        if (!v.isText()) scriptError(rt, "Ticket script: the expression gives no text: " + line.expression, where);
        doc.text(x, y, std::string(rtrimBlanks(v.asText())), fonts[line.font - 1], line.align);
        break;
      }
      case ScriptCommand::Line:
        doc.line(x, y, doc.dotsX(line.column2), doc.dotsY(line.row2), pens[line.pen - 1]);
        break;
      case ScriptCommand::PaperSize:
        // Both converted values taken as tenths of a millimetre, as the scripts were written.
        doc.setPaperSize({doc.dotsY(line.row) / 10.0, doc.dotsX(line.column) / 10.0});
        break;
      case ScriptCommand::Image: {
        Value v = evalForPrint(rt, line.expression, scriptName, number);
        std::string name = v.isText() ? std::string(trimBlanks(v.asText())) : std::string();
        PictureFile f = pictureFile(rt, name);
        if (f.problem.empty())
          doc.bitmap(x, y, f.path.string());
        else
          doc.note(where + ": picture " + (f.path.empty() ? name : f.path.string()) + " skipped: " + f.problem);
        break;
      }
      case ScriptCommand::Metafile: {
        // An enhanced metafile when the extension is "EMF" in capitals, as the scripts
        // were written; any other name is a classic one.
        PictureFile f = pictureFile(rt, line.fileName);
        std::string ext = fs::path(line.fileName).extension().string();
        if (f.problem.empty())
          doc.metafile(f.path.string(), ext == ".EMF");
        else
          doc.note(where + ": metafile " + (f.path.empty() ? line.fileName : f.path.string()) + " skipped: " + f.problem);
        break;
      }
      case ScriptCommand::Raw: {
        // Raw data leaves the machine untouched: only files of the table directory go.
        TableFile f = tableFile(rt, line.fileName);
        if (f.result != FileLookup::Found)
          doc.note(where + ": raw data " + line.fileName +
                   (f.result == FileLookup::Refused ? " skipped: outside the table directory" : " skipped: not found"));
        else if (!rawData)
          doc.note(where + ": raw data " + f.path.string() + " skipped: a PDF file or the preview takes no raw data");
        else
          doc.raw(f.path.string());
        break;
      }
      case ScriptCommand::Ignored: break;
    }
  }
}

TicketResult printTicket(Runtime& rt, int mode) {
  CallFrame frame(rt, "PROPRN");
  WorkAreas& areas = workAreas(rt);
  const int wdataArea = areas.areaOf("WDATA");
  if (wdataArea == 0) {
    ErrorDescription d;
    d.genCode = gencode::kNoTable;
    d.subsystem = "BASE";
    d.subCode = 1002;
    d.description = "Alias does not exist";
    d.fileName = "WDATA";
    d.operation = "PROPRN";
    rt.fail(d);
  }
  areas.select(wdataArea);
  PrintScope scope{rt, wdataArea};
  WorkArea& wdata = areas.current();

  // The audit table, for the reprint entries, opened now: opening a table releases the
  // workstation's locks.
  if (areas.areaOf("AUDIT") == 0) {
    if (!OPEN(rt, rt.vars().text("CDRV2"), "Audit", "DTOS(DATE)+TIME", false, tis("บันทึกการแก้ไข"), "Audit")) {
      areas.select(wdataArea);
      return TicketResult::NotPrinted;
    }
    scope.auditOpened = areas.currentArea();
    areas.select(wdataArea);
  }

  // 1. The reprint right. Without it the test is made under the record's lock, held until
  // the counter has been raised.
  const bool mayReprint = Trustee::ofCurrentUser(rt).has(11);
  if (!mayReprint) {
    REC_LOCK(rt, 0);
    scope.locked = true;
  }
  const std::string stat = fieldText(wdata, "STAT");
  const char* counter = stat == "1" ? "PRINT1" : "PRINT2";
  if (!mayReprint && fieldNumber(wdata, counter) > 0) {
    rt.messages().info(tis("คุณไม่มีอำนาจพิมพ์บัตรชั่งใหม่"), tis("  ส่วนพิมพ์บัตรชั่ง"));
    return TicketResult::NoRight;
  }
  // 2-4. The script, the deletion mark, the script's existence.
  TableFile script = ticketScript(rt, mode, stat, fieldText(wdata, "CARTYPE"));
  if (wdata.deleted()) {
    rt.messages().info(tis("ข้อมูลถูกทำเครื่องหมายลบ"), printTitle());
    return TicketResult::Deleted;
  }
  if (script.result != FileLookup::Found) {
    // Name what was looked for, so the administrator knows which file to install.
    rt.messages().info(tis("ไม่พบรูปแบบบัตรชั่ง") + " " + scriptNamesLookedFor(rt, mode, stat, fieldText(wdata, "CARTYPE")),
                       printTitle());
    return TicketResult::NoScript;
  }

  // 5. The script work table, made afresh: a new file renamed over the old one, so a
  // table another workstation of the same user still holds is never cut under it.
  const std::string workDir = rt.vars().text("CDRV4");
  const std::string workName = workTableName(rt, "P_", rt.vars().text("CUSER"));
  {
    fs::path target = rt.paths().resolve(workDir, workName + ".DBF");
    fs::path temp = target;
    temp += ".new";
    DbfFile::create(temp, scriptTableFields(), rt.clock().today());
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) fs::remove(temp, ec);
  }
  areas.select(0);
  const int workArea = areas.currentArea();
  if (!NET_USE(rt, workDir + workName, true, 5, "ticprn")) {
    areas.select(wdataArea);
    rt.messages().info(tis("แฟ้มการพิมพ์บัตรชั่งถูกใช้งาน"), printTitle());
    return TicketResult::WorkTableBusy;
  }
  scope.workTable = workArea;
  WorkArea& ticprn = areas.current();
  ticprn.appendFromText(script.path);
  std::vector<std::string> lines;
  for (ticprn.goTop(); !ticprn.eof(); ticprn.skip()) lines.push_back(fieldText(ticprn, "CODE"));
  areas.select(wdataArea);

  // 6-10. Three rising beeps; the printer; the page.
  playTone(rt, 200, 3);
  playTone(rt, 300, 3);
  playTone(rt, 400, 3);
  printing::PrintRequest request;
  request.printer = mode == 2 ? "TICKET2" : "TICKET";
  request.document = "TICKET PRINTING";
  request.preview = upperAscii(trimBlanks(rt.vars().text("CPRINTER"))) != "Y";
  request.fileName = "ticket-" + std::string(trimBlanks(fieldText(wdata, stat == "1" ? "TICKET1" : "TICKET2")));
  auto job = printing::printers(rt).service().open(request);
  if (!job) return TicketResult::NotPrinted;
  printing::Document doc = job->document();
  doc.startPage();
  runTicketScript(rt, lines, doc, script.path.filename().string(), job->takesRawData());
  areas.select(wdataArea);
  printing::Outcome outcome = job->finish(doc);
  std::vector<std::string> notes = doc.notes();
  for (std::string& n : job->leftOut()) notes.push_back(std::move(n));
  logNotes(rt, fieldText(wdata, "TICKET1"), notes);
  if (!printing::delivered(outcome)) return TicketResult::NotPrinted;

  // 11. The counters, under the record's lock.
  if (!scope.locked) {
    REC_LOCK(rt, 0);
    scope.locked = true;
  }
  if (stat == "1") raiseCounter(rt, wdata, "PRINT1", "TICKET1", "พิมพ์บัตรชั่งเข้าใหม่");
  if (stat == "2") raiseCounter(rt, wdata, "PRINT2", "TICKET2", "พิมพ์บัตรชั่งออกใหม่");
  return TicketResult::Printed;
}

}  // namespace kelvo::tickets
