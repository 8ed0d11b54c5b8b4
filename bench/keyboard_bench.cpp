// The weighing window from the keyboard on a large site (default 1,000,000 weighings and
// 50,000 trucks), offscreen: a key press (Tab out of a code field that holds a code) until
// the next field has the focus and the window is painted; and the code table browser of the
// trucks opened as a look-up until it is painted.
// Usage: keyboard_bench [WEIGHINGS] [TRUCKS] [DIR]. Prints the median and the slowest.
#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "codetables/code_browser.h"
#include "core/runtime.h"
#include "shell/configuration.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"
#include "ui/code_table_views.h"
#include "ui/qt_messages.h"
#include "ui/weighing_window_view.h"
#include "weighing/weighing_window.h"

namespace fs = std::filesystem;
using namespace kelvo;
using Clk = std::chrono::steady_clock;

namespace {
double ms(Clk::time_point a, Clk::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }
// Sorts its own copy of the figures and judges the target by the median alone; the median is the
// element at size/2, so of 40 figures it is the 21st smallest. The vector must hold at least one
// figure.
void report(const char* what, std::vector<double> v, double target) {
  std::sort(v.begin(), v.end());
  std::printf("%-52s median %8.2f ms   max %8.2f ms   target %5.0f ms  %s\n", what, v[v.size() / 2], v.back(), target,
              v[v.size() / 2] < target ? "met" : "NOT met");
}
}  // namespace

int main(int argc, char** argv) {
  // Must be set before QApplication is built, so the window runs offscreen whether or not a
  // display exists.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  long n = argc > 1 ? std::atol(argv[1]) : 1000000;
  long trucks = argc > 2 ? std::atol(argv[2]) : 50000;
  fs::path dir = argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path() / ("kelvo-kbench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string prefix = dir.string() + "/";
  {
    // A minimal configuration that points the table, program and work folders all at the scratch
    // folder; loadConfiguration below reads it.
    std::string ini = "[Path]\r\nTable=" + prefix + "\r\nExe=" + prefix + "\r\nWork=" + prefix + "\r\n";
    FILE* f = std::fopen((dir / "KELVO.INI").c_str(), "wb");
    std::fwrite(ini.data(), 1, ini.size(), f);
    std::fclose(f);
  }
  ui::QtMessages messages;
  Runtime rt(Platform{nullptr, &messages, nullptr, nullptr});
  installExpressions(rt);
  registerStorageFunctions(rt);
  loadConfiguration(rt, (dir / "KELVO.INI").string());
  rt.vars().setPublic("CUSER", Value::text("BENCH"));
  rt.vars().setPublic("CTRUSTEE", Value::text(std::string(14, '\x02')));
  WorkAreas& w = workAreas(rt);
  auto t0 = Clk::now();
  // Every persistent table is created empty first, so the opens below find their files.
  for (const TableDef& d : persistentTables()) createTable(rt, d, prefix, "1");
  {
    if (!OPEN(rt, prefix, "TruckDT", "CODE", true, "TruckDT", "TruckDT")) return 1;
    WorkArea& a = w.current();
    // Codes run T-100000 upward, matching the codes the weighings below refer to; one commit
    // follows the loop, not one per record.
    for (long i = 0; i < trucks; ++i) {
      a.append();
      a.setField("CODE", Value::text("T-" + std::to_string(100000 + i)));
      a.setField("NAME", Value::text("Truck " + std::to_string(i)));
      a.setField("WEIGHT", Value::number(9000 + i % 100));
    }
    a.commit();
    if (!OPEN(rt, prefix, "Company", "CODE", true, "Company", "Company")) return 1;
    for (int i = 0; i < 200; ++i) {
      w.current().append();
      w.current().setField("CODE", Value::text("C" + std::to_string(100 + i)));
    }
    w.current().commit();
    // The second index is attached before the appends so it is built along with the first.
    if (!OPEN(rt, prefix, "WData", "STAT+TRUCK", true, "WData", "WData", "WDATA")) return 1;
    w.current().attachIndex(dir / "WData2.NTX");
    WorkArea& d = w.current();
    std::mt19937 rng(7);
    Date start = *Date::fromYmd(2024, 1, 1);
    for (long i = 0; i < n; ++i) {
      d.append();
      d.setField("STAT", Value::text("2"));
      // The fixed seed gives the same truck on each weighing from run to run.
      d.setField("TRUCK", Value::text("T-" + std::to_string(100000 + rng() % trucks)));
      char b[32];
      std::snprintf(b, sizeof b, "%010ld", i + 1);
      d.setField("TICKET1", Value::text(b));
      // Spreads the weighings over 1000 days: with n = 1,000,000, record 500,000 falls 500 days
      // after the start. max guards against n = 0.
      d.setField("DAYIN", Value::date(start.plusDays(i * 1000 / std::max(1L, n))));
      d.setField("W1", Value::number(10000 + rng() % 30000));
    }
    d.commit();
    // Everything is closed so the weighing window opens its own tables.
    w.closeAll();
  }
  std::printf("site built in %.1f s (%ld weighings, %ld trucks)\n", ms(t0, Clk::now()) / 1000, n, trucks);

  ui::WeighingWindowView view(rt);
  view.resize(1280, 800);
  std::vector<double> keys, lookups;
  // Queued with a zero delay, so the script runs only once runWeighingWindow has started the
  // window's event loop.
  QTimer::singleShot(0, &view, [&] {
    view.activateWindow();
    if (!QTest::qWaitForWindowActive(&view)) std::printf("window not active\n");
    // Each round fills the first code field, tabs past a blank second one, types an existing
    // company code (C100 to C139, all among the 200 made above) and times only the Tab out of that
    // field.
    for (int i = 0; i < 40; ++i) {
      QTest::keyClick(&view, Qt::Key_F5);
      QTest::keyClicks(view.fieldWidget("CSAY01"), QString("NEW-%1").arg(i));
      QTest::keyClick(view.fieldWidget("CSAY01"), Qt::Key_Tab);
      QTest::keyClicks(view.fieldWidget("CSAY02"), "");
      QTest::keyClick(view.fieldWidget("CSAY02"), Qt::Key_Tab);  // blank: no look-up
      ui::MaskedField* company = view.fieldWidget("CSAY04");
      QTest::keyClicks(company, QString("C%1").arg(100 + i));
      auto a = Clk::now();
      QTest::keyClick(company, Qt::Key_Tab);
      // Pending events and a repaint are inside the timed span, so the figure includes painting.
      QApplication::processEvents();
      view.repaint();
      auto b = Clk::now();
      if (!view.fieldWidget("CSAY06")->hasFocus()) std::printf("focus did not move\n");
      keys.push_back(ms(a, b));
      QTest::mouseClick(view.buttonWidget(weighing::Button::Cancel), Qt::LeftButton);
    }
    // Ends the window so runWeighingWindow returns and the results can be printed.
    view.done(0);
  });
  weighing::runWeighingWindow(rt, view);
  report("key press to next field focused and painted", keys, 30);

  // The trucks' browser as a look-up on a code that is not there.
  {
    // Opened again because closeAll above closed it.
    if (!OPEN(rt, prefix, "TruckDT", "CODE", false, "TruckDT", "TruckDT")) return 1;
    ui::QtCodeTableWindows windows(nullptr);
    for (int i = 0; i < 20; ++i) {
      Clk::time_point a;
      // One turn after the window's loop starts: the browser has gone to its first code.
      QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
          auto* b = qobject_cast<ui::CodeBrowserDialog*>(QApplication::activeModalWidget());
          // Without a modal browser no figure is recorded for that round.
          if (!b) return;
          b->repaint();
          lookups.push_back(ms(a, Clk::now()));
          // Closing the browser makes browseCodeTable return for the next round.
          static_cast<QDialog*>(b)->reject();
        });
      });
      a = Clk::now();
      // The trailing X means no stored code matches: i = 0 looks up T-12000X, so the browser opens
      // instead of accepting.
      browseCodeTable(rt, windows, popcode_mode::kLookUp, 4, "T-1" + std::to_string(2000 + i * 997) + "X");
    }
    w.closeAll();
  }
  report("look-up opened and painted on the trucks", lookups, 300);
  fs::remove_all(dir);
  return 0;
}
