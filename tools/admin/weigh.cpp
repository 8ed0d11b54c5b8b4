// kelvo-admin weigh DIR --user CODE: a scripted operator at the weighing window of the site
// in DIR, without a display, for site rehearsals, automation and acceptance tests. The
// user's password is the first line of standard input (checked like the log-in, with that
// user's rights); every further line is one action of the operator (see
// weighing/script_session.h), and every event the operator would see or hear is printed on
// standard output. The W buttons read the configured port for real. At the end of input an
// open entry is cancelled. Exit code 0, or 1 when the log-in or an error stopped the session
// or the script's last save was refused. --help lists every action and field. When an
// indicator port of the site cannot be opened, the reason is told at the start (as kelvo-admin
// scale tells it), and a script that comes to read the indicator (a "weigh" action) ends
// there with exit code 1: the window would only say the reading was cancelled. The cameras
// of the site ([Camera]) take their pictures with each weight read, as in the program.
// The scale's limits ([Scale]: capacity, minimum weight, return to zero) apply as in the
// window; a refused weight makes the exit code 1. --override-scale-checks lets a user with
// right 14 take such a weight when the script answers the question yes (each check passed
// so goes to the audit trail).

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "camera/cameras.h"
#include "core/cp874.h"
#include "core/error.h"
#include "core/runtime.h"
#include "core/text.h"
#include "devices/device_settings.h"
#include "devices/devices.h"
#include "devices/port_map.h"
#include "devices/scale_safety.h"
#include "reports/report_functions.h"
#include "shell/configuration.h"
#include "shell/trustee.h"
#include "shell/users.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"
#include "tickets/ticket_functions.h"
#include "tools/admin/commands.h"
#include "tools/admin/options.h"
#include "tools/admin/device_check.h"
#include "tools/admin/password_input.h"
#include "tools/admin/site_config_copy.h"
#include "tools/admin/site_dirs.h"
#include "tools/admin/translation.h"
#include "ui/qt_snapshot_client.h"
#include "weighing/condition_rules.h"
#include "weighing/script_session.h"

namespace kelvo::admin {

extern const Command kWeigh;

namespace {

namespace fs = std::filesystem;

int usage() {
  std::fprintf(stderr, tr("usage: kelvo-admin %s\n"), tr(kWeigh.usage));
  return 2;
}

// The script's lines as the session reads them, one at a time (a script may come from a
// program that writes its next action only after reading the last answer). Once told that
// the indicator cannot be read, the gate ends the script at its first "weigh" action.
class ScriptGate : public std::streambuf {
 public:
  explicit ScriptGate(std::istream& in) : in_(in) {}
  void closeBeforeWeighing() { armed_ = true; }
  bool closed() const { return closed_; }

 protected:
  int_type underflow() override {
    if (closed_) return traits_type::eof();
    std::string line;
    if (!std::getline(in_, line)) return traits_type::eof();
    if (armed_ && line.rfind("weigh", 0) == 0) {
      closed_ = true;
      return traits_type::eof();
    }
    line_ = line + "\n";
    setg(line_.data(), line_.data(), line_.data() + line_.size());
    return traits_type::to_int_type(line_[0]);
  }

 private:
  std::istream& in_;
  std::string line_;
  bool armed_ = false, closed_ = false;
};

// The actions and fields of a script, as --help lists them: the window's Thai label and the
// name a script gives. Captions the site sets itself are named by their key.
const char* const kHelp =
    N_("The first line of standard input is the user's password; every further line is one action\n"
       "of the operator at the weighing window (in parentheses: the Thai tooltip of its button):\n"
       "  two                 start a weighing of two weighings, weigh-in or weigh-out (บันทึกการชั่งแบบ 2 ครั้ง)\n"
       "  single              start a single weighing against the stored empty weight (บันทึกการชั่งแบบ 1 ครั้ง)\n"
       "  field NAME VALUE    type VALUE into the field NAME and leave it (Tab); NAME from the list below\n"
       "  weigh 1 | weigh 2   the W button of the weigh-in (เข้า) or weigh-out (ออก) row: read the indicator\n"
       "  tare 1 | tare 2     the T button of that row: the truck's stored empty weight (ใช้น้ำหนักจากประวัติรถ)\n"
       "  pending             the C button: the list of trucks waiting to weigh out (รายการรถรอการชั่งออก)\n"
       "  pick N | pick none  in an open list or look-up: Enter on its N-th row, or Escape\n"
       "  save                save the weighing (บันทึก)\n"
       "  cancel              cancel the entry (ยกเลิก)\n"
       "  edit                edit the weighing shown (แก้ไขข้อมูลบัตรชั่ง; right 12)\n"
       "  delete              mark or unmark the weighing shown as deleted (สั่งลบบัตรชั่งนี้; right 12)\n"
       "  answer yes | no     the answer to the next question the window asks\n"
       "  first | last | next | prev   move through the weighings (บัตรชั่งใบแรกสุด, ใบหลังสุด, ใบถัดไป, ก่อนหน้านี้)\n"
       "  search TEXT         find a weighing by its weigh-in number or registration (ค้นหาบัตรชั่ง)\n"
       "  direction           the truck's direction picture (ทิศทางวิ่งของรถ)\n"
       "  print | print 2     print the ticket of the weighing shown; 2 the alternative ticket (พิมพ์บัตรชั่ง)\n"
       "  show                print every variable of the window as NAME=value\n"
       "  close               leave the window (ออกจากการชั่ง)\n"
       "Fields (label in the window, NAME, the weighing's field it is saved to):\n"
       "  ทะเบียนรถ                     CSAY01  TRUCK     truck registration; decides weigh-in or weigh-out\n"
       "  ประเภทการชั่ง                  CSAY02  CARTYPE   weighing type code (look-up in Cartype)\n"
       "  (beside the type) การคำนวณ     CSAY03  FACTOR    price basis 0-4 (closed unless editing)\n"
       "  รหัสบริษัท                     CSAY04  COMPANY   customer code (look-up in Company)\n"
       "  (beside the customer)         CSAY05  VATCASE   Y VAT added, N VAT included (closed unless editing)\n"
       "  รหัสสินค้า                     CSAY06  PRODUCT   product code (look-up in Product)\n"
       "  [Assign] Table, e.g. Group    CSAY07  SUBCON    fourth code table's code (look-up in Subcon)\n"
       "  [Assign] Remark#1, e.g. Refer CSAY08  REMARK1   remarks 1 to 3 (opened by digits 1-3 of [Condition] Valid)\n"
       "  [Assign] Remark#2             CSAY09  REMARK2\n"
       "  [Assign] Remark#3             CSAY10  REMARK3\n"
       "  ราคา/... (by the basis)        CSAY16  PRICE     price per unit of the basis (Valid digit 7)\n"
       "  กก./... (by the basis)         CSAY17  RATE      kilograms per charging unit (opened when editing, digit 8)\n"
       "  อัตราภาษี                      CSAY18  VAT_R     VAT rate in percent (Valid digit 9)\n"
       "  เข้า: เลขลำดับที่, วันที่, เวลา, น้ำหนัก   CSAY19 TICKET1, CSAY20 DAYIN, CSAY21 TMIN, CSAY22 W1\n"
       "  ออก: เลขลำดับที่, วันที่, เวลา, น้ำหนัก    CSAY23 TICKET2, CSAY24 DAYOUT, CSAY25 TMOUT, CSAY26 W2\n"
       "                                (the weights open only in an edit by a user with right 14; dates dd/mm/yyyy)\n"
       "  [Assign] Disc#1, e.g. Adj.W.  CSAY28  ADJ_W1    weight adjustment (Valid digit 4)\n"
       "  [Assign] Disc#2, e.g. Adj.U.  CSAY30  ADJ_W2    quantity adjustment (Valid digit 5)\n"
       "  [Assign] Disc#3, e.g. Adj.M.  CSAY33  ADJ_M     money adjustment (Valid digit 6)\n"
       "Shown, not typed: CSAY11-CSAY14 the names of the codes, CSAY15 the position, CSAY27 net weight,\n"
       "CSAY29 units, CSAY31 quantity, CSAY32 amount, CSAY34 total, CSAY35 VAT, CSAY36 grand total, CSSAY3 the state.\n"
       "Output, one line an event: MSG title|text, ASK title|text, SOUND n, TONE hz, FOCUS NAME (a field\n"
       "refused what was typed and keeps the focus), REFUSED action: why (the message shown, the fields\n"
       "missing, the right lacking, or why the button or field is closed now). At the end of input an\n"
       "open entry is cancelled. Exit code 0; 1 when the log-in failed, the last save was refused or a weight\n"
       "was refused by the scale's limits ([Scale] of KELVO.INI: capacity, minimum weight, return to zero).\n"
       "--override-scale-checks: a user with right 14 may take such a weight when the script answers the\n"
       "question with \"answer yes\" before the weigh action; every check so passed is written to the audit trail.\n");

// The first line of standard input, without echo when it is a terminal.
void say(const std::string& title, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", toUtf8Lossy(std::string(trimBlanks(title))).c_str(), toUtf8Lossy(text).c_str());
}

int run(const Options& o) {
  std::optional<fs::path> site = fs::path(o.positional()[0]);
  std::string user = o.value("--user").value_or("");
  if (user.empty()) return usage();
  const bool overrideScaleChecks = o.has("--override-scale-checks");
  std::error_code ec;
  if (!fs::is_directory(*site, ec)) {
    std::fprintf(stderr, tr("kelvo-admin weigh: %s is not a directory\n"), site->string().c_str());
    return 2;
  }
  std::optional<std::string> password = readPassword();
  // The program runs in the site's directory: its relative paths (".\") start there.
  fs::current_path(*site);

  ScriptGate gate(std::cin);
  std::istream script(&gate);
  weighing::ScriptSession session(script, std::cout);
  session.allowScaleOverride(overrideScaleChecks);
  Runtime rt(Platform{nullptr, &session, nullptr, nullptr});
  installExpressions(rt);
  registerStorageFunctions(rt);
  tickets::registerTicketFunctions(rt);
  reports::registerReportFunctions(rt);
  weighing::registerWeighingFunctions(rt);
  try {
    ReadOnlySiteConfiguration config(rt, fs::path("."), "weigh");
    std::fprintf(stderr, tr("kelvo-admin weigh: tables in %s, data in %s\n"), rt.vars().text("CDRV1").c_str(),
                 rt.vars().text("CDRV2").c_str());
    Devices& dev = rt.component<Devices>();
    const PortMap ports = PortMap::fromSite([&](std::string_view key) { return siteSetting(rt, "Ports", key); });
    dev.setPortMap(ports);
    // The site's cameras take their pictures as the program's would ([Camera] settings).
    ui::QtSnapshotClient cameraClient;
    rt.component<camera::Cameras>().useClient(&cameraClient);
    dev.scaleSafety().configure(
        ScaleSettings::fromSite([&](std::string_view key) { return siteSetting(rt, "Scale", key); }));

    // A site this account may not write (a read-only file system, a folder without the
    // rights) is told as such: the log-in's own table would fail to open first, and that
    // would read as a wrong name or password.
    for (const TableDef& d : persistentTables()) {
      fs::path table = rt.paths().resolve(rt.vars().text(d.dirVariable) + d.file + ".DBF");
      if (!fs::exists(table, ec)) continue;  // the window reports a missing table itself
      if (std::optional<std::string> why = accessProblem(table, Access::ReadWrite)) {
        std::fprintf(stderr, "kelvo-admin weigh: %s: %s\n", table.c_str(), why->c_str());
        return 1;
      }
      if (std::optional<AccessProblem> p = tableAccessProblem(table)) {  // its journal, or the folder for one
        std::fprintf(stderr, "kelvo-admin weigh: %s: %s\n", p->file.c_str(), std::strerror(p->error));
        return 1;
      }
    }

    // The indicator ports the W buttons read, each with the reason it cannot be opened.
    {
      const std::string assignment = DeviceSettings::fromVariables(rt.vars()).scaleAssignment;
      std::vector<int> read;
      if (!assignment.empty() && assignment[0] == '+' && assignment.size() >= 3)
        read = {assignment[1] - '0', assignment[2] - '0'};
      else if (!assignment.empty() && assignment[0] >= '1' && assignment[0] <= '4')
        read = {assignment[0] - '0'};
      for (int p : read) {
        if (p < 1 || p > 4) continue;
        std::optional<std::string> bad = deviceProblem(ports.device(p));
        if (!bad) continue;
        std::fprintf(stderr, tr("kelvo-admin weigh: cannot read COM%d: %s; the W buttons will not read the indicator\n"), p,
                     bad->c_str());
        gate.closeBeforeWeighing();
      }
    }

    std::string code;
    try {
      code = toCp874(user);
    } catch (const TextConversionError&) {
    }
    if (!password || code.empty() || !identifyUser(rt, code, toCp874(*password))) {
      say(tis("  ส่วนบันทึกรหัสผ่าน"), tis("ชื่อและรหัสผ่านไม่ถูกต้อง"));
      return 1;
    }
    if (!Trustee::ofCurrentUser(rt).has(1)) {  // right 1: weighing record
      say("Information", tis("คุณไม่มีอำนาจในหัวข้อนี้"));
      return 1;
    }
    weighing::runWeighingWindow(rt, session);
    workAreas(rt).closeAll();
    if (gate.closed()) {
      std::fprintf(stderr,
                   tr("kelvo-admin weigh: the script ended at its first weigh action: the indicator cannot be read "
                      "(see above)\n"));
      return 1;
    }
    if (session.weightRefused())
      std::fprintf(stderr, tr("kelvo-admin weigh: a weight was refused by the scale's limits ([Scale] of KELVO.INI)\n"));
    return session.lastSaveRefused() || session.weightRefused() ? 1 : 0;
  } catch (const RuntimeError& e) {
    try {
      workAreas(rt).closeAll();
    } catch (...) {
    }
    std::fprintf(stderr, "kelvo-admin weigh: %s\n", toUtf8Lossy(errorMessage(e.description())).c_str());
    return 1;
  } catch (const TextConversionError&) {
    std::fprintf(stderr, tr("kelvo-admin weigh: the password has a character code page 874 cannot hold\n"));
    return 1;
  }
}

}  // namespace

const Command kWeigh{.name = "weigh",
                     .usage = N_("weigh DIR --user CODE [--override-scale-checks]   (password on stdin's first line, then "
                                 "one action a line; weigh --help lists the actions and fields)"),
                     .help = kHelp,
                     .main = run,
                     .options = {{"--user", "CODE"}, {"--override-scale-checks"}},
                     .positional = {1, 1}};

}  // namespace kelvo::admin
