/*
 * Drives the truck-weighing form: it opens the window's tables, shows the current WDATA record
 * through the form variables (CSAYnn), moves between records and searches them, runs an entry
 * (weigh-in, weigh-out, single pass or edit) and saves it. Most state lives in runtime variables:
 * NSTEP holds the entry step, NPOS the record an entry started from (or the record just saved),
 * and CSAYnn the form's fields. fields_ and buttons_ hold which fields and buttons are open. The
 * view receives sounds, tones, focus, lists and the weight capture, and calls back through press,
 * type, leave and advance. An entry starts with startEntry or startEdit, the registration check
 * turns a started entry into a weigh-in, weigh-out or single pass, and saveWeighing, Cancel or a
 * refusal ends it through backToBrowsing.
 */
#include "weighing/weighing_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>

#include "camera/cameras.h"
#include "camera/site_photos.h"
#include "codetables/code_browser.h"
#include "core/cp874.h"
#include "core/runtime.h"
#include "core/text.h"
#include "devices/device_settings.h"
#include "devices/devices.h"
#include "devices/indicator.h"
#include "devices/output_module.h"
#include "devices/respond_message.h"
#include "devices/sounds.h"
#include "exchange/data_export.h"
#include "shell/audit_trail.h"
#include "shell/configuration.h"
#include "shell/trustee.h"
#include "storage/expr/picture.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_area_save.h"
#include "storage/work_areas.h"
#include "tickets/ticket_printing.h"
#include "weighing/amounts.h"
#include "weighing/condition_rules.h"
#include "weighing/consec.h"
#include "weighing/form_variables.h"

namespace kelvo::weighing {

namespace {

// Registrations are padded to this width everywhere they are compared or used as keys
// (checkRegistration, seekPendingWeighIn, recordTare), so the same truck always gives the same
// key.
constexpr std::size_t kTruckWidth = 20;
// Key width used by seekCode when a table has no index, and the width of a code variable blanked
// by lookUp.
constexpr std::size_t kCodeWidth = 10;

// The fields an entry or edit can open, in form order (the focus order).
constexpr const char* kEntryFields[] = {"CSAY01", "CSAY02", "CSAY03", "CSAY04", "CSAY05", "CSAY06", "CSAY07",
                                        "CSAY08", "CSAY09", "CSAY10", "CSAY16", "CSAY17", "CSAY18", "CSAY19",
                                        "CSAY20", "CSAY21", "CSAY22", "CSAY23", "CSAY24", "CSAY25", "CSAY26",
                                        "CSAY28", "CSAY30", "CSAY33"};

// The first-weighing and second-weighing fields with the form variables they come from.
struct Stored {
  const char* field;
  const char* variable;
};
// Copied from the record to the form by showRecord and back by writeFirstFields. The 17 entries
// here, followed by the 7 in kSecondFields, are the ranges 1–17 and 18–24 that auditEdit passes.
constexpr Stored kFirstFields[] = {
    {"TRUCK", "CSAY01"},   {"CARTYPE", "CSAY02"}, {"FACTOR", "CSAY03"},  {"COMPANY", "CSAY04"}, {"VATCASE", "CSAY05"},
    {"PRODUCT", "CSAY06"}, {"SUBCON", "CSAY07"},  {"REMARK1", "CSAY08"}, {"REMARK2", "CSAY09"}, {"REMARK3", "CSAY10"},
    {"PRICE", "CSAY16"},   {"RATE", "CSAY17"},    {"VAT_R", "CSAY18"},   {"TICKET1", "CSAY19"}, {"DAYIN", "CSAY20"},
    {"TMIN", "CSAY21"},    {"W1", "CSAY22"}};
constexpr Stored kSecondFields[] = {{"TICKET2", "CSAY23"}, {"DAYOUT", "CSAY24"}, {"TMOUT", "CSAY25"},
                                    {"W2", "CSAY26"},      {"ADJ_W1", "CSAY28"}, {"ADJ_W2", "CSAY30"},
                                    {"ADJ_M", "CSAY33"}};

// Seconds are truncated and hours wrap at 24. For example, 45296.7 s gives total 45296, which is
// 12 h, 34 min and 56 s, so the result is "12:34:56".
std::string timeText(const Clock& clock) {
  // hh:mm:ss of the workstation's clock.
  double s = clock.secondsSinceMidnight();
  long total = static_cast<long>(s);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", (total / 3600) % 24, (total / 60) % 60, total % 60);
  return buf;
}

// file is the name findTable looks up. display is the name handed to OPEN for the opened table.
struct TableToOpen {
  const char* file;
  const char* display;
};
// The opening order of the window's tables.
constexpr TableToOpen kTables[] = {{"Audit", "Audit"},     {"Company", "Company"}, {"Product", "Product"},
                                   {"Cartype", "Cartype"}, {"TruckDT", "TruckDT"}, {"Subcon", "Subcon"},
                                   {"Userlist", "Userlist"}, {"WData", "WData"}};

}  // namespace

// Both titles are converted by tis into the window's code page, like every other text this file
// shows.
std::string windowTitle() { return tis("  ส่วนบันทึกการชั่งรถบรรทุก"); }
std::string saveTitle() { return tis("  ส่วนบันทึกข้อมูลการชั่ง"); }

// The site setting is read only when VARFILE is set. A missing or blank setting falls back to the
// built-in default code, so the result is never empty.
std::string editUnlockCode(Runtime& rt) {
  std::optional<std::string> code;
  if (!rt.vars().text("VARFILE").empty()) code = siteSetting(rt, "Weighing", "UnlockCode");
  std::string c(trimBlanks(code.value_or("7306")));
  return c.empty() ? "7306" : c;
}

// Every field an entry can open starts in the map in the default (closed) state. field() answers
// closed for any other name, and openField ignores names that are not in the map.
WeighingWindow::WeighingWindow(Runtime& rt, WeighingView& view) : rt_(rt), view_(view) {
  for (const char* f : kEntryFields) fields_[f] = FieldState{};
}

WeighingWindow::~WeighingWindow() {
  // Left by an error (the operator chose Quit in the error dialog): a save that failed is
  // given up, not written by the close behind the operator's back.
  if (std::uncaught_exceptions() > 0) {
    workAreas(rt_).abandonAll();
  } else {
    // A destructor must not throw, so an error while closing the tables is logged instead of being
    // propagated.
    try {
      workAreas(rt_).closeAll();
    } catch (const RuntimeError& e) {
      logUnreported(rt_, e.description());
    } catch (const std::exception& e) {
      logUnreported(rt_, ErrorDescription{.subsystem = "TABLE", .description = e.what()});
    }
  }
  // Dropped only after the tables are closed, so the window variables published in open live as
  // long as the window.
  scope_.reset();
}

// ---------------------------------------------------------------- helpers

WorkArea& WeighingWindow::wdata() {
  // Besides returning WDATA, this makes it the selected area. Several callers (showRecord,
  // auditEdit, toggleDeletionMark, Print) call it only to reselect WDATA after other tables were
  // used.
  WorkAreas& w = workAreas(rt_);
  w.select("WDATA");
  return w.current();
}

WorkArea* WeighingWindow::table(std::string_view alias) { return workAreas(rt_).find(alias); }

void WeighingWindow::setVar(std::string_view name, Value v) { rt_.vars().set(name, std::move(v)); }
std::string WeighingWindow::var(std::string_view name) const { return rt_.vars().text(name); }
double WeighingWindow::num(std::string_view name) const { return rt_.vars().number(name); }

// The entry step lives in the runtime variable NSTEP rather than a member, so it is read again on
// each call.
int WeighingWindow::step() const { return static_cast<int>(rt_.vars().number("NSTEP")); }
int WeighingWindow::direction() const { return static_cast<int>(rt_.vars().number("CIODIR")); }
EntryStep WeighingWindow::entryStep() const { return static_cast<EntryStep>(step()); }
void WeighingWindow::setStep(EntryStep s) { setVar("NSTEP", Value::number(static_cast<int>(s))); }

void WeighingWindow::sound(int n) {
  playEventSound(rt_, n);
  view_.sound(n);
}

void WeighingWindow::tone(int hz) {
  playTone(rt_, hz, 1);
  view_.tone(hz);
}

bool WeighingWindow::granted(int right) const {
  return Trustee::ofCurrentUser(rt_).has(right);
}

// CCONDV is a string of digits, and each digit present opens the field tied to it. For example,
// with "147" the first remark (CSAY08), ADJ_W1 (CSAY28) and the price (CSAY16) open.
bool WeighingWindow::validAllows(char digit) const { return var("CCONDV").find(digit) != std::string::npos; }
char WeighingWindow::method() const { return method_; }

const FieldState& WeighingWindow::field(std::string_view variable) const {
  // Names missing from fields_ read as this closed, not-pink state.
  static const FieldState kClosed{};
  auto it = fields_.find(variable);
  return it == fields_.end() ? kClosed : it->second;
}

void WeighingWindow::setAllFields(bool enabled, bool pink) {
  for (auto& [name, f] : fields_) f = FieldState{enabled, pink};
}

// Opening and pink go together: an open field is shown pink, and a closed one is not.
void WeighingWindow::openField(std::string_view variable, bool on) {
  auto it = fields_.find(variable);
  if (it != fields_.end()) it->second = FieldState{on, on};
}

// Turns the browsing buttons on or off together. Calc stays available in every state.
void WeighingWindow::setPictureButtons(bool on) {
  for (Button b : {Button::Prev, Button::Next, Button::First, Button::Last, Button::Two, Button::Single, Button::Edit,
                   Button::Delete, Button::Search, Button::Print, Button::Exit, Button::Direction})
    setButton(b, on);
  setButton(Button::Calc, true);
  // Only one start button is offered. Methods '1' and '2' show Two, and method '3' shows Single;
  // open has already limited method_ to '1'..'3'.
  if (on) {  // the method decides which start button is there
    bool two = method_ == '1' || method_ == '2';
    setButton(Button::Two, two);
    setButton(Button::Single, !two);
  }
}

// Sends a step's output pattern only when an output module is configured. Without one, this and
// resetOutputs do nothing.
void WeighingWindow::outputs(int stepNumber) {
  DeviceSettings s = DeviceSettings::fromVariables(rt_.vars());
  if (outputModuleConfigured(s)) sendOutputPattern(rt_.component<Devices>(), s, stepPattern(s, stepNumber));
}

void WeighingWindow::resetOutputs() {
  DeviceSettings s = DeviceSettings::fromVariables(rt_.vars());
  if (outputModuleConfigured(s)) sendOutputPattern(rt_.component<Devices>(), s, s.resetPattern);
}

// For example, the window title, a blank, then CHLINE without its trailing blanks.
std::string WeighingWindow::title() const { return windowTitle() + " " + std::string(rtrimBlanks(var("CHLINE"))); }

// Numbers use the site's picture variable when that variable is not empty, then the fixed picture,
// then plain number text. CSAY22 holding 14520 under "999,999" shows as "14,520".
std::string WeighingWindow::display(std::string_view variable) const {
  const Value* v = rt_.vars().find(variable);
  if (!v) return {};
  static const std::map<std::string, const char*, std::less<>> kPictures = {
      {"CSAY17", "999,999.999"}, {"CSAY18", "999.99"}, {"CSAY22", "999,999"}, {"CSAY26", "999,999"},
      {"CSAY27", "999,999,999,999"}};
  static const std::map<std::string, const char*, std::less<>> kPictureVars = {
      {"CSAY16", "FPRCPIC"}, {"CSAY28", "FMADJ_W1"}, {"CSAY29", "FMUNIT"},  {"CSAY30", "FMADJ_W2"},
      {"CSAY31", "FMQTY"},   {"CSAY32", "FMAMOUNT"}, {"CSAY33", "FMADJ_M"}, {"CSAY34", "FMTOTAL"},
      {"CSAY35", "FMAMVAT"}, {"CSAY36", "FMGTOTAL"}};
  if (v->isNumber()) {
    if (auto it = kPictureVars.find(variable); it != kPictureVars.end()) {
      std::string pic = var(it->second);
      if (!pic.empty()) return transform(*v, pic);
    }
    if (auto it = kPictures.find(variable); it != kPictures.end()) return transform(*v, it->second);
    return std::string(trimBlanks(numberText(v->asNumber())));
  }
  // An empty date shows as the blank date mask instead of an empty string.
  if (v->isDate()) return v->asDate().empty() ? std::string("  /  /    ") : v->asDate().display();
  if (v->isText()) return v->asText();
  return valueText(*v);
}

// The code is padded to the key size of the table's first index before seeking, so a trimmed code
// such as "C5" still matches the stored padded key.
bool WeighingWindow::seekCode(std::string_view alias, std::string_view code) {
  WorkArea* a = table(alias);
  if (!a) return false;
  std::size_t width = a->indexes().empty() ? kCodeWidth : static_cast<std::size_t>(a->indexes()[0].keySize);
  std::string key = padRight(rtrimBlanks(code), width);
  // A blank code leaves the table on its end-of-file position, so no earlier record stays current
  // for alias reads of that table.
  if (trimBlanks(code).empty()) {
    a->goBottom();
    a->skip(1);  // no entry for a blank code
    return false;
  }
  return a->seek(key, false);
}

bool WeighingWindow::registeredTruck(std::string_view registration) {
  return seekCode("TRUCKDT", registration);
}

// ---------------------------------------------------------------- opening

bool WeighingWindow::open() {
  CallFrame frame(rt_, "PROCESS");
  // The window's variables are published into this scope, which lives until the destructor resets
  // it.
  scope_ = std::make_unique<VariableScope>(rt_.vars());
  publishWindowVariables(rt_, *scope_);
  // Created with 0 only when absent, so a value already set before the window opens is kept.
  if (!rt_.vars().exists("CIODIR")) rt_.vars().setPublic("CIODIR", Value::number(0));
  if (!rt_.vars().exists("CNOFSCALE")) rt_.vars().setPublic("CNOFSCALE", Value::number(0));

  std::string m(trimBlanks(var("CMETHOD")));
  std::string allowed = var("LMETHOD");
  // The method is the first character of CMETHOD when CMETHOD occurs in LMETHOD; otherwise it is
  // '1'. For example, "2" with LMETHOD "123" gives '2', and "23" also gives '2'.
  method_ = (!m.empty() && allowed.find(m) != std::string::npos) ? m.front() : '1';
  // A value that passed LMETHOD but lies outside '1'..'3' (say "5" with LMETHOD "12345") still
  // ends as '1'.
  if (method_ < '1' || method_ > '3') method_ = '1';

  WorkAreas& w = workAreas(rt_);
  // Opening starts from no open tables. A table that fails to open closes the ones already opened,
  // and open then returns false, which makes runWeighingWindow return without running the view.
  w.closeAll();
  resetOutputs();
  for (const TableToOpen& t : kTables) {
    const TableDef& def = *findTable(t.file);
    std::string dir = var(def.dirVariable);
    // Each table is opened with the first index of its definition. WData's second index is
    // attached below.
    if (!OPEN(rt_, dir, def.file, def.indexes.front().key, false, t.display, def.indexes.front().file, def.alias)) {
      w.closeAll();
      return false;
    }
  }
  // WData: the second index (built when missing), both attached, order 2, the last record.
  const TableDef& wd = *findTable("WData");
  WorkArea& a = wdata();
  std::string dir = var(wd.dirVariable);
  std::filesystem::path second = rt_.paths().resolve(dir + wd.indexes[1].file + ".NTX");
  std::error_code ec;
  // An error from exists counts as a missing file, so the index is built.
  if (!std::filesystem::exists(second, ec)) a.buildIndex(second, wd.indexes[1].key);
  a.attachIndex(second);
  a.setOrder(2);
  a.goBottom();
  setStep(EntryStep::Browsing);

  checkConditionRules(rt_);
  registerWeighingFunctions(rt_);

  // The window starts browsing: every field closed, every button cleared, then the browsing
  // buttons on. opened_ is set before showRecord so that photos() answers from here on.
  setAllFields(false, false);
  buttons_.fill(false);
  setPictureButtons(true);
  opened_ = true;
  showRecord();
  sound(kSoundWindowOpened);
  return true;
}

// ---------------------------------------------------------------- display and moves

void WeighingWindow::showRecord() {
  // Positions each look-up table on the shown record's code so that the NAME fields can be read by
  // alias, then reselects WDATA. All display variables are refilled from the current record.
  CallFrame frame(rt_, "PRODISP");
  WorkArea& w = wdata();
  auto text = [&](const char* f) {
    Value v = w.field(f);
    return v.isText() ? v.asText() : std::string();
  };
  seekCode("USERLIST", text("STAFF"));
  seekCode("COMPANY", text("COMPANY"));
  seekCode("PRODUCT", text("PRODUCT"));
  seekCode("CARTYPE", text("CARTYPE"));
  seekCode("SUBCON", text("SUBCON"));
  seekCode("TRUCKDT", text("TRUCK"));
  wdata();

  // Computed amounts are zeroed first, so a record that is not completed shows none left over from
  // the previous record.
  for (const char* n : {"NET", "UNIT", "QTY", "AMOUNT", "TOTAL", "AMVAT", "GTOTAL"}) setVar(n, Value::number(0));
  char basis = flagOf(text("FACTOR"));
  setVar("CSSAY1", Value::text(priceCaption(basis, var("CUNIT"))));
  setVar("CSSAY2", Value::text(rateCaption(basis, var("CUNIT"))));

  for (const Stored& s : kFirstFields) setVar(s.variable, w.field(s.field));
  auto name = [&](const char* alias) {
    Value v;
    // A NAME that cannot be read, or is not text, shows as 60 blanks.
    if (!rt_.data().aliasField(alias, "NAME", v) || !v.isText()) return Value::text(std::string(60, ' '));
    return v;
  };
  setVar("CSAY11", name("CARTYPE"));
  setVar("CSAY12", name("COMPANY"));
  setVar("CSAY13", name("PRODUCT"));
  setVar("CSAY14", name("SUBCON"));
  std::uint32_t count = w.reccount();
  std::uint32_t pos = w.eof() ? 0 : w.position();
  // For example, record 5 of 12 shows "5/12", the end-of-file position shows "0/12" and an empty
  // table "0/0".
  setVar("CSAY15", Value::text(std::to_string(count == 0 ? 0 : pos) + "/" + std::to_string(count)));

  std::string stat = text("STAT");
  // Only a completed weighing (STAT '2') shows its weigh-out row and amounts. Otherwise that row
  // is blanked to each field's empty value.
  if (flagOf(stat) == '2') {
    for (const Stored& s : kSecondFields) setVar(s.variable, w.field(s.field));
    computeAmounts(rt_);
  } else {
    setVar("CSAY23", Value::text(std::string(10, ' ')));
    setVar("CSAY24", Value::date(Date()));
    setVar("CSAY25", Value::text(std::string(8, ' ')));
    for (const char* n : {"CSAY26", "CSAY27", "CSAY28", "CSAY29", "CSAY30", "CSAY31", "CSAY32", "CSAY33", "CSAY34",
                          "CSAY35", "CSAY36"})
      setVar(n, emptyValue(*formField(n)));
  }
  Value sin = w.field("SCALEIN"), sout = w.field("SCALEOUT");
  setVar("CSCALEIN", sin.isNumber() ? sin : Value::number(0));
  setVar("CSCALEOUT", sout.isNumber() ? sout : Value::number(0));
  for (auto& [n, f] : fields_) f.pink = false;

  // The deletion mark takes precedence over STAT. STAT '1' is a pending weigh-in and '2' a
  // completed weighing; anything else gets the entry label.
  const char* state = w.deleted() ? "สั่งลบ" : flagOf(stat) == '1' ? "รอออก" : flagOf(stat) == '2' ? "เสร็จ" : "บันทึก";
  // Blank at the end-of-file position, where no record is shown.
  setVar("CSSAY3", Value::text(w.eof() ? std::string() : tis(state)));
  loadConditionValues(rt_);
  changed();
}

void WeighingWindow::nextRecord() {
  WorkArea& w = wdata();
  // Stepping past the last record steps back onto it and beeps, so Next never leaves the table at
  // its end.
  w.skip(1);
  if (w.eof()) {
    w.skip(-1);
    beep();
  }
  showRecord();
}

void WeighingWindow::previousRecord() {
  WorkArea& w = wdata();
  // In an empty table there is nowhere to move, so Prev only beeps. Otherwise a skip before the
  // first record sets bof, and that also beeps.
  if (w.bof() && w.eof()) {  // an empty table
    beep();
  } else {
    w.skip(-1);
    if (w.bof()) beep();
  }
  showRecord();
}

void WeighingWindow::firstRecord() {
  wdata().goTop();
  showRecord();
}

void WeighingWindow::lastRecord() {
  wdata().goBottom();
  showRecord();
}

// ---------------------------------------------------------------- search

namespace {
// A weight that is not a number shows as 0, six wide with no decimals, in both the list and the
// text search.
std::string weightColumn(const Value& v) { return formatNumber(v.isNumber() ? v.num() : 0, 6, 0); }
// Gives an empty string when the field cannot be read, so a list or search line is still built.
std::string fieldText(Runtime& rt, const char* alias, const char* field) {
  Value v;
  if (!rt.data().aliasField(alias, field, v)) return {};
  if (v.isDate()) return v.asDate().display();
  if (v.isText()) return v.asText();
  return valueText(v);
}
std::vector<ListColumn> weighingColumns(Runtime& rt) {
  // The lambdas capture the runtime by reference and are called for each row as the list is drawn,
  // so they read whichever WDATA record is current.
  return {{tis(" เลขลำดับ"), [&rt] { return fieldText(rt, "WDATA", "TICKET1"); }, false},
          {tis(" ทะเบียนรถ"), [&rt] { return fieldText(rt, "WDATA", "TRUCK"); }, false},
          {tis(" วันที่"), [&rt] { return fieldText(rt, "WDATA", "DAYIN"); }, false},
          {tis(" เวลา"), [&rt] { return fieldText(rt, "WDATA", "TMIN"); }, false},
          {tis("น้ำหนัก "), [&rt] {
             Value v;
             rt.data().aliasField("WDATA", "W1", v);
             return weightColumn(v);
           }, true}};
}
}  // namespace

ListSpec WeighingWindow::searchList() const {
  ListSpec s;
  s.kind = ListKind::Search;
  s.title = tis("  ข้อมูลการชั่งรถบรรทุก");
  s.statusText = tis("ข้อมูลการชั่งรถบรรทุก");
  s.alias = "WDATA";
  s.columns = weighingColumns(rt_);
  s.selectTooltip = tis("เลือกข้อมูลนี้");
  return s;
}

ListSpec WeighingWindow::pendingList() const {
  ListSpec s;
  s.kind = ListKind::Pending;
  s.title = tis("  รายการรถบรรทุกรอการชั่งออก");
  s.statusText = tis("ข้อมูลรถบรรทุกรอการชั่งออก");
  s.alias = "WDATA";
  // Order 1's key starts with STAT (seekPendingWeighIn seeks "1" plus the registration), so this
  // range lists the pending weigh-ins.
  s.keyRange = "1";
  s.columns = weighingColumns(rt_);
  s.selectTooltip = tis("เลือกทะเบียนรถบรรทุก");
  return s;
}

void WeighingWindow::searchRecords() {
  CallFrame frame(rt_, "PROCSEEK");
  // The dialog may move the WDATA record, so the form is refreshed from wherever it left the
  // table.
  view_.searchDialog(*this, searchList());
  showRecord();
}

bool WeighingWindow::findNextMatch(std::string_view text) {
  CallFrame frame(rt_, "PROCSEEKS");
  std::string wanted;
  // Blanks are removed from the search text only. For example, "AB 1234" searches for "AB1234" in
  // lines built from the stored fields.
  for (char c : text)
    if (c != ' ') wanted.push_back(c);
  WorkArea& w = wdata();
  std::uint32_t start = w.recno();
  bool startEof = w.eof();
  bool found = false;
  if (!wanted.empty()) {  // an empty text would match every record: it finds nothing
    // The search starts at the record after the current one and does not wrap, so repeated calls
    // step through the matches toward the end.
    w.skip(1);
    while (!w.eof()) {
      std::string line = fieldText(rt_, "WDATA", "TICKET1") + "," + fieldText(rt_, "WDATA", "TRUCK") + "," +
                         fieldText(rt_, "WDATA", "DAYIN") + "," + fieldText(rt_, "WDATA", "TMIN") + "," +
                         weightColumn(w.field("W1"));
      if (line.find(wanted) != std::string::npos) {
        found = true;
        break;
      }
      w.skip(1);
    }
  }
  if (!found) {
    // goTo cannot reach the end-of-file position, so a search that started there returns to it by
    // going to the last record and skipping one past it.
    if (startEof) {
      w.goBottom();
      w.skip(1);
    } else {
      w.goTo(start);
    }
    rt_.messages().info(tis("ไม่พบข้อมูลที่ระบุ"), tis("  ส่วนค้นหาข้อมูลการชั่ง"));
  }
  changed();
  return found;
}

// ---------------------------------------------------------------- entry

void WeighingWindow::startEntry(EntryStep stepNumber) {
  // An entry starts at the registration field only. Two starts the WeighOut step, which the
  // registration check turns into a weigh-in or a weigh-out, and Single starts a single pass.
  CallFrame frame(rt_, "PROADD");
  outputs(1);
  setVar("CSSAY3", Value::text(tis("บันทึก")));
  setPictureButtons(false);
  WorkArea& w = wdata();
  // NPOS is 0 at the end-of-file position. backToBrowsing reads 0 as "go to the end of file", not
  // as a record number.
  setVar("NPOS", Value::number(w.eof() ? 0 : w.recno()));
  // The shown record's STAT and deletion mark are kept for the re-check that a save makes under
  // the lock.
  entryStat_ = std::string(rtrimBlanks(w.field("STAT").isText() ? w.field("STAT").asText() : ""));
  entryDeleted_ = w.deleted();
  setStep(stepNumber);
  setVar("CSAY01", Value::text(std::string(kTruckWidth, ' ')));
  openField("CSAY01");
  moveFocus("CSAY01");
  setButton(Button::Cancel, true);
  // Only the Two entry, which can become a weigh-out, offers the pending-truck list.
  setButton(Button::Pending, stepNumber == EntryStep::WeighOut);
  changed();
}

void WeighingWindow::prepareWeighInRow() {
  // The ticket number is a placeholder until the save draws the real number.
  setVar("CSAY19", Value::text(std::string(kNoTicket)));
  setVar("CSAY20", Value::date(rt_.clock().today()));
  setVar("CSAY21", Value::text(timeText(rt_.clock())));
  setVar("CSAY22", formNumber(*formField("CSAY22"), 0));
  setVar("CSAY16", formNumber(*formField("CSAY16"), 0));
  setVar("CSAY17", formNumber(*formField("CSAY17"), 1));
  // Rate starts at 1, price and weight at 0. The VAT rate is the leading number of CTAXRATE (for
  // example "7%" gives 7), and the VAT case is the first character of CVATCASE.
  setVar("CSAY18", formNumber(*formField("CSAY18"), leadingNumber(var("CTAXRATE"))));
  setVar("CSAY05", Value::text(padRight(var("CVATCASE"), 1)));
}

void WeighingWindow::prepareWeighOutRow() {
  setVar("CSAY23", Value::text(std::string(kNoTicket)));
  setVar("CSAY24", Value::date(rt_.clock().today()));
  setVar("CSAY25", Value::text(timeText(rt_.clock())));
  setVar("CSAY26", formNumber(*formField("CSAY26"), 0));
  for (const char* n : {"CSAY28", "CSAY30", "CSAY33"}) setVar(n, formNumber(*formField(n), 0));
}

// Returns false only for a blank registration, which makes leave keep the focus there. Otherwise
// it uppercases the registration, pads it to 20 and writes it back.
bool WeighingWindow::checkRegistration() {
  CallFrame frame(rt_, "PTRKCHK");
  std::string reg = padRight(upperAscii(var("CSAY01")), kTruckWidth);
  if (trimBlanks(reg).empty()) return false;
  setVar("CSAY01", Value::text(reg));
  // Looked up once here, before the entry moves WDATA, and used by the single-pass check.
  bool registered = registeredTruck(reg);
  EntryStep s = entryStep();
  // An edit only normalises the registration. A started entry closes the field and sets up its
  // rows according to what it finds.
  if (s != EntryStep::Edit) {
    openField("CSAY01", false);
    if (s == EntryStep::WeighIn || s == EntryStep::WeighOut) {
      WorkArea& w = wdata();
      bool found = seekPendingWeighIn(reg);
      // A pending weigh-in of this truck turns the entry into its weigh-out: NPOS, the entry STAT
      // and the deletion flag are taken from that record, and only the weigh-out row opens.
      if (found) {
        setVar("NPOS", Value::number(w.recno()));
        entryStat_ = "1";
        entryDeleted_ = false;
        w.setOrder(2);
        showRecord();
        setVar("CSSAY3", Value::text(tis("บันทึก")));
        setVar("CSAY01", Value::text(reg));
        prepareWeighOutRow();
        setStep(EntryStep::WeighOut);
        openField("CSAY28", validAllows('4'));
        openField("CSAY30", validAllows('5'));
        openField("CSAY33", validAllows('6'));
        setButton(Button::WeighOut, true);
        // The stored empty weight is offered only under method '2' and only for a truck with a
        // TRUCKDT record.
        setButton(Button::TareOut, method_ == '2' && registeredTruck(reg));
        showOrDrawTicket(rt_, "R", 2);
      } else {
        w.setOrder(2);
        w.goBottom();
        w.skip(1);
        showRecord();
        setVar("CSSAY3", Value::text(tis("บันทึก")));
        setVar("CSAY01", Value::text(reg));
        setVar("CSAY03", Value::text(" "));
        prepareWeighInRow();
        setStep(EntryStep::WeighIn);
        setButton(Button::WeighIn, true);
        setButton(Button::TareIn, method_ == '2' && registeredTruck(reg));
        showOrDrawTicket(rt_, "R", 1);
        fillFromTruckRemarks(reg);
      }
    } else if (s == EntryStep::Single) {
      // A single pass needs the truck's stored empty weight unless the site takes typed empty
      // weights (CTRKTARE3 "1"). Otherwise the entry ends; true is returned because backToBrowsing
      // already moved the focus.
      if (!registered && var("CTRKTARE3") != "1") {
        rt_.messages().info(tis("ไม่พบข้อมูลน้ำหนักรถ"), windowTitle());
        backToBrowsing();
        // backToBrowsing's showRecord put TRUCKDT on the shown record's truck, so it is sought
        // again on the typed registration.
        registeredTruck(reg);
        return true;
      }
      WorkArea& w = wdata();
      w.goBottom();
      w.skip(1);
      showRecord();
      setVar("CSSAY3", Value::text(tis("บันทึก")));
      setVar("CSAY01", Value::text(reg));
      prepareWeighInRow();
      prepareWeighOutRow();
      setStep(EntryStep::Single);
      for (Button b : {Button::WeighIn, Button::WeighOut, Button::TareIn, Button::TareOut}) setButton(b, true);
      showOrDrawTicket(rt_, "R", 1);
      fillFromTruckRemarks(reg);
      openField("CSAY28", validAllows('4'));
      openField("CSAY30", validAllows('5'));
      openField("CSAY33", validAllows('6'));
      showOrDrawTicket(rt_, "R", 2);
    }
    // Every started entry opens the four codes. Remarks, price and VAT rate open as CCONDV allows,
    // and the focus goes to the weighing type, which advance notices through focusRequest_.
    for (const char* f : {"CSAY02", "CSAY04", "CSAY06", "CSAY07"}) openField(f);
    openField("CSAY08", validAllows('1'));
    openField("CSAY09", validAllows('2'));
    openField("CSAY10", validAllows('3'));
    openField("CSAY16", validAllows('7'));
    openField("CSAY18", validAllows('9'));
    moveFocus("CSAY02");
    wdata().setOrder(2);
  }
  openField("CSAY01", false);
  setButton(Button::Pending, false);
  applyConditionRules(rt_, 0);
  registeredTruck(reg);
  changed();
  return true;
}

bool WeighingWindow::seekPendingWeighIn(const std::string& registration) {
  WorkArea& w = wdata();
  // Leaves WDATA on order 1. Every caller sets order 2 again afterwards.
  w.setOrder(1);
  bool found = w.seek("1" + registration, false);
  // A pending weigh-in marked deleted is passed over: the truck's next weigh-out must
  // not complete a weighing somebody ordered deleted.
  while (found && w.deleted()) {
    w.skip(1);
    // The walk stops at the first key that is no longer "1" plus this registration. For example, a
    // deleted pending record followed by a live one of the same truck finds the live one.
    found = !w.eof() && w.currentKey(0) == "1" + registration;
  }
  return found;
}

void WeighingWindow::fillFromTruckRemarks(std::string_view registration) {
  CallFrame frame(rt_, "CARINCHK");
  // Runs only when CCARIN is "1" and the truck has a TRUCKDT record. REMARKS is a comma list, in
  // order, of weighing type, company, product and fourth code.
  if (trimBlanks(var("CCARIN")) != "1" || !registeredTruck(registration)) return;
  Value remarks;
  rt_.data().aliasField("TRUCKDT", "REMARKS", remarks);
  std::string items = remarks.isText() ? remarks.asText() : std::string();
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = items.find(',', start);
    // The text after the last comma, or the whole text when there is no comma, is the last item.
    parts.push_back(upperAscii(items.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  const struct {
    const char* alias;
    const char* code;
    const char* name;
  } targets[] = {{"CARTYPE", "CSAY02", "CSAY11"},
                 {"COMPANY", "CSAY04", "CSAY12"},
                 {"PRODUCT", "CSAY06", "CSAY13"},
                 {"SUBCON", "CSAY07", "CSAY14"}};
  // For example, "T1,C05,,S2" fills CSAY02 and CSAY04, skips the blank product and fills CSAY07.
  // Each code is filled only while its field is still blank and the code exists undeleted; items
  // beyond the fourth are ignored.
  for (int i = 0; i < 4; ++i) {
    if (static_cast<std::size_t>(i) >= parts.size()) break;
    const std::string& item = parts[static_cast<std::size_t>(i)];
    if (!trimBlanks(var(targets[i].code)).empty() || trimBlanks(item).empty()) continue;
    if (!seekCode(targets[i].alias, item)) continue;
    WorkArea* t = table(targets[i].alias);
    if (t->deleted()) continue;
    setVar(targets[i].code, t->field("CODE"));
    setVar(targets[i].name, t->field("NAME"));
  }
  // The loop may have left CARTYPE and PRODUCT on a remark's code, or not sought them at all. Both
  // are put back on the form's codes before the basis and price steps run.
  seekCode("CARTYPE", var("CSAY02"));
  seekCode("PRODUCT", var("CSAY06"));
  basisFromWeighingType(rt_);
  applyPriceBasis(rt_);
  applyConditionRules(rt_, 0);
}

// browse forces the code browser even for a blank code. An accepted code is written back padded to
// 10, with the name from the table's current record.
bool WeighingWindow::lookUp(int tableNumber, std::string_view alias, std::string_view codeVar,
                            std::string_view nameVar, bool browse) {
  std::string code = upperAscii(var(codeVar));
  WorkArea* t = table(alias);
  if (!t) return false;
  if (trimBlanks(code).empty() && !browse) {
    // A blank code needs no look-up: a weigh-in may be saved without codes, and the save
    // asks for the codes a weigh-out needs. The look-up key opens the browser on a blank field.
    seekCode(alias, code);
    setVar(codeVar, Value::text(std::string(kCodeWidth, ' ')));
    setVar(nameVar, Value::text(std::string(60, ' ')));
    return true;
  }
  bool accepted = browseCodeTable(rt_, view_.codeTableWindows(), popcode_mode::kLookUp, tableNumber, code,
                          [this] { changed(); }, codeVar, "WDATA", browse);
  // A refused or escaped look-up leaves the code and name variables as they were.
  if (!accepted) return false;
  t = table(alias);
  setVar(codeVar, Value::text(padRight(t->field("CODE").asText(), kCodeWidth)));
  setVar(nameVar, t->field("NAME"));
  return true;
}

bool WeighingWindow::isCodeField(std::string_view v) {
  return v == "CSAY02" || v == "CSAY04" || v == "CSAY06" || v == "CSAY07";
}

// Each code field has its own table number and alias. A refused look-up, or a failed ticket
// preview after the weighing type, returns false, and the caller then keeps the focus there.
bool WeighingWindow::validateCode(std::string_view v, bool browse) {
  bool ok = false;
  if (v == "CSAY02") {
    ok = lookUp(3, "CARTYPE", "CSAY02", "CSAY11", browse);
    if (ok) {
      basisFromWeighingType(rt_);
      // The ticket number previewed is the weigh-in's (1) or the weigh-out's (2).
      EntryStep s = entryStep();
      if (s == EntryStep::WeighIn || s == EntryStep::WeighOut) ok = showOrDrawTicket(rt_, "R", static_cast<int>(s));
      if (ok) applyConditionRules(rt_, 0);
    }
  } else if (v == "CSAY04") {
    ok = lookUp(1, "COMPANY", "CSAY04", "CSAY12", browse);
    if (ok) applyConditionRules(rt_, 0);
  } else if (v == "CSAY06") {
    ok = lookUp(2, "PRODUCT", "CSAY06", "CSAY13", browse);
    if (ok) {
      applyPriceBasis(rt_);
      applyConditionRules(rt_, 0);
    }
  } else if (v == "CSAY07") {
    ok = lookUp(5, "SUBCON", "CSAY07", "CSAY14", browse);
    if (ok) applyConditionRules(rt_, 0);
  }
  return ok;
}

std::vector<std::string> WeighingWindow::openFieldsInOrder() const {
  // Row by row as the form shows them: a remark, then the price or rate beside it.
  static constexpr const char* kFocusOrder[] = {
      "CSAY01", "CSAY02", "CSAY03", "CSAY04", "CSAY05", "CSAY06", "CSAY07", "CSAY08",
      "CSAY16", "CSAY09", "CSAY17", "CSAY10", "CSAY18", "CSAY19", "CSAY20", "CSAY21",
      "CSAY22", "CSAY23", "CSAY24", "CSAY25", "CSAY26", "CSAY33", "CSAY28", "CSAY30"};
  std::vector<std::string> open;
  // While browsing no field counts as open, so advance and lookUpKey find nothing to move to.
  if (entryStep() == EntryStep::Browsing) return open;
  for (const char* f : kFocusOrder)
    if (field(f).enabled) open.emplace_back(f);
  return open;
}

bool WeighingWindow::advance(std::string_view variable, bool forward) {
  // moveFocus changes focusRequest_. Comparing it after leave shows whether the validation moved
  // the focus itself.
  int before = focusRequest_;
  if (!leave(variable)) return false;
  // The validation may have sent the focus somewhere itself (the registration check goes to
  // the weighing type; an ended entry to nowhere).
  if (focusRequest_ != before || entryStep() == EntryStep::Browsing) return true;
  std::vector<std::string> open = openFieldsInOrder();
  auto here = std::find(open.begin(), open.end(), variable);
  // A field that is no longer open (the registration closes itself during its check) leaves the
  // focus where the check put it.
  if (here == open.end()) return true;
  // Backward goes to the previous open field, or stays on the first. Forward goes to the next open
  // field; after the last it goes to Save, then Weigh in, then Weigh out, whichever is open first.
  // For example, CSAY08 moves on to CSAY16 when the price is open.
  if (!forward) {
    if (here != open.begin()) moveFocus(*(here - 1));
    else moveFocus(variable);
  } else if (here + 1 != open.end()) {
    moveFocus(*(here + 1));
  } else if (enabled(Button::Save)) {
    moveFocus("SAVE");
  } else if (enabled(Button::WeighIn)) {
    moveFocus("WEIGHIN");
  } else if (enabled(Button::WeighOut)) {
    moveFocus("WEIGHOUT");
  } else {
    moveFocus(variable);
  }
  changed();
  return true;
}

bool WeighingWindow::lookUpKey(std::string_view variable) {
  auto it = fields_.find(variable);
  // Only an open code field during an entry takes the look-up key. The browser opens even on a
  // blank code.
  if (!isCodeField(variable) || it == fields_.end() || !it->second.enabled || entryStep() == EntryStep::Browsing) return false;
  if (!validateCode(variable, true)) {
    moveFocus(variable);
    view_.focusKept(variable);
    changed();
    return false;
  }
  std::vector<std::string> open = openFieldsInOrder();
  auto here = std::find(open.begin(), open.end(), variable);
  // After an accepted code the focus goes to the next open field or to Save. Unlike advance, there
  // is no fallback to the weigh buttons.
  if (here != open.end() && here + 1 != open.end()) moveFocus(*(here + 1));
  else if (enabled(Button::Save)) moveFocus("SAVE");
  changed();
  return true;
}

bool WeighingWindow::type(std::string_view variable, std::string_view text) {
  auto it = fields_.find(variable);
  // Typing is refused in a closed field and while browsing. A field's value is replaced, never
  // appended to.
  if (it == fields_.end() || !it->second.enabled || entryStep() == EntryStep::Browsing) return false;
  const FormField& f = *formField(variable);
  switch (f.type) {
    case 'N': {
      // The field shows its picture ("14,520"): separators and blanks are not part of the number.
      std::string digits;
      for (char c : text)
        if (c != ',' && c != ' ') digits.push_back(c);
      double v = leadingNumber(digits);
      // For example, "1 234.5" becomes 1234.5 and, in a field without decimals, rounds half away
      // from zero to 1235.
      setVar(variable, formNumber(f, roundHalfAway(v, f.decimals)));
      break;
    }
    case 'D': {
      Date d = Date::parseDisplay(text);
      // The display form is tried first, then the eight-digit DTOS form.
      if (d.empty()) d = Date::parseDtos(text);
      setVar(variable, Value::date(d));
      break;
    }
    default: {
      std::string t(text);
      // The registration, the four codes and the VAT case are stored uppercased. Every text is
      // padded to the field's width.
      bool upper = variable == "CSAY01" || variable == "CSAY02" || variable == "CSAY04" || variable == "CSAY05" ||
                   variable == "CSAY06" || variable == "CSAY07";
      if (upper) t = upperAscii(t);
      setVar(variable, Value::text(padRight(t, static_cast<std::size_t>(f.width))));
    }
  }
  changed();
  return true;
}

bool WeighingWindow::leave(std::string_view variable) {
  auto it = fields_.find(variable);
  if (it == fields_.end() || !it->second.enabled || entryStep() == EntryStep::Browsing) return false;
  bool ok = true;
  std::string v(variable);
  if (v == "CSAY01") {
    ok = checkRegistration();
    // The check may have ended the entry (a single pass without a stored empty weight), and then
    // no rules run.
    if (ok && entryStep() != EntryStep::Browsing) applyConditionRules(rt_, 0);
  } else if (isCodeField(v)) {
    ok = validateCode(v, false);
  } else if (v == "CSAY03") {
    char b = flagOf(var("CSAY03"));
    // The price basis must be a digit from 0 to 4, and the VAT case Y or N. Anything else keeps
    // the focus in the field.
    ok = b >= '0' && b <= '4';
    if (ok) {
      applyPriceBasis(rt_);
      applyConditionRules(rt_, 0);
    }
  } else if (v == "CSAY05") {
    char c = flagOf(var("CSAY05"));
    ok = c == 'Y' || c == 'N';
    if (ok) applyConditionRules(rt_, 0);
  } else if (v == "CSAY08" || v == "CSAY09" || v == "CSAY10") {
    // CSAY08, CSAY09 and CSAY10 give 8-7, 9-7 and 10-7, that is levels 1, 2 and 3. The adjustments
    // use levels 4 to 6, the same digits that open them in CCONDV.
    applyConditionRules(rt_, std::atoi(v.c_str() + 4) - 7);  // remark k runs level k
  } else if (v == "CSAY16" || v == "CSAY17" || v == "CSAY18" || v == "CSAY22" || v == "CSAY26") {
    applyConditionRules(rt_, 3);
  } else if (v == "CSAY28") {
    applyConditionRules(rt_, 4);
  } else if (v == "CSAY30") {
    applyConditionRules(rt_, 5);
  } else if (v == "CSAY33") {
    applyConditionRules(rt_, 6);
  }
  // A refused value keeps the focus in its field, and the view is told so that it stays there.
  if (!ok) {
    moveFocus(v);
    view_.focusKept(v);
  }
  changed();
  return ok;
}

void WeighingWindow::choosePendingTruck() {
  CallFrame frame(rt_, "GTARE");
  WorkArea& w = wdata();
  // The shown position is remembered and restored afterwards, or the end-of-file position when
  // that was shown, since goTo cannot reach it.
  std::uint32_t remembered = w.recno();
  bool wasEof = w.eof();
  w.setOrder(1);
  bool any = w.seek("1", false);
  bool chosen = false;
  if (!any) {
    rt_.messages().info(tis("ไม่มีข้อมูลรถบรรทุกรอการชั่งออก"), windowTitle());
  } else {
    // The list is limited to keys starting with "1", the pending weigh-ins, and the limit is
    // removed as soon as the list closes.
    w.setScope(std::string("1"));
    chosen = view_.chooseFromList(pendingList());
    w.setScope(std::nullopt);
    // A choice that left the table at end of file counts as none. The truck is read before the
    // position is restored, and CSAY01 keeps it.
    if (chosen && !w.eof()) setVar("CSAY01", w.field("TRUCK"));
    else chosen = false;
  }
  w.setOrder(2);
  if (wasEof) {
    w.goBottom();
    w.skip(1);
  } else {
    w.goTo(remembered);
  }
  setButton(Button::Pending, false);
  moveFocus("CSAY01");
  changed();
  // The registration now holds the pending truck: its check finds the pending weighing.
  if (chosen) leave("CSAY01");
}

void WeighingWindow::useStoredTare(int row) {
  CallFrame frame(rt_, "GETTARE");
  // CNOFSCALE is reset before the stored weight is used.
  setVar("CNOFSCALE", Value::number(0));
  bool found = registeredTruck(var("CSAY01"));
  // An unregistered truck is accepted only when CTRKTARE3 is "1", and then gets weight 0.
  if (found || trimBlanks(var("CTRKTARE3")) == "1") {
    sound(kSoundStoredTare);
    double weight = 0;
    if (found) {
      Value v;
      rt_.data().aliasField("TRUCKDT", "WEIGHT", v);
      weight = v.isNumber() ? v.num() : 0;
    }
    // Row 1 fills W1, row 2 fills W2. That row's weigh and tare buttons close, and its scale
    // variable becomes 0 since no scale weighed it.
    if (row == 1) {
      setVar("CSAY22", formNumber(*formField("CSAY22"), weight));
      setButton(Button::WeighIn, false);
      setButton(Button::TareIn, false);
      setVar("CSCALEIN", Value::number(0));
    } else {
      setVar("CSAY26", formNumber(*formField("CSAY26"), weight));
      setButton(Button::WeighOut, false);
      setButton(Button::TareOut, false);
      applyConditionRules(rt_, 3);
      setVar("CSCALEOUT", Value::number(0));
    }
    setButton(Button::Save, true);
    moveFocus("SAVE");
  } else {
    rt_.messages().info(tis("ไม่พบข้อมูลน้ำหนักรถเบา"), tis("  ส่วนข้อมูลน้ำหนักรถเบา"));
  }
  // Level 3 also runs when no weight was found, so the rules see the current weights either way.
  applyConditionRules(rt_, 3);
  changed();
}

// Row 1 takes W1 and CSCALEIN, row 2 takes W2 and CSCALEOUT. The row's buttons close, Save opens
// and gets the focus.
void WeighingWindow::captured(int row, double weight, int scaleNumber) {
  const char* w = row == 1 ? "CSAY22" : "CSAY26";
  setVar(w, formNumber(*formField(w), weight));
  setVar(row == 1 ? "CSCALEIN" : "CSCALEOUT", Value::number(scaleNumber));
  setButton(row == 1 ? Button::WeighIn : Button::WeighOut, false);
  setButton(row == 1 ? Button::TareIn : Button::TareOut, false);
  setButton(Button::Save, true);
  moveFocus("SAVE");
  // Amounts are recomputed only when the step's number is greater than WeighIn's.
  if (step() > static_cast<int>(EntryStep::WeighIn)) computeAmounts(rt_);
  if (row == 2) applyConditionRules(rt_, 3);
  takePictures(row, scaleNumber);
  changed();
}

// The weight is taken: the cameras of its scale are asked now, while the operator goes on
// to the save, so that the pictures show the truck as it stood when it was weighed.
void WeighingWindow::takePictures(int row, int scaleNumber) {
  camera::Cameras& cams = rt_.component<camera::Cameras>();
  // Pictures are asked for only when a camera client exists and VARFILE is set, because the camera
  // settings come from the site settings.
  if (!cams.hasClient() || rt_.vars().text("VARFILE").empty()) return;
  camera::CameraSettings settings = camera::readCameraSettings(
      [this](std::string_view section, std::string_view key) { return siteSetting(rt_, section, key); });
  cams.weightTaken(settings, scaleNumber, row == 1 ? camera::PhotoSide::In : camera::PhotoSide::Out);
}

// The pictures go under the ticket numbers the save drew; a camera that failed is logged.
void WeighingWindow::storePictures() {
  camera::Cameras& cams = rt_.component<camera::Cameras>();
  // Nothing is stored unless a capture asked the cameras. A date variable that holds no date gives
  // an empty date in the key.
  if (!cams.waiting()) return;
  auto date = [this](const char* v) {
    Value d = rt_.vars().get(v);
    return d.isDate() ? d.asDate() : Date();
  };
  camera::WeighingKey k{std::string(trimBlanks(var("CSAY19"))), date("CSAY20"),
                        std::string(trimBlanks(var("CSAY23"))), date("CSAY24")};
  cams.store(camera::photosRoot(rt_), k, camera::cameraLogPath(rt_));
}

std::vector<std::filesystem::path> WeighingWindow::photos() {
  // Empty before the window has opened, or when there is no current weighing to name the pictures.
  if (!opened_) return {};
  std::optional<camera::WeighingKey> k = camera::currentWeighingKey(rt_);
  if (!k) return {};
  return camera::photosOfWeighing(camera::photosRoot(rt_), *k);
}

bool WeighingWindow::mayOverrideScaleChecks() {
  // Both the view and the current user must allow it: the view's switch and the right kUsers.
  return view_.scaleOverrideAllowed() && Trustee::ofCurrentUser(rt_).has(rights::kUsers);
}

void WeighingWindow::scaleCheckOverridden(const ScaleRefusal& r) {
  // The entry names the check (at most the 20 characters of DESCRIP), the limit the weight
  // broke and the weight; the ticket is the weigh-in number the form shows (for a weigh-in,
  // the number the save is expected to draw).
  const char* check = r.check == ScaleCheck::Capacity  ? "เกินพิกัดเครื่องชั่ง"
                      : r.check == ScaleCheck::Minimum ? "ต่ำกว่าขั้นต่ำ"
                                                       : "รถคันก่อนยังไม่ออก";
  recordAuditEntry(rt_, var("CSAY19"), auditNumber(r.limit, 0), auditNumber(r.weight, 0), tis(check));
}

// ---------------------------------------------------------------- save

void WeighingWindow::writeFirstFields(WorkArea& w) {
  // Copies the form variables into the record's fields in table order. Nothing is committed here.
  for (const Stored& s : kFirstFields) w.setField(s.field, rt_.vars().get(s.variable));
}

void WeighingWindow::writeSecondFields(WorkArea& w) {
  for (const Stored& s : kSecondFields) w.setField(s.field, rt_.vars().get(s.variable));
}

void WeighingWindow::recordTare() {
  double w1 = num("CSAY22"), w2 = num("CSAY26");
  // The empty weight is stored only when CRECTARE is "Y" and both weights are above 100. The
  // smaller one is taken, so W1 14520 and W2 5230 store 5230.
  if (trimBlanks(var("CRECTARE")) != "Y" || !(w1 > 100 && w2 > 100)) return;
  WorkAreas& areas = workAreas(rt_);
  int saved = areas.currentArea();
  std::string reg = padRight(var("CSAY01"), kTruckWidth);
  // An unknown truck gets a new TRUCKDT record with the registration as its code and, padded to
  // 60, as its name. A known truck's record is locked and updated.
  if (!registeredTruck(reg)) {
    areas.select("TRUCKDT");
    ADD_REC(rt_, 0);
    WorkArea& t = areas.current();
    t.setField("CODE", Value::text(reg));
    t.setField("NAME", Value::text(padRight(reg, 60)));
  } else {
    areas.select("TRUCKDT");
    REC_LOCK(rt_, 0);
  }
  WorkArea& t = areas.current();
  t.setField("WEIGHT", Value::number(std::min(w1, w2), 6, 0));
  t.commit();
  t.unlockAll();
  // The area selected before is restored, so the caller keeps working on its own table.
  areas.select(saved);
}

void WeighingWindow::respond(EntryStep s) {
  // Sent only when CRESPOND is "Y", and never for an edit.
  if (trimBlanks(var("CRESPOND")) != "Y" || s == EntryStep::Edit) return;
  RespondRecord r;
  r.ticket1 = var("CSAY19");
  r.ticket2 = var("CSAY23");
  r.truck = var("CSAY01");
  // A weigh-out and a single pass report the weigh-out row (date, time, W2 and CSCALEOUT). A
  // weigh-in reports the weigh-in row.
  bool out = s != EntryStep::WeighIn;
  r.date = rt_.vars().get(out ? "CSAY24" : "CSAY20").asDate();
  r.time = var(out ? "CSAY25" : "CSAY21");
  r.weight = num(out ? "CSAY26" : "CSAY22");
  r.weightWidth = 6;
  int scale = static_cast<int>(num(out ? "CSCALEOUT" : "CSCALEIN"));
  std::string text =
      respondText(s == EntryStep::WeighIn ? RespondStep::WeighIn : s == EntryStep::WeighOut ? RespondStep::WeighOut : RespondStep::OnePass, r);
  sendRespondMessage(rt_.component<Devices>(), DeviceSettings::fromVariables(rt_.vars()), scale, text);
}

bool WeighingWindow::drawFailed(int status) {
  // Returns true when the draw refused the save, after telling the operator why. A missing
  // weighing type also sends the focus to its field. The entry stays open for another try.
  if (status == static_cast<int>(TicketStatus::Issued)) return false;
  if (status == static_cast<int>(TicketStatus::NoType)) {
    rt_.messages().info(tis("ยังระบุข้อมูลไม่ครบ"), saveTitle());
    moveFocus("CSAY02");
  } else {
    rt_.messages().alert(tis("แฟ้มเลขลำดับบัตรชั่งกำลังถูกใช้งานจากเครื่องอื่น กรุณาบันทึกใหม่อีกครั้ง"), saveTitle());
  }
  changed();
  return true;
}

// A record changed by another workstation ends the entry: its locks are released, the operator is
// told, and backToBrowsing discards any pictures taken.
void WeighingWindow::refusedUnderLock(WorkArea& w) {
  w.unlockAll();
  rt_.messages().alert(tis("ข้อมูลนี้ถูกเปลี่ยนแปลงจากเครื่องอื่นแล้ว ไม่ได้บันทึก"), saveTitle());
  sound(kSoundNotSaved);
  backToBrowsing();
}

// The save, in its steps: validate the entry; then, inside one save of all tables,
// re-check the record under its lock, draw the ticket numbers and write the weighing (an
// edit's audit entries with it); commit; then the after-save steps (afterSave). A refusal
// before the commit writes nothing.
void WeighingWindow::saveWeighing() {
  CallFrame frame(rt_, "PROGETU");
  const EntryStep s = entryStep();
  if (s == EntryStep::Browsing) return;
  // Missing codes keep the entry open with the focus on the first missing one. Refused weights or
  // a failed check end the entry with the not-saved sound.
  if (!entryComplete(s)) return;
  if (!weightsAcceptable(s) || !checkBeforeSave(rt_, static_cast<int>(s))) {
    sound(kSoundNotSaved);
    backToBrowsing();
    return;
  }
  // Amounts are computed from the final form values before anything is written.
  computeAmounts(rt_);

  // A damaged index refuses the save before a ticket number is drawn for it.
  wdata().refuseDamagedIndexes();
  // The ticket numbers drawn, the weighing (with its append) and its audit entries are one
  // save: a crash or a failed write anywhere in it leaves none of them, so no number is
  // used up that no weighing carries and no blank record is left. A return before the end
  // (the counter busy, the record changed meanwhile) writes nothing.
  // One pending weigh-in per truck: the look the registration check made is made again
  // under the truck's key lock, held until the new weighing is committed (declared before
  // the save, so it is let go after it), so that workstations weighing in one truck at the
  // same moment cannot each find it free.
  std::optional<WorkArea::KeyLock> truckLock;
  SaveTogether together(rt_);
  const bool newRecord = s == EntryStep::WeighIn || s == EntryStep::Single;
  std::optional<std::string> savedStat = newRecord ? writeNewWeighing(s, truckLock) : rewriteShownWeighing(s);
  // A refusal returns before commit, so the unfinished save is left uncommitted when it goes out
  // of scope.
  if (!savedStat) return;
  together.commit();
  // Runs only after the commit, with the STAT actually written.
  afterSave(s, *savedStat);
}

// Validation, first part: a weigh-out, an edit and a single weighing need the weighing
// type, the customer, the product and the fourth code.
bool WeighingWindow::entryComplete(EntryStep s) {
  // A weigh-in may be saved without any codes. The other steps stop at the first blank code in
  // form order.
  if (s == EntryStep::WeighIn) return true;
  for (const char* c : {"CSAY02", "CSAY04", "CSAY06", "CSAY07"}) {
    if (trimBlanks(var(c)).empty()) {
      rt_.messages().info(tis("ยังระบุข้อมูลไม่ครบ"), saveTitle());
      moveFocus(c);
      changed();
      return false;
    }
  }
  return true;
}

// Validation, second part: the weights' plausibility. A weight of zero or less is refused
// unless the site takes typed empty weights ("CTRKTARE3"), except for a weigh-in (or the
// edit of one) that has its first weight; the right kUsers overrides the refusal after
// the message.
bool WeighingWindow::weightsAcceptable(EntryStep s) {
  bool accept = true;
  double w1 = num("CSAY22"), w2 = num("CSAY26");
  // Weights below zero are set to 0 on the form. A zero weight refuses the save unless CTRKTARE3
  // is "1".
  if (w1 <= 0 || w2 <= 0) {
    setVar("CSAY22", formNumber(*formField("CSAY22"), std::max(0.0, w1)));
    setVar("CSAY26", formNumber(*formField("CSAY26"), std::max(0.0, w2)));
    if (trimBlanks(var("CTRKTARE3")) != "1") accept = false;
  }
  w1 = num("CSAY22");
  WorkArea& w = wdata();
  std::string shownStat = w.eof() ? std::string() : std::string(rtrimBlanks(w.field("STAT").asText()));
  // A weigh-in with W1, or the edit of a pending weigh-in with W1, passes even though W2 is 0. For
  // example, W1 14520 with W2 0 in the WeighIn step is accepted.
  if ((w1 > 0 && s == EntryStep::WeighIn) || (w1 > 0 && s == EntryStep::Edit && shownStat == "1")) accept = true;
  if (!accept) {
    rt_.messages().info(tis("ค่าน้ำหนักผิดปกติ"), saveTitle());
    // The message is always shown. A user holding kUsers is then let through anyway.
    if (granted(rights::kUsers)) accept = true;
  }
  return accept;
}

// A weigh-in or a single weighing: re-check, draw, append. The STAT written, or nothing
// when refused.
std::optional<std::string> WeighingWindow::writeNewWeighing(EntryStep s,
                                                            std::optional<WorkArea::KeyLock>& truckLock) {
  const bool single = s == EntryStep::Single;
  // Re-check under the lock: the truck still has no pending weigh-in.
  if (s == EntryStep::WeighIn) {
    std::string reg = padRight(var("CSAY01"), kTruckWidth);
    // The registration's key lock lives in the caller's optional, so it is held until after the
    // commit.
    truckLock.emplace(wdata(), reg);
    bool taken = seekPendingWeighIn(reg);
    // seekPendingWeighIn left order 1, and the window works in order 2.
    wdata().setOrder(2);
    if (taken) {
      refusedUnderLock(wdata());
      return std::nullopt;
    }
  }
  // Draw the numbers: the weigh-in's, and a single weighing's weigh-out number with it.
  TicketDraw t = drawTickets(rt_, true, true, single, var("CSAY02"));
  if (drawFailed(static_cast<int>(t.status))) return std::nullopt;
  setVar("CSAY19", Value::text(t.in));
  if (single) setVar("CSAY23", Value::text(t.out));
  // With CREALT "1" the date and time are taken again at the save, over those set when the entry
  // started.
  if (realTimeStamps()) {
    stampNow("CSAY20", "CSAY21");
    if (single) stampNow("CSAY24", "CSAY25");
  }
  // Write.
  WorkArea& a = wdata();
  ADD_REC(rt_, 0);
  // A single pass is complete at once (STAT "2"). A weigh-in stays pending (STAT "1") until its
  // weigh-out.
  std::string stat = single ? "2" : "1";
  a.setField("STAT", Value::text(stat));
  a.setField("STAFF", Value::text(staffCode()));
  a.setField("SCALEIN", Value::number(num("CSCALEIN"), 1, 0));
  if (single) a.setField("SCALEOUT", Value::number(num("CSCALEOUT"), 1, 0));
  writeFirstFields(a);
  if (single) writeSecondFields(a);
  clearLinkWhenAsked(a);
  a.commit();
  // NPOS now holds the new record, which backToBrowsing shows and the after-save steps use.
  setVar("NPOS", Value::number(a.recno()));
  a.unlockAll();
  return stat;
}

// A weigh-out or an edit: re-check the record the entry started from, draw the weigh-out
// number, rewrite the record, and for an edit its audit entries. The STAT written, or
// nothing when refused.
std::optional<std::string> WeighingWindow::rewriteShownWeighing(EntryStep s) {
  // Re-check under the lock: the record is read again under it.
  WorkArea& a = wdata();
  // The record the entry started from is read again under its lock.
  a.goTo(static_cast<std::uint32_t>(num("NPOS")));
  REC_LOCK(rt_, 0);
  std::string stat(rtrimBlanks(a.field("STAT").asText()));
  // A weigh-out needs the record still pending and undeleted. An edit needs the STAT and deletion
  // mark it started with. For example, a weigh-out completed meanwhile at another workstation has
  // STAT "2" and is refused.
  bool stillAsShown = !a.eof() && (s == EntryStep::WeighOut ? (stat == "1" && !a.deleted())
                                                            : (stat == entryStat_ && a.deleted() == entryDeleted_));
  if (!stillAsShown) {
    refusedUnderLock(a);
    return std::nullopt;
  }
  // Draw the weigh-out number.
  if (s == EntryStep::WeighOut) {
    TicketDraw t = drawTickets(rt_, true, false, true, var("CSAY02"));
    if (drawFailed(static_cast<int>(t.status))) {
      // drawFailed has already told the operator. Only the record lock is let go here.
      wdata().unlockAll();
      return std::nullopt;
    }
    setVar("CSAY23", Value::text(t.out));
    if (realTimeStamps()) stampNow("CSAY24", "CSAY25");
  }
  // Write.
  WorkArea& r = wdata();
  // The edit's audit entries compare the stored values, taken under the lock, with the
  // form's; they are recorded once the weighing is committed.
  StoredValues before;
  // Read before any field is written, so the audit names the ticket as it was before the edit.
  std::string ticketBefore = r.field("TICKET1").asText();
  if (s == EntryStep::Edit) {
    for (const Stored& f : kFirstFields) before[f.field] = r.field(f.field);
    for (const Stored& f : kSecondFields) before[f.field] = r.field(f.field);
  }
  // A weigh-out completes the record. An edit keeps the STAT the record already had.
  std::string savedStat = s == EntryStep::WeighOut ? "2" : stat;
  if (s == EntryStep::WeighOut) {
    r.setField("STAT", Value::text("2"));
    r.setField("STAFF", Value::text(staffCode()));
    r.setField("SCALEOUT", Value::number(num("CSCALEOUT"), 1, 0));
  }
  writeFirstFields(r);
  // The weigh-out row is written only for a completed weighing, so editing a pending weigh-in
  // leaves its blank weigh-out fields alone.
  if (savedStat == "2") writeSecondFields(r);
  clearLinkWhenAsked(r);
  r.commit();
  r.unlockAll();
  // Only an edit gets audit entries, and they are made after the record's commit but inside the
  // same save.
  if (s == EntryStep::Edit) auditEdit(before, ticketBefore, savedStat);
  return savedStat;
}

// The edit's audit entries, in the same save as the edit: the weigh-in's fields under the
// ticket shown before the edit, a completed weighing's weigh-out fields under its ticket.
void WeighingWindow::auditEdit(const StoredValues& before, const std::string& ticketBefore,
                               const std::string& savedStat) {
  // A field not found among the stored values compares as an empty value.
  FieldValues old = [&before](std::string_view f) {
    auto it = before.find(f);
    return it == before.end() ? Value() : it->second;
  };
  // The edited values are the form variables mapped to each field through kFirstFields and
  // kSecondFields.
  FieldValues edited = [this](std::string_view f) {
    for (const Stored& x : kFirstFields)
      if (f == x.field) return rt_.vars().get(x.variable);
    for (const Stored& x : kSecondFields)
      if (f == x.field) return rt_.vars().get(x.variable);
    return Value();
  };
  auditEditedFields(rt_, ticketBefore, old, edited, 1, 17);
  if (savedStat == "2") auditEditedFields(rt_, var("CSAY19"), old, edited, 18, 24);
  // Reselects WDATA after the audit entries.
  wdata();
}

// After the save. The weighing is committed: its record number is in NPOS and its ticket
// numbers in CSAY19 and CSAY23. The steps run in this order, outside the save, so that no
// other workstation waits for them; none of them may undo or refuse the committed weighing.
// A new after-save step goes into this list, before the window returns to browsing. The
// ticket is not printed here: the print button prints it.
void WeighingWindow::afterSave(EntryStep s, const std::string& savedStat) {
  if (savedStat == "2") recordTare();  // the truck's empty weight, a save of its own
  sound(kSoundSaved);
  respond(s);                  // the respond message to the indicator
  exportAfterWeighOut(s);      // the site's export definition, on a weigh-out
  storePictures();             // the cameras' pictures, waited for up to their time-out
  backToBrowsing();
}

void WeighingWindow::exportAfterWeighOut(EntryStep s) {
  // Only a weigh-out exports, and only when CEXPORT names something. The saved record is taken
  // from NPOS.
  if (s != EntryStep::WeighOut || trimBlanks(var("CEXPORT")).empty()) return;
  WorkArea& a = wdata();
  a.goTo(static_cast<std::uint32_t>(num("NPOS")));
  exchange::exportWeighing(rt_, a);
}

bool WeighingWindow::realTimeStamps() const { return trimBlanks(var("CREALT")) == "1"; }

void WeighingWindow::stampNow(const char* dateVar, const char* timeVar) {
  setVar(dateVar, Value::date(rt_.clock().today()));
  setVar(timeVar, Value::text(timeText(rt_.clock())));
}

// The staff code is the user variable CUSER padded to 6.
std::string WeighingWindow::staffCode() const { return padRight(var("CUSER"), 6); }

// LINK is saved blank where the setting "CMACHINE" is "0".
void WeighingWindow::clearLinkWhenAsked(WorkArea& w) {
  if (trimBlanks(var("CMACHINE")) == "0") w.setField("LINK", Value::text(std::string(20, ' ')));
}

void WeighingWindow::backToBrowsing() {
  CallFrame frame(rt_, "PROGETC");
  // Entered pictures are dropped even after a save, where storePictures has already run.
  rt_.component<camera::Cameras>().discard();  // an entry given up keeps no pictures
  setPictureButtons(true);
  setAllFields(false, false);
  WorkArea& w = wdata();
  w.setOrder(2);
  // NPOS 0 means the end-of-file position. Any other value is the record to show, for example the
  // one just saved.
  std::uint32_t pos = static_cast<std::uint32_t>(num("NPOS"));
  if (pos > 0) {
    w.goTo(pos);
  } else {
    w.goBottom();
    w.skip(1);
  }
  for (Button b : {Button::Save, Button::Cancel, Button::WeighIn, Button::WeighOut, Button::TareIn, Button::TareOut,
                   Button::Pending})
    setButton(b, false);
  resetOutputs();
  setStep(EntryStep::Browsing);
  showRecord();
  // The scale selection is reset and the focus is cleared, so no field is current while browsing.
  setVar("CNOFSCALE", Value::number(0));
  moveFocus("");
  changed();
}

void WeighingWindow::startEdit() {
  CallFrame frame(rt_, "PROEDIT");
  WorkArea& w = wdata();
  // Nothing to edit at the end-of-file position. A record marked deleted is refused with a
  // message.
  if (w.eof()) return;
  if (w.deleted()) {
    rt_.messages().info(tis("ข้อมูลถูกทำเครื่องหมายลบ"), tis("  ส่วนแก้ไขปรับปรุงข้อมูล"));
    return;
  }
  setStep(EntryStep::Edit);
  setVar("NPOS", Value::number(w.recno()));
  entryStat_ = std::string(rtrimBlanks(w.field("STAT").asText()));
  entryDeleted_ = false;
  setPictureButtons(false);
  // The codes, price basis and VAT case always open. The remarks and prices open as CCONDV allows.
  for (const char* f : {"CSAY02", "CSAY03", "CSAY04", "CSAY05", "CSAY06", "CSAY07"}) openField(f);
  openField("CSAY08", validAllows('1'));
  openField("CSAY09", validAllows('2'));
  openField("CSAY10", validAllows('3'));
  openField("CSAY16", validAllows('7'));
  openField("CSAY17", validAllows('8'));
  openField("CSAY18", validAllows('9'));
  // The unlock code is compared here and nowhere kept: it is no variable and never logged.
  bool unlocked = std::string(trimBlanks(var("CCLOCK"))) == editUnlockCode(rt_);
  // The registration, ticket, date and time open only when CCLOCK matches the unlock code. The
  // weights open only for a user holding kUsers.
  for (const char* f : {"CSAY01", "CSAY19", "CSAY20", "CSAY21"}) openField(f, unlocked);
  openField("CSAY22", granted(rights::kUsers));
  // A completed weighing also opens its weigh-out row on the same terms.
  if (entryStat_ == "2") {
    for (const char* f : {"CSAY23", "CSAY24", "CSAY25"}) openField(f, unlocked);
    openField("CSAY26", granted(rights::kUsers));
    openField("CSAY28", validAllows('4'));
    openField("CSAY30", validAllows('5'));
    openField("CSAY33", validAllows('6'));
  }
  setButton(Button::Save, true);
  setButton(Button::Cancel, true);
  // The focus is cleared first, so no field has it when nothing opened. Otherwise it goes to the
  // first open field in kEntryFields order.
  moveFocus("");
  for (const char* f : kEntryFields)
    if (field(f).enabled) {
      moveFocus(f);
      break;
    }
  changed();
}

void WeighingWindow::toggleDeletionMark() {
  CallFrame frame(rt_, "PRODEL");
  WorkArea& w = wdata();
  // Nothing happens at the end-of-file position. The mark flips only when the question is answered
  // yes.
  if (w.eof()) return;
  tone(900);
  tone(800);
  sound(kSoundConfirm);
  bool marked = w.deleted();
  std::string question =
      marked ? tis("ยกเลิกการสั่งลบข้อมูลนี้") : tis("  สั่งทำเครื่องหมายลบข้อมูลนี้");
  if (rt_.messages().yesNo(question, tis("กรุณายืนยันการทำงาน"))) {
    SaveTogether together(rt_);  // the mark and its audit entry
    REC_LOCK(rt_, 0);
    // The ticket is read before the mark changes, so the audit entry names it.
    std::string ticket = w.field("TICKET1").asText();
    w.setDeleted(!marked);
    w.commit();  // an undelete is committed like a delete
    w.unlockAll();
    auditDeletionMark(rt_, ticket, !marked);
    together.commit();
    wdata();
  }
  // The form is refreshed whether or not the mark changed.
  showRecord();
}

void WeighingWindow::toggleDirection() {
  // The direction toggles between 0 and 3.
  setVar("CIODIR", Value::number(direction() == 0 ? 3 : 0));
  changed();
}

// ---------------------------------------------------------------- buttons

bool WeighingWindow::press(Button b, bool rightClick) {
  // A closed button does nothing and returns false. Every handled press ends with a refresh.
  if (!enabled(b)) return false;
  switch (b) {
    case Button::Prev: previousRecord(); break;
    case Button::Next: nextRecord(); break;
    case Button::First: firstRecord(); break;
    case Button::Last: lastRecord(); break;
    case Button::Two: startEntry(EntryStep::WeighOut); break;
    case Button::Single: startEntry(EntryStep::Single); break;
    case Button::Edit:
    case Button::Delete:
      // A user without the right gets a message. That still counts as handled and returns true.
      if (!granted(rights::kEditWeighing)) {
        rt_.messages().info(tis("คุณไม่มีอำนาจในหัวข้อนี้"), windowTitle());
        return true;
      }
      if (wdata().eof()) return false;
      if (b == Button::Edit) startEdit();
      else toggleDeletionMark();
      break;
    case Button::Search: searchRecords(); break;
    case Button::Print:
      if (wdata().eof()) return false;
      // A right click passes 2 to the ticket printing, a left click 1. WDATA is reselected and the
      // form refreshed after printing.
      tickets::printTicket(rt_, rightClick ? 2 : 1);
      wdata();
      showRecord();
      break;
    case Button::Calc:
      if (!rt_.launcher().start("Calc", {}))
        rt_.messages().alert(tis("ไม่พบโปรแกรม Calc ในเครื่องนี้"), "  Calc");
      break;
    // Exit only sets closing_, the same flag that requestClose sets.
    case Button::Exit: closing_ = true; break;
    case Button::Save: saveWeighing(); break;
    case Button::Cancel:
      sound(kSoundNotSaved);
      setButton(Button::Pending, false);
      backToBrowsing();
      break;
    case Button::Pending: choosePendingTruck(); break;
    case Button::WeighIn:
    case Button::WeighOut: {
      int row = b == Button::WeighIn ? 1 : 2;
      // The capture runs in the view's capture window and is given this window.
      captureWeight(rt_, row, view_.captureWindow(), *this);
      break;
    }
    case Button::TareIn: useStoredTare(1); break;
    case Button::TareOut: useStoredTare(2); break;
    case Button::Direction: toggleDirection(); break;
  }
  changed();
  return true;
}

bool WeighingWindow::escape() {
  // While browsing, Escape asks to close. During an entry it asks whether to cancel it and returns
  // false, so the window stays open.
  if (entryStep() == EntryStep::Browsing) return requestClose();
  sound(kSoundConfirm);
  if (rt_.messages().yesNo(tis("ยกเลิกการบันทึกข้อมูลนี้หรือไม่ ?"), windowTitle())) press(Button::Cancel);
  return false;
}

// Picks the weigh or tare button of row 1, else of row 2, else Save. This gives the button that a
// weight key would press.
Button WeighingWindow::weightButton(bool stored) const {
  Button in = stored ? Button::TareIn : Button::WeighIn;
  Button out = stored ? Button::TareOut : Button::WeighOut;
  if (enabled(in)) return in;
  if (enabled(out)) return out;
  return Button::Save;
}

bool WeighingWindow::requestClose() {
  // Closing is refused while an entry is open.
  if (entryStep() != EntryStep::Browsing) return false;  // ignored during an entry
  closing_ = true;
  return true;
}

// ---------------------------------------------------------------- the command

void runWeighingWindow(Runtime& rt, WeighingView& view) {
  CallFrame frame(rt, "PROCESS");
  WeighingWindow w(rt, view);
  // The view runs the window only when it opened. WeighingWindow's destructor then closes or
  // abandons its tables.
  if (!w.open()) return;
  view.run(w);
}

}  // namespace kelvo::weighing
