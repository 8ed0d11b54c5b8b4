// Not a timing: draws the pictures of docs/pictures under a real display (Xvfb at
// 1280x800): the weighing window during an entry, with the live weight settled, and the
// weight window of W showing 14,520 kg from an indicator on a pseudo-terminal.
// Usage: xvfb-run -s '-screen 0 1280x800x24' operator_pictures DIR
#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/runtime.h"
#include "devices/devices.h"
#include "devices/pseudo_terminal.h"
#include "shell/configuration.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"
#include "tools/scale_sim/frame_layout.h"
#include "ui/live_weight_view.h"
#include "ui/qt_messages.h"
#include "ui/weight_capture_view.h"
#include "ui/weight_display.h"
#include "ui/weighing_window_view.h"
#include "weighing/weighing_window.h"

namespace fs = std::filesystem;
using namespace kelvo;

namespace {
// Opens the named code table keyed on CODE, appends one record with the given CODE and NAME, saves
// it and closes the table. If the open fails it returns without adding anything, so a code typed
// later in the script finds no match.
void add(Runtime& rt, const std::string& prefix, const char* table, const char* code, const char* name) {
  WorkAreas& w = workAreas(rt);
  if (!OPEN(rt, prefix, table, "CODE", false, table, table, "ADDING")) return;
  w.current().append();
  w.current().setField("CODE", Value::text(code));
  w.current().setField("NAME", Value::text(name));
  w.current().commit();
  w.current().close();
}
// Renders the widget into an image and writes it to `file`, letting Qt pick the format from the
// file's suffix. It prints either outcome and returns it so that main can count the pictures
// written.
bool save(QWidget* w, const fs::path& file) {
  bool ok = w->grab().save(QString::fromStdString(file.string()));
  std::printf("%s %s\n", ok ? "wrote" : "could not write", file.c_str());
  return ok;
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  fs::path out = argc > 1 ? fs::path(argv[1]) : fs::path("docs/pictures");
  fs::create_directories(out);
  fs::path dir = fs::temp_directory_path() / ("kelvo-pictures-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string prefix = dir.string() + "/";
  // Writes a configuration file with CR-LF line ends that points the Table, Exe and Work paths at
  // the temporary directory, and loadConfiguration reads it back below.
  std::ofstream(dir / "KELVO.INI") << "[Path]\r\nTable=" << prefix << "\r\nExe=" << prefix << "\r\nWork=" << prefix
                                   << "\r\n";
  ui::QtMessages messages;
  Runtime rt(Platform{nullptr, &messages, nullptr, nullptr});
  installExpressions(rt);
  registerStorageFunctions(rt);
  loadConfiguration(rt, (dir / "KELVO.INI").string());
  rt.vars().setPublic("CUSER", Value::text("OP1"));
  rt.vars().setPublic("CTRUSTEE", Value::text(std::string(14, '\x02')));
  rt.vars().setPublic("NINTERV", Value::number(100));
  // Creates every persistent table empty in the temporary directory before the three code tables
  // are given one entry each.
  for (const TableDef& d : persistentTables()) createTable(rt, d, prefix, "1");
  add(rt, prefix, "Cartype", "SAND", "Sand");
  add(rt, prefix, "Company", "C01", "Riverside Concrete");
  add(rt, prefix, "Product", "P01", "River sand");

  // The pseudo-terminal acts as the indicator. Port 1 is mapped to its slave side, so the devices
  // component reads whatever `com1.send` writes.
  PseudoTerminal com1;
  PortMap map;
  map.setDevice(1, com1.slavePath());
  rt.component<Devices>().setPortMap(map);
  sim::FrameLayout layout;
  QTimer indicator;
  // Every 40 ms a frame for 14,520 kg is sent, so the weight stays constant long enough to settle.
  QObject::connect(&indicator, &QTimer::timeout, [&] { com1.send(layout.frame(14520)); });
  indicator.start(40);

  int written = 0;
  ui::WeighingWindowView view(rt);
  // Queued with a zero delay, this script runs only after the event loop inside runWeighingWindow
  // has started and the view is shown.
  QTimer::singleShot(0, &view, [&] {
    view.activateWindow();
    (void)QTest::qWaitForWindowActive(&view);
    // Keys go to the widget that has focus, or to the view itself when nothing has focus.
    auto key = [&](Qt::Key k) { QTest::keyClick(view.focusWidget() ? view.focusWidget() : &view, k); };
    auto type = [&](const char* s) { QTest::keyClicks(view.focusWidget(), QString::fromUtf8(s)); };
    key(Qt::Key_F5);
    type("70-1234");
    key(Qt::Key_Tab);
    type("SAND");
    key(Qt::Key_Tab);
    type("C01");
    key(Qt::Key_Tab);
    type("P01");
    QTest::qWait(1500);  // the live weight settles
    written += save(&view, out / "weighing-entry.png");
    // This call is queued before F7 is pressed, so it runs from whichever event loop next handles
    // events. It takes a picture only if a WeightCaptureView is then the active modal widget;
    // otherwise `written` stays at 1.
    QTimer::singleShot(0, [&] {
      auto* capture = qobject_cast<WeightCaptureView*>(QApplication::activeModalWidget());
      if (!capture) return;
      // Polls up to 100 times, 20 ms apart (about 2 s), for the display's word to match. The
      // picture is saved whether or not it matched.
      for (int i = 0; i < 100 && capture->display()->word() != QString::fromUtf8("นิ่ง"); ++i) QTest::qWait(20);
      written += save(capture, out / "weight-window.png");
    });
    key(Qt::Key_Tab);
    key(Qt::Key_F7);
    view.activateWindow();
    (void)QTest::qWaitForWindowActive(&view);
    // Brings the view back to the front and cancels the entry. `done(0)` then ends the view so
    // that runWeighingWindow returns and cleanup can run.
    QTest::mouseClick(view.buttonWidget(weighing::Button::Cancel), Qt::LeftButton);
    view.done(0);
  });
  weighing::runWeighingWindow(rt, view);
  workAreas(rt).closeAll();
  fs::remove_all(dir);
  // Succeeds only when both pictures were written.
  return written == 2 ? 0 : 1;
}
