// Printing and the audit trail: a ticket printed into a PDF (printTicket from its start to the
// file closed), the audit list opened on N entries (open, first entry, one screen of rows),
// and the CSV export of N entries. Usage: printing_bench [N] (default 100000).
#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "core/cp874.h"
#include "core/runtime.h"
#include "printing/printers.h"
#include "shell/audit_export.h"
#include "shell/audit_list.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"
#include "tickets/ticket_functions.h"
#include "bench/ticket_station.h"
#include "tickets/ticket_printing.h"
#include "ui/qt_printing.h"

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using namespace kelvo;

static double ms(Steady::time_point a) { return std::chrono::duration<double, std::milli>(Steady::now() - a).count(); }

int main(int argc, char** argv) {
  long n = argc > 1 ? std::atol(argv[1]) : 100000;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  fs::path dir = fs::temp_directory_path() / ("kelvo-printing-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir / "work");
  std::string prefix = dir.string() + "/";
  {
    Runtime rt(Platform{});
    bench::setUpTicketStation(rt, prefix);

    // N audit entries, filled in exclusive use.
    auto t0 = Steady::now();
    if (!OPEN(rt, prefix, "Audit", "DTOS(DATE)+TIME", true, "Audit", "Audit")) return 1;
    WorkArea& audit = workAreas(rt).current();
    Date start = *Date::fromYmd(2026, 1, 1);
    for (long i = 0; i < n; ++i) {
      ADD_REC(rt, 0);
      audit.setField("DATE", Value::date(start.plusDays(i / 500)));
      char t[16];
      std::snprintf(t, sizeof t, "%02ld:%02ld:%02ld", (i % 500) / 3600, (i % 500) / 60 % 60, i % 60);
      audit.setField("TIME", Value::text(t));
      audit.setField("TICKET", Value::text(std::to_string(1000000 + i)));
      audit.setField("STAFF", Value::text("BENCH"));
      audit.setField("DESCRIP", Value::text(tis("ราคาสินค้า")));
      audit.setField("OLDDATA", Value::text("        12.5000"));
      audit.setField("NEWDATA", Value::text("        13.0000"));
    }
    audit.commit();
    workAreas(rt).closeAll();
    std::printf("fill %ld audit entries: %.0f ms\n", n, ms(t0));

    // The list opened: shared open, first entry, one screen of rows.
    t0 = Steady::now();
    if (!OPEN(rt, prefix, "Audit", "DTOS(DATE)+TIME", false, "Audit", "Audit")) return 1;
    WorkArea& list = workAreas(rt).current();
    list.goTop();
    for (int r = 0; r < 18 && !list.eof(); ++r, list.skip()) (void)list.field("NEWDATA");
    std::printf("audit list open on %ld entries: %.1f ms\n", n, ms(t0));

    t0 = Steady::now();
    std::size_t lines = writeAuditCsv(list, start, start.plusDays(100000), dir / "audit.txt");
    std::printf("CSV export of %zu entries: %.0f ms\n", lines, ms(t0));
    workAreas(rt).closeAll();

    // One weighing and a ticket script of 40 lines.
    if (!OPEN(rt, prefix, "WData", "STAT+TRUCK", false, "WData", "WData", "WDATA")) return 1;
    WorkArea& w = workAreas(rt).current();
    ADD_REC(rt, 0);
    w.setField("STAT", Value::text("2"));
    w.setField("TRUCK", Value::text(tis("80-1234 ราชบุรี")));
    w.setField("TICKET1", Value::text("0000000001"));
    w.setField("TICKET2", Value::text("0000000001"));
    w.setField("W1", Value::number(10800, 6, 0));
    w.setField("W2", Value::number(20100, 6, 0));
    w.commit();
    w.unlockAll();
    std::ofstream script(dir / "ticket2.txt", std::ios::binary);
    // Twenty texts and twenty rules down the page (rows in hundredths of an inch).
    for (int i = 0; i < 20; ++i) {
      char row[8], rule[8];
      std::snprintf(row, sizeof row, "%05d", 150 + i * 45);
      std::snprintf(rule, sizeof rule, "%05d", 150 + i * 45 + 38);
      script << "FONT" << (i % 3 + 1) << " " << row << " 00060 "
             << tis("'น้ำหนัก '+TRANSFORM(WDATA->W2,'999,999')+' '+TRIM(WDATA->TRUCK)") << "\r\n";
      script << "LINE1 " << rule << " 00050 " << rule << " 00750\r\n";
    }
    script.close();
    for (int run = 0; run < 3; ++run) {
      ui::PdfPrintService pdf(dir / "ticket.pdf");
      printing::printers(rt).use(&pdf);
      t0 = Steady::now();
      tickets::TicketResult r = tickets::printTicket(rt, 1);
      std::printf("ticket to PDF (printTicket to file closed), run %d: %.0f ms%s\n", run + 1, ms(t0),
                  r == tickets::TicketResult::Printed ? "" : " (not printed!)");
    }
    workAreas(rt).closeAll();
  }
  fs::remove_all(dir);
  return 0;
}
