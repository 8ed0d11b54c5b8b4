// The weighing window on a large WData (default 1,000,000 weighings, both indexes): Display
// after a move (CSAY15 included), the registration check, a weigh-in save (draw, append,
// two index updates, commit to disk), and the search list's first screen and a page down
// as the list reads them (only the rows on screen, around the current record).
// Usage: weighing_bench [RECORDS] [DIR]. Prints the median and the slowest of each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/runtime.h"
#include "shell/configuration.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"
#include "weighing/script_session.h"
#include "weighing/weighing_window.h"

namespace fs = std::filesystem;
using namespace kelvo;
using Clk = std::chrono::steady_clock;

namespace {

// Milliseconds between two steady-clock points, as a double so timings below one millisecond keep
// their fractions.
double ms(Clk::time_point a, Clk::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Sorts its own copy of the samples; the median is element size/2, so 200 samples give index 100,
// and max is the last element. The vector must not be empty. "met" needs the median strictly below
// the target.
void report(const char* what, std::vector<double> v, double target) {
  std::sort(v.begin(), v.end());
  double median = v[v.size() / 2];
  std::printf("%-46s median %8.2f ms   max %8.2f ms   target %6.0f ms  %s\n", what, median, v.back(), target,
              median < target ? "met" : "NOT met");
}

std::string ticket(long n) {
  char b[32];
  // Ten digits, zero padded, with n taken modulo 10^10 so the number never grows wider: 42 gives
  // "0000000042".
  std::snprintf(b, sizeof b, "%010ld", n % 10000000000L);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  // atol yields 0 for a non-numeric argument, which builds an empty WData.
  long n = argc > 1 ? std::atol(argv[1]) : 1000000;
  // Without a directory argument the bench uses a folder of its own under the temp directory and
  // removes it at the end; a given directory is kept.
  fs::path dir = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / ("kelvo-wbench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string prefix = dir.string() + "/";
  std::printf("weighings: %ld, directory: %s\n", n, dir.c_str());
  {
    // Settings with CRLF line ends that point the table, program and work paths at the bench
    // folder; loadConfiguration reads this file below.
    std::string ini = "[Path]\r\nTable=" + prefix + "\r\nExe=" + prefix + "\r\nWork=" + prefix +
                      "\r\n[Misc]\r\nMethod=2\r\nProcess=12\r\n";
    FILE* f = std::fopen((dir / "KELVO.INI").c_str(), "wb");
    std::fwrite(ini.data(), 1, ini.size(), f);
    std::fclose(f);
  }
  std::istringstream in;
  std::ostringstream out;
  // The session reads an empty stream and writes into a string, so the window runs without a
  // terminal.
  weighing::ScriptSession session(in, out);
  Runtime rt(Platform{nullptr, &session, nullptr, nullptr});
  installExpressions(rt);
  registerStorageFunctions(rt);
  loadConfiguration(rt, (dir / "KELVO.INI").string());
  rt.vars().setPublic("CUSER", Value::text("BENCH"));
  rt.vars().setPublic("CTRUSTEE", Value::text(std::string(14, '\x02')));
  WorkAreas& w = workAreas(rt);

  // The site: every table, 5,000 trucks, n weighings over three years loaded in exclusive use.
  auto t0 = Clk::now();
  // Every persistent table is created empty before any of them is opened.
  for (const TableDef& d : persistentTables()) createTable(rt, d, prefix, "1");
  {
    if (!OPEN(rt, prefix, "TruckDT", "CODE", true, "TruckDT", "TruckDT")) return 1;
    WorkArea& a = w.current();
    // Trucks T-10000..T-14999, with weights 9000..9099 repeating every hundred trucks.
    for (int i = 0; i < 5000; ++i) {
      a.append();
      a.setField("CODE", Value::text("T-" + std::to_string(10000 + i)));
      a.setField("WEIGHT", Value::number(9000 + i % 100));
    }
    a.commit();
    if (!OPEN(rt, prefix, "WData", "STAT+TRUCK", true, "WData", "WData", "WDATA")) return 1;
    // The second index is attached before the load, so each append keeps both indexes current.
    w.current().attachIndex(dir / "WData2.NTX");
    WorkArea& d = w.current();
    // A fixed seed, so every run builds the same site.
    std::mt19937 rng(7);
    Date start = *Date::fromYmd(2024, 1, 1);
    for (long i = 0; i < n; ++i) {
      d.append();
      // Only among the last 199 records (i > n-200) does rng() get called here, and about half of
      // them become pending with STAT "1" and no W2; all others get STAT "2" and a W2.
      bool pending = i > n - 200 && rng() % 2 == 0;
      d.setField("STAT", Value::text(pending ? "1" : "2"));
      d.setField("TRUCK", Value::text("T-" + std::to_string(10000 + rng() % 5000)));
      d.setField("TICKET1", Value::text(ticket(i + 1)));
      // Dates spread over 1,000 days from the start: with n = 1,000,000, record 500,000 gets day
      // 500.
      d.setField("DAYIN", Value::date(start.plusDays(i * 1000 / std::max(1L, n))));
      char tm[16];
      // The record number read as seconds: 3725 gives "01:02:05".
      std::snprintf(tm, sizeof tm, "%02ld:%02ld:%02ld", (i / 3600) % 24, (i / 60) % 60, i % 60);
      d.setField("TMIN", Value::text(tm));
      d.setField("W1", Value::number(10000 + rng() % 30000));
      if (!pending) d.setField("W2", Value::number(8000 + rng() % 2000));
    }
    d.commit();
    // Everything is closed so the window opens its tables itself.
    w.closeAll();
  }
  std::printf("site built in %.1f s\n\n", ms(t0, Clk::now()) / 1000);

  weighing::WeighingWindow win(rt, session);
  if (!win.open()) return 1;

  std::vector<double> display;
  for (int i = 0; i < 200; ++i) {
    auto a = Clk::now();
    // Alternating Prev and Next keeps the record pointer around one place for all 200 moves.
    win.press(i % 2 ? weighing::Button::Next : weighing::Button::Prev);
    display.push_back(ms(a, Clk::now()));
  }
  report("Display after a move (CSAY15 included)", display, 10);

  std::vector<double> check, save;
  for (int i = 0; i < 30; ++i) {
    win.press(weighing::Button::Two);
    win.type("CSAY01", "NEW-" + std::to_string(i));
    auto a = Clk::now();
    // Only leaving the registration field is timed here; the entry start and typing before it are
    // not.
    win.leave("CSAY01");
    check.push_back(ms(a, Clk::now()));
    win.captured(1, 15000 + i, 1);
    a = Clk::now();
    // A weight is captured before the save, so the timed press covers only the save itself.
    win.press(weighing::Button::Save);
    save.push_back(ms(a, Clk::now()));
  }
  report("registration check (checkRegistration)", check, 20);
  report("weigh-in save (draw, append, 2 keys, commit)", save, 50);

  // The search list as the view reads it: 15 rows from the current record, then a page.
  weighing::ListSpec listSpec = win.searchList();
  std::vector<double> first, page;
  // The window's own WDATA work area: moving it here moves the position the list reads from.
  WorkArea& d = *w.find("WDATA");
  for (int i = 0; i < 20; ++i) {
    win.press(weighing::Button::First);
    // Round i starts at the first record and skips i*1000 records, so the 20 rounds read from 0 to
    // 19,000 records in.
    for (int k = 0; k < i * 1000; k += 1000) d.skip(1000);
    auto a = Clk::now();
    std::uint32_t here = d.recno();
    std::size_t cells = 0;
    // At most 15 rows, stopping at end of file; the character count proves rows were read and
    // reports an empty list.
    for (int r = 0; r < 15 && !d.eof(); ++r, d.skip(1))
      for (const auto& c : listSpec.columns) cells += c.text().size();
    // Going back to the remembered record leaves the position where the list found it.
    d.goTo(here);
    first.push_back(ms(a, Clk::now()));
    a = Clk::now();
    // A page down moves 15 records from the restored position, then reads the next screen the same
    // way.
    d.skip(15);
    here = d.recno();
    for (int r = 0; r < 15 && !d.eof(); ++r, d.skip(1))
      for (const auto& c : listSpec.columns) cells += c.text().size();
    d.goTo(here);
    page.push_back(ms(a, Clk::now()));
    if (cells == 0) std::printf("(no rows)\n");
  }
  report("search list, first screen", first, 300);
  report("search list, page down", page, 50);
  std::printf("\nload: %s", [] {
    FILE* f = std::fopen("/proc/loadavg", "r");
    // Static so the returned pointer stays valid after the lambda returns; it stays empty when
    // /proc/loadavg cannot be read.
    static char buf[64] = "";
    if (f) {
      if (!std::fgets(buf, sizeof buf, f)) buf[0] = 0;
      std::fclose(f);
    }
    return buf;
  }());
  std::error_code ec;
  // Only the folder this run made itself is removed.
  if (argc <= 2) fs::remove_all(dir, ec);
  return 0;
}
