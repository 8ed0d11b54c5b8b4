/*
 * Backs the settings dialog. A fixed table of pages and fields is built once. open() reads the two
 * counters from records 1 and 2 of consec, then fills texts_ from the public variables, padded to
 * each field's width. leave() checks and stores what the operator types. close() turns the texts
 * back into variables, trims some of them, reads the company name again, writes kWritten in order
 * through writeSetting, and then writes only the counters that changed, one record lock at a time.
 * runSettings keeps the order open, sound, window, close.
 */
#include "shell/settings_dialog.h"

#include <algorithm>

#include "core/cp874.h"
#include "core/text.h"
#include "devices/sounds.h"
#include "shell/configuration.h"
#include "shell/profile_file.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"

namespace kelvo {

namespace {

// The variables whose surrounding blanks go when the dialog closes.
const char* const kTrimmed[] = {"CHLINE",   "CDRV1",    "CDRV2",    "CDRV3", "CDRV4", "CTABLE", "CUNIT",
                                "CREMARK1", "CREMARK2", "CREMARK3", "CDISC1", "CDISC2", "CDISC3"};

// The keys written when the dialog closes, in their order: section, key, variable.
struct Written {
  const char* section;
  const char* key;
  const char* variable;
};
// Each key is written only when its variable exists, in the order of this table.
const Written kWritten[] = {
    {"Path", "Table", "CDRV1"},      {"Path", "Exe", "CDRV2"},         {"Path", "BackUp", "CDRV3"},
    {"Path", "Work", "CDRV4"},       {"Comm", "Port#1", "CCPORT1"},    {"Comm", "Port#2", "CCPORT2"},
    {"Comm", "Port#3", "CCPORT3"},   {"Comm", "Port#4", "CCPORT4"},    {"Comm", "Modem", "TMPORT"},
    {"Comm", "Feed", "CPLENGHT"},    {"Comm", "Default", "CCPORT"},    {"Comm", "I/O", "CIOADDR"},
    {"Assign", "Table", "CTABLE"},   {"Assign", "Remark#1", "CREMARK1"}, {"Assign", "Remark#2", "CREMARK2"},
    {"Assign", "Remark#3", "CREMARK3"}, {"Assign", "Unit", "CUNIT"},   {"Assign", "Disc#1", "CDISC1"},
    {"Assign", "Disc#2", "CDISC2"},  {"Assign", "Disc#3", "CDISC3"},   {"Misc", "Method", "CMETHOD"},
    {"Misc", "Sound", "CSOUND"},     {"Misc", "PageL", "CPAGEL"},      {"Misc", "Tax Rate", "CTAXRATE"},
    {"Misc", "VatCase", "CVATCASE"}, {"Misc", "RecTare", "CRECTARE"},  {"Misc", "Audit", "CAUDITR"},
    {"Misc", "Printer", "CPRINTER"},
};

// Example: "AB" with width 5 becomes "AB   ", and a longer text is cut to 5. A width of 0 or less
// leaves the text as it is.
std::string fit(std::string s, int width) {
  if (width <= 0) return s;
  s.resize(static_cast<std::size_t>(width), ' ');
  return s;
}

bool upperMask(const std::string& mask) { return mask == "@!" || mask == "!" || mask == "!!!"; }

std::vector<SettingPage> makePages() {
  // By default a field has no mask, keeps its width and accepts any answer.
  auto f = [](const char* label, const char* var, const char* mask = "", int width = 0, const char* allowed = "") {
    return SettingField{tis(label), var, mask, width, allowed};
  };
  return {
      {"&Register",
       {f("&บริษัท", "CHLINE", "", 60), f("ลำดับเ&ข้า", "COUNTER1", "9999999999", 10),
        f("ลำดับ&ออก", "COUNTER2", "9999999999", 10)}},
      {"&Path",
       {f("&ตารางรหัส", "CDRV1", "@!", 60), f("โ&ปรแกรม", "CDRV2", "@!", 60), f("&สำเนา", "CDRV3", "@!", 60),
        f("&ทำงาน", "CDRV4", "@!", 60)}},
      {"&Comm.port",
       {f("Port#&1", "CCPORT1", "99999,!,9,9,999,999,999"), f("Port#&2", "CCPORT2", "99999,!,9,9,999,999,999"),
        f("Port#&3", "CCPORT3", "99999,!,9,9,999,999,999"), f("Port#&4", "CCPORT4", "99999,!,9,9,999,999,999"),
        f("เครื่อง&ชั่ง", "CCPORT", "!!!"), f("I/O &Port", "CIOADDR", "99999"), f("&Modem", "TMPORT", "9"),
        f("Line &Feed", "CPLENGHT", "99999", 3)}},
      {"&Assign",
       {f("&ตารางพิเศษ", "CTABLE", "", 25), f("หมายเหตุ&1", "CREMARK1", "", 25), f("หมายเหตุ&2", "CREMARK2", "", 25),
        f("หมายเหตุ&3", "CREMARK3", "", 25), f("&หน่วยนับ", "CUNIT", "", 25), f("ส่วนลด&1", "CDISC1", "", 25),
        f("ส่วนลด&2", "CDISC2", "", 25), f("ส่วนลด&3", "CDISC3", "", 25)}},
      {"&Misc.",
       {f("&วิธีการชั่ง", "CMETHOD", "9", 0, "123"), f("เ&สียงพูด", "CSOUND", "!", 0, "YN"),
        f("&บรรทัด", "CPAGEL", "99999", 3), f("&อัตราภาษี", "CTAXRATE", "99.99"), f("แ&ยกภาษี", "CVATCASE", "!", 0, "YN"),
        f("เ&ก็บนน.รถเบา", "CRECTARE", "!", 0, "YN"), f("&บันทึกแก้ไข", "CAUDITR", "!", 0, "YN"),
        f("เครื่อง&พิมพ์", "CPRINTER", "!", 0, "YN")}},
  };
}

// The search is linear over every page. It gives nullptr for a variable that no field shows, and
// leave() then accepts that variable without change.
const SettingField* findField(const std::string& variable) {
  for (const SettingPage& p : SettingsDialog::pages())
    for (const SettingField& f : p.fields)
      if (f.variable == variable) return &f;
  return nullptr;
}

void deadLock(Runtime& rt) { rt.messages().info("Variable dead lock !", "Access file error"); }

bool openCounters(Runtime& rt) {
  workAreas(rt).closeAll();
  // The folder text is joined directly to "consec", so CDRV1 must end with its own separator.
  // Every work area is closed before the open.
  return NET_USE(rt, rt.vars().text("CDRV1") + "consec", true, 10, "CONSEC");
}

}  // namespace

SettingsDialog::SettingsDialog(Runtime& rt) : rt_(rt) {}

std::string SettingsDialog::title() { return tis("  ส่วนการกำหนดค่าตัวแปรต่างๆ"); }
std::string SettingsDialog::okLabel() { return tis("&ตกลง"); }

const std::vector<SettingPage>& SettingsDialog::pages() {
  static const std::vector<SettingPage> p = makePages();
  return p;
}

bool SettingsDialog::open() {
  if (!openCounters(rt_)) {
    deadLock(rt_);
    return false;
  }
  WorkArea& consec = workAreas(rt_).current();
  // Record n of consec holds counter n in its CODE field.
  for (std::uint32_t n = 1; n <= 2; ++n) {
    consec.goTo(n);
    counterShown_[n - 1] = consec.field("CODE").asText();
  }
  workAreas(rt_).closeAll();
  for (const SettingPage& p : pages())
    for (const SettingField& f : p.fields) {
      std::string t;
      if (f.variable == "COUNTER1" || f.variable == "COUNTER2")
        t = counterShown_[f.variable.back() - '1'];
      else if (const Value* v = rt_.vars().find(f.variable))
        t = settingText(*v);
      texts_[f.variable] = fit(t, f.width);
    }
  return true;
}

bool SettingsDialog::leave(const std::string& variable, const std::string& typed) {
  const SettingField* f = findField(variable);
  if (!f) return true;
  // Upper-casing comes before the allowed check, so "y" typed in the "!" Sound field becomes "Y"
  // and passes "YN".
  std::string t = upperMask(f->mask) ? upperAscii(typed) : typed;
  if (!f->allowed.empty()) {
    std::string_view v = trimBlanks(t);
    // Exactly one non-blank character must be typed; for "YN", both "YES" and an empty field are
    // refused.
    if (v.size() != 1 || f->allowed.find(v[0]) == std::string::npos) return false;
  }
  texts_[variable] = fit(t, f->width);
  return true;
}

SettingsDialog::Closed SettingsDialog::close() {
  Closed closed;
  // The values shown become the variables, numbers staying numbers.
  for (const auto& [variable, text] : texts_) {
    // Counters are not variables; they are written to consec further down.
    if (variable.rfind("COUNTER", 0) == 0) continue;
    Value* v = rt_.vars().find(variable);
    // The variable's present type decides whether the text is stored as a number or as text; a
    // variable that does not exist yet becomes text.
    if (v && v->isNumber())
      rt_.vars().setPublic(variable, configNumber(trimBlanks(text)));
    else
      rt_.vars().setPublic(variable, Value::text(text));
  }
  // Runs after the loop, so the padding that fit() added to these fields is removed, for example a
  // CDRV1 padded to 60 characters.
  for (const char* name : kTrimmed) rt_.vars().setPublic(name, Value::text(std::string(trimBlanks(rt_.vars().text(name)))));
  rt_.vars().setPublic("CCPORT", Value::text(repairScaleAssignment(rt_.vars().text("CCPORT"))));
  // The company name is not edited here: it is whatever the file says.
  ProfileFile ini(rt_.paths().resolve(rt_.vars().text("VARFILE")));
  // Whatever the CHLINE field showed is dropped for the [Main] Name value of VARFILE, with
  // "Company Name" when that key is missing.
  rt_.vars().setPublic("CHLINE", Value::text(ini.get("Main", "Name", "Company Name")));

  closed.settingsWritten = true;
  for (const Written& w : kWritten)
    if (const Value* v = rt_.vars().find(w.variable))
      closed.settingsWritten = writeSetting(rt_, w.section, w.key, *v) && closed.settingsWritten;
  if (!closed.settingsWritten)
    rt_.messages().stop(tis("บันทึกค่าระบบลงแฟ้ม ") + rt_.vars().text("VARFILE") + tis(" ไม่ได้"), title());

  // Texts are compared trimmed, so padding alone never counts as a change.
  bool changed[2] = {trimBlanks(texts_["COUNTER1"]) != trimBlanks(counterShown_[0]),
                     trimBlanks(texts_["COUNTER2"]) != trimBlanks(counterShown_[1])};
  // When neither counter changed, consec is not opened at all and countersWritten is true.
  if (!changed[0] && !changed[1]) return closed.countersWritten = true, closed;
  if (!openCounters(rt_)) {
    deadLock(rt_);
    // countersWritten stays false when consec cannot be opened.
    return closed;
  }
  WorkArea& consec = workAreas(rt_).current();
  for (std::uint32_t n = 1; n <= 2; ++n) {
    if (!changed[n - 1]) continue;
    consec.goTo(n);
    REC_LOCK(rt_, 0);
    consec.setField("CODE", Value::text(std::string(trimBlanks(texts_[n == 1 ? "COUNTER1" : "COUNTER2"]))));
    consec.commit();
    consec.unlockAll();
  }
  workAreas(rt_).closeAll();
  closed.countersWritten = true;
  return closed;
}

void runSettings(Runtime& rt, SettingsWindow& window) {
  SettingsDialog dialog(rt);
  if (!dialog.open()) return;
  playEventSound(rt, 7);
  // The result of close() is not used; any failure has already been shown in a box.
  window.run(dialog);
  dialog.close();
}

}  // namespace kelvo
