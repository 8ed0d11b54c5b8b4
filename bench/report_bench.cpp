// The weighing data report on a large WData: a plain block read of the table (the
// baseline), the selection of one year into the report data table, the column report laid
// out into a recorded document (pages per second), and how soon a cancel is obeyed.
//
//   report_bench [RECORDS] [DIR]     (defaults: 1000000 over five years, a fresh directory)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "core/runtime.h"
#include "printing/document.h"
#include "reports/column_report.h"
#include "reports/document_canvas.h"
#include "reports/report_functions.h"
#include "storage/dbf_file.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"
#include "tickets/ticket_functions.h"

using namespace kelvo;
namespace fs = std::filesystem;
using Timer = std::chrono::steady_clock;

namespace {

double since(Timer::time_point t) { return std::chrono::duration<double>(Timer::now() - t).count(); }
// On Linux `ru_maxrss` is in KiB, so dividing by 1024 gives MiB.
long peakMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

// Reports no cancel until the time `at`, and from then on reports one on every call. It remembers
// when the first such answer was given, so the delay until the layout returns can be measured.
struct CancelAfter final : reports::ReportProgress {
  Timer::time_point at;
  Timer::time_point asked{};
  bool told = false;
  void progress(int) override {}
  bool cancelled() override {
    if (Timer::now() < at) return false;
    // Only the first call after the deadline sets `asked`; later calls leave it unchanged.
    if (!told) asked = Timer::now();
    told = true;
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const long records = argc > 1 ? std::atol(argv[1]) : 1000000;
  // When DIR is given it is kept afterwards and reused. The table is filled only when WData.DBF is
  // missing, so a second run on the same DIR ignores RECORDS.
  fs::path dir = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / ("kelvo-report-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "work");
  Runtime rt(Platform{});
  installExpressions(rt);
  registerStorageFunctions(rt);
  tickets::registerTicketFunctions(rt);
  reports::registerReportFunctions(rt);
  const std::string prefix = dir.string() + "/";
  rt.vars().setPublic("CDRV1", Value::text(prefix));
  rt.vars().setPublic("CDRV2", Value::text(prefix));
  rt.vars().setPublic("CDRV4", Value::text(prefix + "work/"));
  rt.vars().setPublic("CUSER", Value::text("BENCH"));

  if (!fs::exists(dir / "WData.DBF")) {
    for (const TableDef& d : persistentTables()) createTable(rt, d, prefix);
    workAreas(rt).select(0);
    NET_USE(rt, prefix + "WData", true, 1, "FILL");
    WorkArea& w = workAreas(rt).current();
    std::mt19937 rng(7);
    const Date first = *Date::fromYmd(2021, 1, 1);
    auto t0 = Timer::now();
    for (long i = 0; i < records; ++i) {
      w.append();
      char t[24];
      std::snprintf(t, sizeof t, "%010ld", i + 1);
      // Spreads the records evenly over 1826 days starting on 1 January 2021. For example, with
      // 1,000,000 records, record 500,000 falls on day 913.
      Date day = first.plusDays(static_cast<int>(i * 1826 / records));
      // About one weighing in twenty gets status "1"; all the others get "2".
      w.setField("STAT", Value::text(rng() % 20 == 0 ? "1" : "2"));
      w.setField("TRUCK", Value::text("70-" + std::to_string(rng() % 5000)));
      w.setField("COMPANY", Value::text("C" + std::to_string(100 + rng() % 200)));
      w.setField("PRODUCT", Value::text("P" + std::to_string(10 + rng() % 20)));
      w.setField("CARTYPE", Value::text("S"));
      w.setField("TICKET1", Value::text(t));
      w.setField("TICKET2", Value::text(t));
      w.setField("DAYIN", Value::date(day));
      w.setField("DAYOUT", Value::date(day));
      w.setField("TMIN", Value::text("08:00:00"));
      w.setField("TMOUT", Value::text("09:00:00"));
      w.setField("W1", Value::number(5000 + rng() % 20000));
      w.setField("W2", Value::number(5000));
      w.setField("FACTOR", Value::text("2"));
      w.setField("RATE", Value::number(1000));
      w.setField("PRICE", Value::number(350));
      w.setField("VATCASE", Value::text("Y"));
      w.setField("VAT_R", Value::number(7));
    }
    w.commit();
    w.close();
    std::printf("made %ld weighings in %.1f s\n", records, since(t0));
  }
  workAreas(rt).closeAll();
  if (!reports::openReportTables(rt, true)) return 1;  // builds WData's indexes when missing

  // Baseline: every record read in blocks, nothing else.
  {
    // Dereferences the WDATA work area that openReportTables has just opened.
    WorkArea& w = *workAreas(rt).find("WDATA");
    DbfFile& t = w.table();
    std::vector<char> block(static_cast<std::size_t>(t.recordLength()) * 512);
    auto t0 = Timer::now();
    long blanks = 0;
    // Record numbers start at 1 and each read covers at most 512 records. With 1,000,000 records
    // the last block starts at 999,937 and holds 64.
    for (std::uint32_t f = 1; f <= w.reccount(); f += 512) {
      std::uint32_t n = std::min<std::uint32_t>(512, w.reccount() - f + 1);
      t.readRecords(f, n, block.data());
      // Adds up one byte from each block and prints the total, so that every read contributes to
      // the output.
      blanks += block[0] == ' ';
    }
    std::printf("plain block read of %u records: %.2f s (%ld)\n", w.reccount(), since(t0), blanks);
  }

  // Starts from the default selection and then narrows the dates to the year 2024.
  reports::WeighingSelection s = reports::defaultSelection(rt);
  s.reportCode = "DAILY   ";
  s.dayBeg = *Date::fromYmd(2024, 1, 1);
  s.dayEnd = *Date::fromYmd(2024, 12, 31);
  s.truEnd = reports::thaiNines();
  // The bench's code tables are empty: every code range from blank to the Thai nines.
  for (std::string* beg : {&s.typBeg, &s.comBeg, &s.proBeg, &s.tabBeg}) *beg = std::string(10, ' ');
  for (std::string* end : {&s.typEnd, &s.comEnd, &s.proEnd, &s.tabEnd}) *end = reports::thaiNines().substr(0, 10);
  // The scope makes the selection's variables visible to the report's expressions until main
  // returns.
  VariableScope scope(rt.vars());
  reports::publishSelection(scope, s);
  auto t0 = Timer::now();
  // Uses the same key expression as the definition's INDEX line below.
  long copied = reports::fillReportData(rt, s, "COMPANY+DTOS(DAYOUT)+TMOUT", nullptr);
  std::printf("selection of one year into the report data table: %ld weighings in %.2f s\n", copied, since(t0));

  std::string problem;
  std::vector<reports::DefinitionLine> lines;
  const char* def[] = {"INDEX COMPANY+DTOS(DAYOUT)+TMOUT", "GROUP COMPANY", "GHEAD 'Customer '+COMPANY",
                       "CT 01 Ticket", "CD101 TICKET2", "CT 02 Date", "CD102 DAYOUT", "CT 03 Truck", "CD103 TRUCK",
                       "CT 04 Net", "CD304 NET", "CP 04 99,999,999", "CT 05 Amount", "CD305 GTOTAL",
                       "CP 05 999,999,999.99"};
  // Each definition line is numbered from 1, taking the count of lines already added.
  for (const char* l : def) lines.push_back({static_cast<int>(lines.size()) + 1, l});
  // Any problem found while reading the definition is written into `problem`.
  reports::ColumnDefinition d = reports::readColumnDefinition(rt, lines, "bench", false, problem);
  printing::Document doc("KELVO Report", 600, 600);
  reports::DocumentCanvas canvas(doc, {4800, 6600});
  t0 = Timer::now();
  auto out = reports::layoutColumnReport(rt, d, s, "Bench", canvas, nullptr, nullptr);
  double layout = since(t0);
  // The 1e-9 floor keeps pages per second finite if the layout takes no measurable time.
  std::printf("column report laid out: %d pages, %ld lines in %.2f s = %.0f pages/s; peak memory %ld MB\n", out.pages,
              out.items, layout, out.pages / std::max(layout, 1e-9), peakMb());

  // A second layout of the same report on a fresh document, told to stop 300 ms after this point.
  CancelAfter cancel;
  printing::Document doc2("KELVO Report", 600, 600);
  reports::DocumentCanvas canvas2(doc2, {4800, 6600});
  cancel.at = Timer::now() + std::chrono::milliseconds(300);
  reports::layoutColumnReport(rt, d, s, "Bench", canvas2, &cancel, nullptr);
  // Measures from the first cancel answer to the return of layoutColumnReport.
  std::printf("cancel obeyed %.3f s after it was asked\n",
              std::chrono::duration<double>(Timer::now() - cancel.asked).count());
  workAreas(rt).closeAll();
  // The directory is removed only when it was the temporary one made by this run.
  if (argc <= 2) fs::remove_all(dir);
  return 0;
}
