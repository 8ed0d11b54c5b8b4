// The transfer's windows as Qt windows on the offscreen platform, with real calls over
// kelvo-line-sim: the server window's own timer answers a call and its cancel button ends
// it; the client's dialog hands the typed request to the call.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "tests/exchange/call_sites.h"
#include "ui/exchange_views.h"
#include "ui/qt_text.h"

namespace kelvo::test {
namespace {

TEST(ExchangeViews, TheServerWindowAnswersACallOnItsTimerAndCancelClosesIt) {
  // The two ends of the simulated line, a and b, serve the server and the client sites.
  LineSim sim({});
  ASSERT_TRUE(sim.running());
  ServerSite server(sim.a());
  CallSite client(sim.b());
  // This flag is written by the caller thread and read by the timer on the GUI thread, so it is
  // atomic.
  std::atomic<bool> clientDone{false};
  exchange::PullResult pulled;
  std::thread caller;
  QString title, firstStatus, lastStatus;
  QTimer watch;  // looks at the window while it runs; a call that never ends must not hang the suite
  int looks = 0;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    auto* status = w->findChild<QLabel*>("status");
    // runTransferServer blocks in the window's loop, so the client call is started on its own
    // thread at the first tick that finds the window open, once the server is already waiting.
    if (!caller.joinable()) {
      title = w->windowTitle();
      firstStatus = status->text();
      caller = std::thread([&] {
        Recorder progress;
        exchange::PullRequest r = request();
        // The same selection string is passed to expectSameTables afterwards to compare the tables
        // it covers.
        r.selection = "    1    ";
        pulled = exchange::pullOverLine(client.rt(), progress, r);
        clientDone = true;
      });
    }
    // The window is closed once the call has ended, or after 600 ticks of 100 ms (60 s), so that a
    // stuck call cannot hang the run.
    if (clientDone || ++looks > 600) {
      lastStatus = status->text();
      // Cancel ends the server window, so runTransferServer returns.
      w->findChild<QPushButton*>("cancel")->click();
    }
  });
  watch.start(100);
  ui::QtServerWindow window;
  EXPECT_TRUE(exchange::runTransferServer(server.rt(), window));
  watch.stop();
  // The thread is joined only after the server loop has returned and before `pulled` is read.
  if (caller.joinable()) caller.join();
  EXPECT_EQ(title, ui::qs(tis("  ส่วนโอนข้อมูลผ่าน Modem")));
  EXPECT_EQ(firstStatus, ui::qs(tis("รอการติดต่อจากลูกข่าย")));
  EXPECT_EQ(pulled.outcome, exchange::PullOutcome::Completed) << pulled.closing;
  EXPECT_EQ(pulled.received, 1);
  // After a call, the status shows a waiting text worded differently from the first one.
  EXPECT_EQ(lastStatus, ui::qs(tis("รอการติดต่อจากเครื่องลูกข่าย")));
  expectSameTables(server, client, "    1    ");
}

TEST(ExchangeViews, TheClientDialogSendsTheTypedRequest) {
  LineSim sim({});
  ASSERT_TRUE(sim.running());
  ServerSite server(sim.a());
  CallSite client(sim.b());
  // ServerRun serves the call in the background while the client dialog blocks this thread; join
  // collects its error.
  ServerRun run(server);
  QString title;
  int boxes = 0;
  // The dialog is modal, so the operator's typing is queued to run once its loop starts.
  QTimer::singleShot(0, [&] {
    QWidget* d = QApplication::activeModalWidget();
    ASSERT_NE(d, nullptr);
    title = d->windowTitle();
    QTest::keyClicks(d->findChild<QLineEdit*>("user"), "clerk");
    QTest::keyClicks(d->findChild<QLineEdit*>("password"), "secret");
    QTest::keyClicks(d->findChild<QLineEdit*>("phone"), "x");  // no dialling character: refused
    for (QCheckBox* b : d->findChildren<QCheckBox*>()) {
      ++boxes;
      // Every box except box3 is ticked; the count of all boxes must come to 9.
      if (b->objectName() != "box3") b->click();
    }
    d->findChild<QPushButton*>("ok")->click();
  });
  ui::QtClientWindows windows;
  exchange::ClientRun r = exchange::runTransferClient(client.rt(), windows);
  run.join();
  ASSERT_EQ(run.error, "");
  EXPECT_EQ(title, ui::qs(tis("  อ่านข้อมูลผ่าน Modem")));
  EXPECT_EQ(boxes, 9);
  EXPECT_EQ(r.outcome, exchange::ClientOutcome::Called);
  EXPECT_EQ(r.call.outcome, exchange::PullOutcome::Completed) << r.call.closing;
  // Two records arrive with this request, against one in the server-window test.
  EXPECT_EQ(r.call.received, 2);
  ASSERT_EQ(client.ws.messages.shown.size(), 1u);
  // The call's outcome is reported to the operator as exactly one message.
  EXPECT_EQ(client.ws.messages.shown[0].text, "Receive:<< COMPLETED >>");
  expectSameTables(server, client, "  1      ");
  EXPECT_TRUE(client.rows(1).empty()) << "unticked";
}

}  // namespace
}  // namespace kelvo::test
