// The transfer's two windows through scripted windows: the server window's status line,
// poll timer and cancel around real calls, and the client's dialog, its checks and its
// progress window around a real call, over kelvo-line-sim.
#include <gtest/gtest.h>

#include "exchange/transfer_windows.h"
#include "tests/exchange/call_sites.h"

namespace kelvo {
namespace {

using namespace exchange;
using test::CallSite;
using test::ServerRun;
using test::ServerSite;
using test::ymd;

// The server window as a script: run() opens it, lets `operate` decide before each timer
// event whether another comes, and records every status the window showed.
struct ScriptedServerWindow final : ServerWindow, PollTimer {
  // The window is its own timer, so every start and stop the window state asks for is seen here.
  PollTimer& timer() override { return *this; }
  // Each start is recorded. The poll test expects one start more than the number of ticks, each at
  // 2 seconds.
  void start(std::chrono::milliseconds interval) override {
    starts.push_back(interval);
    running = true;
  }
  void stop() override { running = false; }
  // The status shown on opening is recorded first. The redraw hook then records each later change,
  // in order.
  void run(ServerWindowState& s) override {
    ran = true;
    title = s.title();
    statuses.push_back(s.statusText());
    s.setRedraw([&] { statuses.push_back(s.statusText()); });
    s.startPolling();
    // Each pass stands for one timer event. The loop ends when the timer has been stopped, when no
    // operate is set, or when operate answers false.
    while (running && operate && operate(s)) {
      ++ticks;
      s.tick();
    }
    // Cancel always ends run(). runningAfterCancel tells whether it left the timer stopped.
    s.cancel();
    runningAfterCancel = running;
    calls = s.calls();
  }
  std::function<bool(ServerWindowState&)> operate;
  bool ran = false;
  bool running = false;
  // Starts true, so a check that it is false passes only once a cancel has actually stopped the
  // timer.
  bool runningAfterCancel = true;
  int ticks = 0;
  std::string title;
  std::vector<std::string> statuses;
  std::vector<std::chrono::milliseconds> starts;
  std::vector<CallReport> calls;
};

TEST(ServerWindow, PollsEveryTwoSecondsAnswersACallAndGoesBackToWaiting) {
  test::LineSim sim({});
  ASSERT_TRUE(sim.running());
  ServerSite server(sim.a());
  CallSite client(sim.b());
  // Every table is closed and one is opened, so the checks at the end can show that
  // runTransferServer closed it again.
  server.areas().closeAll();
  server.open("Company");  // runTransferServer starts with every table closed
  std::atomic<bool> clientDone{false};
  PullResult pulled;
  std::thread caller;
  ScriptedServerWindow window;
  window.operate = [&](ServerWindowState&) {
    // The client calls once the server's line is open, and the window goes on polling
    // until the call is over.
    if (!caller.joinable())
      caller = std::thread([&] {
        test::Recorder progress;
        exchange::PullRequest r = test::request();
        r.selection = "        1";
        pulled = pullOverLine(client.rt(), progress, r);
        // Atomic, because the caller thread sets it while operate reads it on the test's thread.
        clientDone = true;
      });
    return !clientDone;
  };
  EXPECT_TRUE(runTransferServer(server.rt(), window));
  caller.join();
  EXPECT_EQ(pulled.outcome, PullOutcome::Completed) << pulled.closing;
  EXPECT_EQ(window.title, tis("  ส่วนโอนข้อมูลผ่าน Modem"));
  ASSERT_GE(window.statuses.size(), 4u);
  EXPECT_EQ(window.statuses.front(), tis("รอการติดต่อจากลูกข่าย"));
  auto has = [&](const std::string& s) {
    return std::find(window.statuses.begin(), window.statuses.end(), s) != window.statuses.end();
  };
  EXPECT_TRUE(has(tis("เริ่มการติดต่อ")));
  EXPECT_TRUE(has(tis("ต่อเชื่อมสัญญาณ")));
  EXPECT_TRUE(has(tis("ส่งข้อมูล CLERK: 9-1")));
  EXPECT_EQ(window.statuses.back(), tis("รอการติดต่อจากเครื่องลูกข่าย"));
  // The timer ran every poll again, always at 2 seconds, and cancel stopped it.
  EXPECT_EQ(window.starts.size(), static_cast<std::size_t>(window.ticks) + 1);
  for (auto i : window.starts) EXPECT_EQ(i, std::chrono::milliseconds(2000));
  EXPECT_FALSE(window.runningAfterCancel);
  ASSERT_EQ(window.calls.size(), 1u);
  EXPECT_EQ(window.calls[0].outcome, CallOutcome::Completed);
  // Only box 9 was asked for, and its table sends one record.
  EXPECT_EQ(window.calls[0].sent, 1);
  EXPECT_EQ(server.areas().find("COMPANY"), nullptr);
  EXPECT_EQ(server.areas().find("REPLIST"), nullptr);
  EXPECT_TRUE(server.ws.messages.shown.empty());
}

TEST(ServerWindow, ALineThatDoesNotOpenIsReportedAndNoWindowOpens) {
  struct Case {
    const char* modem;
    bool device;  // the port has a device that opens
    const char* message;
  } cases[] = {{"7", true, "ไม่สามารถเปิด COM7 ได้"}, {"2", false, "ไม่สามารถเปิด COM2 ได้"}};
  test::LineSim sim({});
  ASSERT_TRUE(sim.running());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modem);
    // With ".missing" appended the path names no device, so the port cannot open.
    CallSite site(c.device ? sim.a() : sim.a() + ".missing");
    site.set("TMPORT", c.modem);
    ScriptedServerWindow window;
    // A port that does not open gives false and exactly one message, and run() is never called.
    EXPECT_FALSE(runTransferServer(site.rt(), window));
    EXPECT_FALSE(window.ran);
    ASSERT_EQ(site.ws.messages.shown.size(), 1u);
    EXPECT_EQ(site.ws.messages.shown[0].text, tis(c.message));
    EXPECT_EQ(site.ws.messages.shown[0].title, tis("  ส่วนบริการส่งข้อมูลระบบ On-Line"));
  }
}

TEST(ServerWindow, CancelBeforeTheFirstPollStopsTheTimer) {
  test::LineSim sim({});
  ASSERT_TRUE(sim.running());
  CallSite site(sim.a());
  ScriptedServerWindow window;
  window.operate = [](ServerWindowState& s) {
    // The cancel comes inside the first event. Answering true still delivers that event's tick,
    // which must neither poll nor restart the timer.
    s.cancel();
    return true;  // the timer event that was already on its way
  };
  EXPECT_TRUE(runTransferServer(site.rt(), window));
  EXPECT_EQ(window.starts.size(), 1u) << "a cancelled window polls no more and restarts no timer";
  EXPECT_FALSE(window.runningAfterCancel);
  // Only the first waiting status was shown: the tick after the cancel changed nothing.
  EXPECT_EQ(window.statuses, std::vector<std::string>{tis("รอการติดต่อจากลูกข่าย")});
}

// The client's windows as a script: `fill` enters the dialog and answers OK (true) or
// cancel; the progress window records what it showed.
struct ScriptedClientWindows final : ClientWindows, ClientProgressWindow {
  // fill's answer stands for the button: true is OK, false is cancel.
  bool ask(ClientDialogState& d) override {
    asked = true;
    return fill(d);
  }
  ClientProgressWindow& progress() override { return *this; }
  void open(const std::string& t, const std::string& text) override {
    title = t;
    shown.push_back(text);
    isOpen = true;
  }
  void show(const std::string& text) override {
    // Every progress line must come while the window is open.
    EXPECT_TRUE(isOpen);
    shown.push_back(text);
  }
  void close() override { isOpen = false; }
  std::function<bool(ClientDialogState&)> fill;
  bool asked = false;
  bool isOpen = false;
  std::string title;
  std::vector<std::string> shown;
};

TEST(ClientDialog, StartsWithTodayEveryBoxTickedAndTakesEntriesAsItsFieldsDo) {
  test::ExchangeSite site;
  site.set("CTABLE", tis("ผู้รับเหมา "));
  ClientDialogState d(site.rt());
  EXPECT_EQ(d.from(), ymd(2026, 12, 16));
  EXPECT_EQ(d.to(), ymd(2026, 12, 16));
  EXPECT_EQ(d.selection(), "111111111");
  EXPECT_EQ(d.boxLabels()[0], tis("  ข้อมูลการชั่ง"));
  EXPECT_EQ(d.boxLabels()[6], tis("  รหัสผู้รับเหมา"));
  EXPECT_EQ(d.boxLabels()[8], tis("  รหัสรายงาน"));
  // User and password are upper-cased and cut to 6, so "clerk12" becomes "CLERK1".
  d.setUser("clerk12");
  d.setPassword("secret7");
  // Characters not used for dialling are dropped, here ';', 'e' and 'x', which gives "02-1234567 t
  // 9".
  d.setPhone("02-123;4567 ext 9");
  // Boxes are numbered from 1. Unticking 2 and 9 leaves blanks in those places of the selection.
  d.setTicked(2, false);
  d.setTicked(9, false);
  d.setFrom(ymd(2026, 12, 1));
  PullRequest r = d.request();
  EXPECT_EQ(r.user, "CLERK1");
  EXPECT_EQ(r.password, "SECRET");
  EXPECT_EQ(r.phone, "02-1234567 t 9") << "only dialling characters, 15 at most";
  EXPECT_EQ(r.selection, "1 111111 ");
  EXPECT_EQ(r.from, ymd(2026, 12, 1));
  EXPECT_EQ(r.to, ymd(2026, 12, 16));
}

TEST(ClientDialog, IncompleteEntriesAreRefusedBeforeAnyCall) {
  struct Case {
    const char* what;
    bool ok;
    const char* user;
    const char* password;
    bool anyBox;
    ClientOutcome outcome;
    const char* message;  // nullptr: none
  } cases[] = {
      {"cancel", false, "CLERK", "SECRET", true, ClientOutcome::Cancelled, nullptr},
      {"no user", true, "  ", "SECRET", true, ClientOutcome::Incomplete, "การระบุข้อมูลไม่ครบ"},
      {"no password", true, "CLERK", "", true, ClientOutcome::Incomplete, "การระบุข้อมูลไม่ครบ"},
      {"no box", true, "CLERK", "SECRET", false, ClientOutcome::NothingChosen, "ไม่ได้ระบุข้อมูลที่ต้องการ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ExchangeSite site;
    // A table is left open so the check below can show that every table is closed before the
    // dialog.
    site.open("Company");
    ScriptedClientWindows windows;
    windows.fill = [&](ClientDialogState& d) {
      d.setUser(c.user);
      d.setPassword(c.password);
      // anyBox false unticks all nine boxes.
      for (int box = 1; box <= 9; ++box) d.setTicked(box, c.anyBox);
      return c.ok;
    };
    EXPECT_EQ(runTransferClient(site.rt(), windows).outcome, c.outcome);
    EXPECT_TRUE(windows.shown.empty()) << "no progress window";
    EXPECT_EQ(site.areas().find("COMPANY"), nullptr) << "every table closed first";
    // A cancel shows no message; every refusal shows one under the read window's title.
    if (!c.message) {
      EXPECT_TRUE(site.ws.messages.shown.empty());
      continue;
    }
    ASSERT_EQ(site.ws.messages.shown.size(), 1u);
    EXPECT_EQ(site.ws.messages.shown[0].text, tis(c.message));
    EXPECT_EQ(site.ws.messages.shown[0].title, tis("  ส่วนการอ่านข้อมูลผ่าน Modem"));
  }
}

TEST(ClientDialog, OkCallsTheServerInsideTheProgressWindow) {
  test::LineSim sim({});
  ASSERT_TRUE(sim.running());
  ServerSite server(sim.a());
  CallSite client(sim.b());
  ServerRun run(server);
  ScriptedClientWindows windows;
  windows.fill = [](ClientDialogState& d) {
    d.setUser("clerk");
    d.setPassword("secret");
    // Only boxes 3 and 9 are ticked, which gives the selection "  1     1" checked at the end.
    for (int box = 1; box <= 9; ++box) d.setTicked(box, box == 3 || box == 9);
    return true;
  };
  ClientRun r = runTransferClient(client.rt(), windows);
  run.join();
  ASSERT_EQ(run.error, "");
  EXPECT_EQ(r.outcome, ClientOutcome::Called);
  EXPECT_EQ(r.call.outcome, PullOutcome::Completed) << r.call.closing;
  EXPECT_EQ(r.call.received, 3);
  EXPECT_EQ(windows.title, tis("  ส่วนการอ่านข้อมูล On-Line"));
  ASSERT_GE(windows.shown.size(), 2u);
  EXPECT_EQ(windows.shown[0], tis("อ่านข้อมูล On-Line"));
  // The first read progress line names type 3, the first type asked for.
  EXPECT_EQ(windows.shown[1], tis("อ่านข้อมูล  แฟ้ม  3-1"));
  // The progress window is closed again once the call is over.
  EXPECT_FALSE(windows.isOpen);
  ASSERT_EQ(client.ws.messages.shown.size(), 1u);
  EXPECT_EQ(client.ws.messages.shown[0].text, "Receive:<< COMPLETED >>");
  test::expectSameTables(server, client, "  1     1");
}

}  // namespace
}  // namespace kelvo
