// Two sites exchanging their tables over kelvo-line-sim: the server answering in a thread of
// the test, the client calling from the test's own thread, both through the real termios
// port layer on the simulator's pseudo-terminals, in real time (their fixed delays skipped).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/cp874.h"
#include "core/text.h"
#include "devices/devices.h"
#include "exchange/transfer_client.h"
#include "exchange/transfer_line.h"
#include "exchange/transfer_record.h"
#include "exchange/transfer_server.h"
#include "shell/users.h"
#include "tests/exchange/exchange_site.h"
#include "tests/exchange/line_sim.h"

namespace kelvo {
namespace {

using namespace exchange;
using test::ymd;

Value text(std::string s) { return Value::text(std::move(s)); }
Value num(double v) { return Value::number(v); }

struct Recorder final : ServerStatus, ClientProgress {
  void status(const std::string& t) override { lines.push_back(t); }
  void show(const std::string& t) override { lines.push_back(t); }
  std::vector<std::string> lines;
};

// The clock comes first: the site's Runtime reads it as it is made.
struct QuickClockHolder {
  test::QuickClock quick;
};

// A site whose "Modem" port (COM2) is one end of the simulated line.
struct CallSite : QuickClockHolder, test::ExchangeSite {
  explicit CallSite(const std::string& device) : test::ExchangeSite(&quick) {
    set("TMPORT", "2");
    PortMap map;
    map.setDevice(2, device);
    rt().component<Devices>().setPortMap(map);
  }
  void add(int type, const std::vector<std::pair<std::string, Value>>& fields, bool deleted = false) {
    WorkArea& a = open(recordLayout(type).table);
    ASSERT_TRUE(ADD_REC(rt(), 0));
    for (const auto& [name, v] : fields) a.setField(name, v);
    a.setDeleted(deleted);
    a.commit();
    a.unlockAll();
    a.close();
  }
  // The records of a type that travel (deleted ones left out), in key order, every field as
  // text, without the fields a receiver keeps for itself.
  std::vector<std::string> rows(int type) {
    WorkArea& a = open(recordLayout(type).table);
    if (type == 1) a.setOrder(2);
    std::vector<std::string> out;
    for (a.goTop(); !a.eof(); a.skip(1)) {
      if (a.deleted()) continue;
      std::string row;
      for (const DbfField& f : a.table().fields()) {
        std::string name = f.name;
        if ((type == 5 && (name == "QIN" || name == "QOUT")) || (type == 8 && (name == "PASS_W" || name == "TRUSTEE")))
          continue;
        row += name + "=" + std::string(rtrimBlanks(valueText(a.field(name)))) + ";";
      }
      out.push_back(row);
    }
    a.close();
    return out;
  }
};

// The server site: users, and a few records of every table.
struct ServerSite : CallSite {
  explicit ServerSite(const std::string& device) : CallSite(device) {
    std::string rights = allRights();
    std::string noSend = rights;
    noSend[6] = ' ';
    setUserAccount(rt(), dir.prefix(), "CLERK", "SECRET", std::string("Clerk"), rights);
    setUserAccount(rt(), dir.prefix(), "READER", "SECRET", std::string("Reads only"), noSend);
    setUserAccount(rt(), dir.prefix(), "GONE", "SECRET", std::string("Left"), rights);
    WorkArea& u = open("Userlist");
    EXPECT_TRUE(u.seek(padRight("GONE", 6), false));
    EXPECT_TRUE(REC_LOCK(rt(), 0));
    u.setDeleted(true);
    u.commit();
    u.close();
    auto weighing = [&](int day, const char* time, const char* ticket, const char* stat, bool deleted = false) {
      add(1, {{"STAT", text(stat)}, {"TRUCK", text(tis("70-1234 กทม"))}, {"TICKET1", text(ticket)},
              {"DAYIN", Value::date(ymd(2026, 12, day))}, {"TMIN", text(time)}, {"W1", num(15000 + day)},
              {"PRICE", num(123456.0)}, {"COMPANY", text("C1")}},
          deleted);
    };
    weighing(14, "10:00:00", "0000000001", "2");
    weighing(15, "10:00:00", "0000000002", "2");
    weighing(16, "07:00:00", "0000000003", "1");
    weighing(16, "08:00:00", "0000000004", "2", /*deleted=*/true);
    weighing(16, "09:00:00", "0000000005", "2");
    weighing(17, "10:00:00", "0000000006", "2");
    for (const char* what : {"TRUCK", "W1"})
      add(2, {{"DATE", Value::date(ymd(2026, 12, 16))}, {"TIME", text("11:00:00")}, {"DESCRIP", text(what)}});
    add(3, {{"CODE", text("C1")}, {"NAME", text(tis("บริษัท หนึ่ง จำกัด"))}, {"ADDR1", text("1 Road")}});
    add(3, {{"CODE", text("C2")}, {"NAME", text("Two")}});
    add(4, {{"CODE", text("P1")}, {"NAME", text("Sand")}, {"PRICE_T", num(250.5)}});
    add(5, {{"CODE", text("01")}, {"NAME", text("In")}, {"QIN", num(50)}, {"LDATE", Value::date(ymd(2026, 1, 1))}});
    add(6, {{"CODE", text("70-1234")}, {"NAME", text("Truck")}, {"WEIGHT", num(12000)}});
    add(7, {{"CODE", text("S1")}, {"NAME", text("Sub")}});
    add(9, {{"CODE", text("R01")}, {"NAME", text("Daily")}});
  }
};

// The server answering calls in its own thread until `calls` calls came in or `polls`
// polls passed.
struct ServerRun {
  std::atomic<bool> listening{false};
  std::vector<CallReport> reports;
  Recorder status;
  std::string error;
  std::thread thread;
  ServerRun(CallSite& site, int calls = 1, int polls = 60)
      : thread([this, &site, calls, polls] {
          try {
            std::unique_ptr<TransferLine> line = TransferLine::open(site.rt());
            if (!line) {
              error = "the server's line did not open";
              return;
            }
            line->write("ATS0=0\r");
            listening = true;
            TransferServer server(site.rt(), *line, status);
            for (int i = 0; i < polls && static_cast<int>(reports.size()) < calls; ++i) {
              CallReport r = server.TRANCHK();
              if (r.outcome != CallOutcome::NoCall) reports.push_back(r);
            }
          } catch (const std::exception& e) {
            error = e.what();
          }
        }) {
    // A client's RING sent before the server's port is open would be flushed away.
    for (int i = 0; i < 1000 && !listening && error.empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  void join() {
    if (thread.joinable()) thread.join();
  }
  ~ServerRun() { join(); }
};

PullRequest request(const char* user = "clerk", const char* password = "secret") {
  PullRequest r;
  r.user = user;
  r.password = password;
  r.from = ymd(2026, 12, 15);
  r.to = ymd(2026, 12, 17);
  return r;
}

void expectSameTables(ServerSite& server, CallSite& client, std::string_view selection = "111111111") {
  for (int type = 1; type <= kRecordTypes; ++type) {
    SCOPED_TRACE(type);
    if (selection[static_cast<std::size_t>(type - 1)] != '1') continue;
    std::vector<std::string> sent = server.rows(type);
    if (type == 1) sent.erase(sent.begin());  // weighed in on the 14th, before the period
    if (type == 8) sent = {sent[0], sent[1]};  // GONE is deleted: CLERK and READER
    EXPECT_EQ(client.rows(type), sent);
  }
}

TEST(TransferCall, TwoSitesOnACableExchangeEveryTable) {
  test::LineSim sim({});
  ASSERT_TRUE(sim.running());
  ServerSite server(sim.a());
  CallSite client(sim.b());
  ServerRun run(server);
  Recorder progress;
  PullResult r = FILEPULL(client.rt(), progress, request());
  run.join();
  ASSERT_EQ(run.error, "");
  EXPECT_EQ(r.outcome, PullOutcome::Completed);
  EXPECT_EQ(r.closing, "Receive:<< COMPLETED >>");
  ASSERT_EQ(client.ws.messages.shown.size(), 1u);
  EXPECT_EQ(client.ws.messages.shown[0].text, "Receive:<< COMPLETED >>");
  EXPECT_EQ(client.ws.messages.shown[0].title, clientReadTitle());
  EXPECT_EQ(r.received, 4 + 2 + 2 + 1 + 1 + 1 + 1 + 2 + 1);
  ASSERT_EQ(run.reports.size(), 1u);
  EXPECT_EQ(run.reports[0].outcome, CallOutcome::Completed);
  EXPECT_EQ(run.reports[0].user, "CLERK");
  EXPECT_EQ(run.reports[0].sent, r.received);
  expectSameTables(server, client);
  // The server's window said what it did; the client's progress too.
  EXPECT_EQ(run.status.lines.front(), tis("เริ่มการติดต่อ"));
  EXPECT_EQ(run.status.lines[2], tis("ส่งข้อมูล CLERK: 1-1"));
  EXPECT_EQ(run.status.lines.back(), serverWaitingAgainText());
  EXPECT_EQ(progress.lines.front(), tis("อ่านข้อมูล  แฟ้ม  1-1"));
  for (const std::string& s : run.status.lines) EXPECT_EQ(s.find("SECRET"), std::string::npos);
}

TEST(TransferCall, TwoSitesThroughModems) {
  test::LineSim sim({"--modem", "--guard", "0"});
  ASSERT_TRUE(sim.running());
  ServerSite server(sim.a());
  CallSite client(sim.b());
  ServerRun run(server);
  Recorder progress;
  PullRequest req = request();
  req.phone = " 02-123 4567 ";
  req.selection = "1 1      ";
  PullResult r = FILEPULL(client.rt(), progress, req);
  run.join();
  ASSERT_EQ(run.error, "");
  EXPECT_EQ(r.outcome, PullOutcome::Completed) << r.closing;
  ASSERT_GE(progress.lines.size(), 3u);
  EXPECT_EQ(progress.lines[0], tis("ติดต่อหมายเลข 02-123 4567"));
  EXPECT_EQ(progress.lines[1], tis("เริ่มการเชื่อมต่อ : 02-123 4567"));
  EXPECT_EQ(progress.lines[2], tis("อ่านข้อมูล 02-123 4567 แฟ้ม  1-1"));
  ASSERT_EQ(run.reports.size(), 1u);
  EXPECT_EQ(r.received, 4 + 2);
  expectSameTables(server, client, "1 1      ");
  EXPECT_TRUE(client.rows(5).empty()) << "not asked for";
}

TEST(TransferCall, ADamagedLineIsSentAgainAndALateOkNeverCountsForTheNextRecord) {
  // The first OK comes 6 seconds late, after the server has sent the record again; the
  // first copy of the second record is damaged. Were the second OK of the first record
  // taken for the second record, that record would never reach the client.
  test::LineSim sim({"--delay-ok", "b:1:6000", "--damage", "a:3"});
  ASSERT_TRUE(sim.running());
  ServerSite server(sim.a());
  CallSite client(sim.b());
  ServerRun run(server);
  Recorder progress;
  PullRequest req = request();
  req.selection = "1        ";
  PullResult r = FILEPULL(client.rt(), progress, req);
  run.join();
  ASSERT_EQ(run.error, "");
  EXPECT_EQ(r.outcome, PullOutcome::Completed) << r.closing;
  ASSERT_EQ(run.reports.size(), 1u);
  EXPECT_EQ(run.reports[0].sent, 4);
  EXPECT_EQ(r.received, 5) << "the first record arrived twice and was stored once";
  expectSameTables(server, client, "1        ");
}

TEST(TransferCall, AnOkThatNeverComesEndsTheCallIncomplete) {
  // Every OK of the client is lost: the server sends the first record five times.
  test::LineSim sim({"--drop-ok", "b:1", "--drop-ok", "b:2", "--drop-ok", "b:3", "--drop-ok", "b:4", "--drop-ok", "b:5"});
  ASSERT_TRUE(sim.running());
  ServerSite server(sim.a());
  CallSite client(sim.b());
  ServerRun run(server);
  Recorder progress;
  PullRequest req = request();
  req.selection = "        1";
  PullResult r = FILEPULL(client.rt(), progress, req);
  run.join();
  ASSERT_EQ(run.error, "");
  EXPECT_EQ(run.reports[0].outcome, CallOutcome::Incompleted);
  EXPECT_EQ(r.outcome, PullOutcome::Stopped);
  EXPECT_EQ(r.closing, "Receive:<< INCOMPLETED >>");
  EXPECT_EQ(r.received, 5);
  EXPECT_EQ(client.rows(9).size(), 1u) << "what was stored stays stored, once";
}

TEST(TransferCall, TheServerRefusesWhoMayNotHaveTheData) {
  test::LineSim sim({});
  ASSERT_TRUE(sim.running());
  ServerSite server(sim.a());
  CallSite client(sim.b());
  struct Case {
    const char* user;
    const char* password;
  } cases[] = {{"clerk", "wrong"}, {"reader", "secret"}, {"gone", "secret"}, {"nobody", "secret"}, {"", "secret"}};
  ServerRun run(server, static_cast<int>(std::size(cases)), 200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    Recorder progress;
    PullResult r = FILEPULL(client.rt(), progress, request(c.user, c.password));
    EXPECT_EQ(r.outcome, PullOutcome::Stopped);
    EXPECT_EQ(r.closing, "Receive:<< INCORRECT PASSWORD >>");
    EXPECT_EQ(r.received, 0);
  }
  run.join();
  ASSERT_EQ(run.error, "");
  ASSERT_EQ(run.reports.size(), std::size(cases));
  for (const CallReport& rep : run.reports) EXPECT_EQ(rep.outcome, CallOutcome::Refused);
  EXPECT_EQ(run.reports[0].user, "CLERK");
  for (int type = 1; type <= kRecordTypes; ++type) EXPECT_TRUE(client.rows(type).empty()) << type;
  for (const std::string& s : run.status.lines) EXPECT_EQ(s.find("WRONG"), std::string::npos);
}

TEST(TransferCall, ACableThatNobodyAnswersEndsQuietly) {
  test::LineSim sim({});
  ASSERT_TRUE(sim.running());
  CallSite client(sim.b());
  Recorder progress;
  PullResult r = FILEPULL(client.rt(), progress, request());
  EXPECT_EQ(r.outcome, PullOutcome::NoConnect);
  EXPECT_TRUE(client.ws.messages.shown.empty());
}

TEST(TransferCall, ABusyNumberEndsQuietly) {
  test::LineSim sim({"--modem", "--busy"});
  ASSERT_TRUE(sim.running());
  CallSite client(sim.b());
  Recorder progress;
  PullRequest req = request();
  req.phone = "1234";
  PullResult r = FILEPULL(client.rt(), progress, req);
  EXPECT_EQ(r.outcome, PullOutcome::NoConnect);
  EXPECT_TRUE(client.ws.messages.shown.empty());
}

}  // namespace
}  // namespace kelvo
