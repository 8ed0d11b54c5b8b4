// Printing through a real CUPS spooler, started privately as the tests start it, with a
// cups-pdf queue: a ticket from the start of its print run (printTicket) to the spooler's
// acceptance of the job, median of N runs; a report of P pages (60 lines each) from the
// recording to the spooler's acceptance; and the process's peak memory after reports of
// growing size. The spooler converts the jobs to PDF in the background while this runs.
// Usage: spooler_bench [N] [P] [DIR] (default 30, 100): with DIR, the first page of the last
// ticket and of the first report as cups-pdf wrote them are rendered to PNG files there
// (ticket-spooled.png, report-spooled.png). Needs root (cups-pdf).
#include <QApplication>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/cp874.h"
#include "core/runtime.h"
#include "printing/printers.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"
#include "tests/support/private_spooler.h"
#include "tests/support/process.h"
#include "tests/support/test_metafiles.h"
#include "tickets/ticket_functions.h"
#include "bench/ticket_station.h"
#include "tickets/ticket_printing.h"
#include "ui/qt_printing.h"

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using namespace kelvo;

static double ms(Steady::time_point a) { return std::chrono::duration<double, std::milli>(Steady::now() - a).count(); }
static long peakKb() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 30;
  int pages = argc > 2 ? std::atoi(argv[2]) : 100;
  fs::path pictures = argc > 3 ? fs::absolute(argv[3]) : fs::path();
  // The first page of the newest PDF the queue wrote, as a PNG named `name` in `pictures`.
  auto keepPage = [&](test::PrivateSpooler& spooler, const char* name) {
    auto pdfs = spooler.newPdfs(600);
    if (pictures.empty() || pdfs.empty()) return;
    fs::create_directories(pictures);
    fs::path stem = pictures / fs::path(name).stem();
    test::runProcess({"/usr/bin/pdftoppm", "-r", "100", "-f", "1", "-l", "1", "-png", "-singlefile",
                      pdfs.back().string(), stem.string()});
    std::printf("kept %s\n", (stem.string() + ".png").c_str());
  };
  qputenv("QT_QPA_PLATFORM", "offscreen");
  test::PrivateSpooler spooler;
  if (!spooler.running() || !spooler.addPdfQueue("KELVO-TICKET") || !spooler.addPdfQueue("REPORT")) {
    std::fprintf(stderr, "spooler: %s\n", spooler.problem().c_str());
    return 1;
  }
  QApplication app(argc, argv);
  fs::path dir = fs::temp_directory_path() / ("kelvo-spooler-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir / "work");
  std::string prefix = dir.string() + "/";
  {
    Runtime rt(Platform{});
    bench::setUpTicketStation(rt, prefix);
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
    // Twenty texts in the three ticket fonts and twenty rules down the page, below the logos.
    for (int i = 0; i < 20; ++i) {
      char row[8], rule[8];
      std::snprintf(row, sizeof row, "%05d", 150 + i * 45);
      std::snprintf(rule, sizeof rule, "%05d", 150 + i * 45 + 38);
      script << "FONT" << (i % 3 + 1) << " " << row << " 00060 "
             << tis("'น้ำหนัก '+TRANSFORM(WDATA->W2,'999,999')+' '+TRIM(WDATA->TRUCK)") << "\r\n";
      script << "LINE1 " << rule << " 00050 " << rule << " 00750\r\n";
    }
    script << "WMFIM logo.wmf\r\nWMFIM LOGO.EMF\r\n";
    script.close();
    std::ofstream(dir / "logo.wmf", std::ios::binary) << test::blackBoxWmf(8640, 0, 10080, 1440);
    std::ofstream(dir / "LOGO.EMF", std::ios::binary) << test::blackBoxEmf(17780, 0, 19812, 2032);

    ui::QtPrintService service(rt);
    printing::printers(rt).use(&service);
    std::vector<double> runs;
    for (int run = 0; run < n; ++run) {
      auto t0 = Steady::now();
      tickets::TicketResult r = tickets::printTicket(rt, 1);
      runs.push_back(ms(t0));
      if (r != tickets::TicketResult::Printed) {
        std::fprintf(stderr, "ticket run %d not printed\n", run + 1);
        return 1;
      }
    }
    std::sort(runs.begin(), runs.end());
    std::printf("ticket, print run to spooler acceptance: median %.1f ms, min %.1f, max %.1f (%d runs)\n",
                runs[runs.size() / 2], runs.front(), runs.back(), n);
    workAreas(rt).closeAll();
    keepPage(spooler, "ticket-spooled.png");

    // Reports of growing size: recording, PDF and the spooler's acceptance.
    for (int p : {pages / 10, pages, pages * 5}) {
      long before = peakKb();
      auto job = service.open({"REPORT", "KELVO Report", false, printing::kReportResolution});
      if (!job) return 1;
      auto t0 = Steady::now();
      printing::Document doc = job->document();
      printing::Font f{"EucrosiaUPC", 0, -70};
      for (int page = 0; page < p; ++page) {
        doc.startPage();
        for (int line = 0; line < 60; ++line) {
          int y = 300 + line * 100;
          doc.text(300, y, "0000" + std::to_string(100000 + page * 60 + line), f);
          doc.text(1800, y, tis("80-1234 ราชบุรี ทรายหยาบ"), f);
          doc.text(4600, y, "12,340", f, printing::Align::Right);
        }
        doc.line(300, 6400, 4700, 6400, 3);
      }
      printing::Outcome o = job->finish(doc);
      std::printf("report of %d pages to spooler acceptance: %.0f ms%s; peak memory %ld kB (+%ld kB)\n", p, ms(t0),
                  o == printing::Outcome::Printed ? "" : " (not printed!)", peakKb(), peakKb() - before);
      if (p == pages / 10) keepPage(spooler, "report-spooled.png");
    }
  }
  fs::remove_all(dir);
  return 0;
}
