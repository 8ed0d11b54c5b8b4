// Two sites exchanging their tables over kelvo-line-sim: the server answering in a thread of
// the test, the client calling from the test's own thread, both through the real termios
// port layer on the simulator's pseudo-terminals, in real time (their fixed delays skipped).
#include <gtest/gtest.h>

#include "core/cp874.h"
#include "core/text.h"
#include "devices/devices.h"
#include "exchange/transfer_client.h"
#include "exchange/transfer_line.h"
#include "exchange/transfer_record.h"
#include "exchange/transfer_server.h"
#include "shell/users.h"
#include "tests/exchange/call_sites.h"

namespace kelvo {
namespace {

using namespace exchange;
using test::CallSite;
using test::expectSameTables;
using test::Recorder;
using test::request;
using test::ServerRun;
using test::ServerSite;
using test::ymd;

TEST(TransferCall, TwoSitesOnACableExchangeEveryTable) {
  test::LineSim sim({});
  ASSERT_TRUE(sim.running());
  ServerSite server(sim.a());
  CallSite client(sim.b());
  ServerRun run(server);
  Recorder progress;
  PullResult r = pullOverLine(client.rt(), progress, request());
  run.join();
  ASSERT_EQ(run.error, "");
  EXPECT_EQ(r.outcome, PullOutcome::Completed);
  EXPECT_EQ(r.closing, "Receive:<< COMPLETED >>");
  ASSERT_EQ(client.ws.messages.shown.size(), 2u);
  EXPECT_EQ(client.ws.messages.shown[0].text, "Receive:<< COMPLETED >>");
  EXPECT_EQ(client.ws.messages.shown[0].title, clientReadTitle());
  // The users arrived with their rights and without passwords, which never travel: the
  // operator is told who must be given one.
  EXPECT_EQ(r.withoutPassword, (std::vector<std::string>{"CLERK", "READER"}));
  EXPECT_EQ(client.ws.messages.shown[1].text,
            tis("ผู้ใช้ที่ยังไม่มีรหัสผ่าน: CLERK, READER\nผู้ดูแลระบบต้องกำหนดรหัสผ่านให้ก่อนจึงจะเข้าใช้งานได้"));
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
  PullResult r = pullOverLine(client.rt(), progress, req);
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
  PullResult r = pullOverLine(client.rt(), progress, req);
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
  PullResult r = pullOverLine(client.rt(), progress, req);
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
    PullResult r = pullOverLine(client.rt(), progress, request(c.user, c.password));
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
  PullResult r = pullOverLine(client.rt(), progress, request());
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
  PullResult r = pullOverLine(client.rt(), progress, req);
  EXPECT_EQ(r.outcome, PullOutcome::NoConnect);
  EXPECT_TRUE(client.ws.messages.shown.empty());
}

}  // namespace
}  // namespace kelvo
