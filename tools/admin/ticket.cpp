// kelvo-admin ticket DIR TICKET1 --user CODE --pdf OUT [--mode 1|2]: prints the ticket of
// the weighing whose weigh-in number is TICKET1 into a PDF file, with the same print run as
// the weighing window's ticket picture (mode 1 the standard ticket, 2 the alternative):
// the user logs in with the password on the first line of standard input, the user's
// rights apply (right 1 to reach the weighing, right 11 for a reprint), and the print
// counter and the reprint audit entries are written as for a printed ticket. On a refusal
// the program's message goes to standard error, no file is written and the exit code is 1.
// The site's configuration is read from a private copy; the tables are the site's.

#include <QGuiApplication>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include "core/cp874.h"
#include "core/error.h"
#include "core/runtime.h"
#include "core/text.h"
#include "printing/printers.h"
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
#include "tickets/ticket_printing.h"
#include "tools/admin/commands.h"
#include "tools/admin/console_messages.h"
#include "tools/admin/options.h"
#include "tools/admin/password_input.h"
#include "tools/admin/site_config_copy.h"
#include "tools/admin/translation.h"
#include "ui/fonts.h"
#include "ui/qt_printing.h"
#include "weighing/amounts.h"

namespace kelvo::admin {

extern const Command kTicket;

namespace {

namespace fs = std::filesystem;

int usage() {
  std::fprintf(stderr, tr("usage: kelvo-admin %s\n"), tr(kTicket.usage));
  return 2;
}

// The first line of standard input, without echo on a terminal.
// Opens a code table of the table directory on the code `code` of the weighing, as the
// weighing window keeps them positioned.
void openCodeTable(Runtime& rt, const char* name, const std::string& code) {
  const TableDef* def = findTable(name);
  if (!def) return;
  std::string dir = rt.vars().text("CDRV1");
  if (!rt.paths().exists(dir + def->file + ".DBF")) return;
  if (!OPEN(rt, dir, def->file, def->indexes.front().key, false, def->file, def->indexes.front().file, def->alias))
    return;
  WorkArea& a = workAreas(rt).current();
  if (!a.seek(padRight(upperAscii(rtrimBlanks(code)), static_cast<std::size_t>(a.indexes().front().keySize)), false))
    a.goTo(a.reccount() + 1);  // no such code: the table at its end, its fields blank
}

// The window's amounts for the weighing, as the weighing window publishes them.
void publishAmounts(Runtime& rt, const WorkArea& wdata) {
  weighing::Amounts a = weighing::recordAmounts(rt, wdata);
  const weighing::AmountPlaces& p = a.places;
  auto set = [&](const char* n, double v, int dec) { rt.vars().setPublic(n, Value::number(v, 15, dec)); };
  set("NET", a.net, p.net);
  set("UNIT", a.unit, p.unit);
  set("QTY", a.qty, p.qty);
  set("AMOUNT", a.amount, p.amount);
  set("TOTAL", a.total, p.total);
  set("AMVAT", a.amvat, p.amvat);
  set("GTOTAL", a.gtotal, p.gtotal);
}

int run(const Options& o) {
  fs::path site = o.positional()[0];
  std::string ticket1 = o.positional()[1];
  std::optional<std::string> user = o.value("--user");
  std::optional<fs::path> pdf;
  if (auto out = o.value("--pdf")) pdf = fs::absolute(*out);
  int mode = 1;
  if (auto val = o.value("--mode")) {
    if (*val != "1" && *val != "2") return std::fprintf(stderr, tr("kelvo-admin ticket: --mode is 1 or 2\n")), 2;
    mode = (*val)[0] - '0';
  }
  if (!user || !pdf) return usage();
  if (ticket1.empty() || ticket1.size() > 10 || ticket1.find_first_not_of("0123456789") != std::string::npos) {
    std::fprintf(stderr, tr("kelvo-admin ticket: TICKET1 is a weigh-in number of up to 10 digits\n"));
    return 2;
  }
  ticket1 = std::string(10 - ticket1.size(), '0') + ticket1;
  std::error_code ec;
  if (!fs::is_directory(site, ec)) {
    std::fprintf(stderr, tr("kelvo-admin ticket: %s is not a directory\n"), site.c_str());
    return 2;
  }
  std::optional<std::string> password = readPassword();
  if (!password) {
    std::fprintf(stderr, tr("kelvo-admin ticket: no password on standard input\n"));
    return 2;
  }
  fs::current_path(site);

  // Fonts and the PDF writer need a (windowless) application object.
  ui::installFontAliases(fs::temp_directory_path() / ("kelvo-admin-fonts-" + std::to_string(::getuid())));
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "kelvo-admin";
  static char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);

  ConsoleMessages messages;
  Runtime rt(Platform{nullptr, &messages, nullptr, nullptr});
  installExpressions(rt);
  registerStorageFunctions(rt);
  tickets::registerTicketFunctions(rt);
  reports::registerReportFunctions(rt);
  ui::PdfPrintService pdfPrinter(*pdf);
  printing::printers(rt).use(&pdfPrinter);
  try {
    ReadOnlySiteConfiguration config(rt, fs::path("."), "ticket");
    std::fprintf(stderr, tr("kelvo-admin ticket: table directory %s, data directory %s\n"),
                 toUtf8Lossy(rt.vars().text("CDRV1")).c_str(), toUtf8Lossy(rt.vars().text("CDRV2")).c_str());
    std::string code;
    try {
      code = toCp874(*user);
    } catch (const TextConversionError&) {
      std::fprintf(stderr, tr("kelvo-admin ticket: the user code cannot be written in code page 874\n"));
      return 2;
    }
    if (!identifyUser(rt, code, *password)) {
      messages.info(tis("ชื่อและรหัสผ่านไม่ถูกต้อง"), tis("  ส่วนบันทึกรหัสผ่าน"));
      return 1;
    }
    workAreas(rt).closeAll();
    if (!Trustee::ofCurrentUser(rt).has(1)) {
      messages.info(tis("คุณไม่มีอำนาจในหัวข้อนี้"), "Information");
      return 1;
    }
    // The print file is "printed" only by a run that delivers it.
    fs::remove(*pdf, ec);

    std::string dataDir = rt.vars().text("CDRV2");
    if (!OPEN(rt, dataDir, "Audit", "DTOS(DATE)+TIME", false, tis("บันทึกการแก้ไข"), "Audit")) return 1;
    if (!OPEN(rt, dataDir, "WData", "DTOS(DAYIN)+TMIN+TICKET1", false, "WData", "WData2", "WDATA")) return 1;
    WorkArea* wdata = &workAreas(rt).current();
    wdata->setOrder(0);
    bool found = false;
    WorkArea::ReadAhead batches(*wdata);
    for (wdata->goTop(); !wdata->eof(); wdata->skip()) {
      Value t = wdata->field("TICKET1");
      if (t.isText() && t.asText() == ticket1) {
        found = true;
        break;
      }
    }
    if (!found) {
      std::fprintf(stderr, tr("kelvo-admin ticket: no weighing with weigh-in number %s\n"), ticket1.c_str());
      return 3;
    }
    const std::uint32_t recno = wdata->recno();
    auto text = [&](const char* f) {
      Value v = wdata->field(f);
      return v.isText() ? v.asText() : std::string();
    };
    std::string codes[] = {text("COMPANY"), text("PRODUCT"), text("CARTYPE"), text("SUBCON"), text("TRUCK")};
    openCodeTable(rt, "Company", codes[0]);
    openCodeTable(rt, "Product", codes[1]);
    openCodeTable(rt, "Cartype", codes[2]);
    openCodeTable(rt, "Subcon", codes[3]);
    openCodeTable(rt, "TruckDT", codes[4]);
    workAreas(rt).select("WDATA");
    wdata = &workAreas(rt).current();
    wdata->goTo(recno);
    publishAmounts(rt, *wdata);

    tickets::TicketResult r = tickets::printTicket(rt, mode);
    workAreas(rt).closeAll();
    if (r != tickets::TicketResult::Printed) {
      if (r == tickets::TicketResult::NotPrinted)
        std::fprintf(stderr, tr("kelvo-admin ticket: %s could not be written\n"), pdf->c_str());
      fs::remove(*pdf, ec);
      return 1;
    }
    std::printf(tr("ticket %s written to %s\n"), ticket1.c_str(), pdf->c_str());
    return 0;
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "kelvo-admin ticket: %s\n", toUtf8Lossy(errorMessage(e.description())).c_str());
    fs::remove(*pdf, ec);
    return 1;
  }
}

}  // namespace

const Command kTicket{.name = "ticket",
                      .usage = N_("ticket DIR TICKET1 --user CODE --pdf OUT [--mode 1|2]   print a weighing's ticket into a PDF "
                                  "file (password on stdin)"),
                      .main = run,
                      .options = {{"--user", "CODE"}, {"--pdf", "OUT"}, {"--mode", "1|2"}},
                      .positional = {2, 2}};

}  // namespace kelvo::admin
