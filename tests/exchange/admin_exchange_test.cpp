// The exchange commands of kelvo-admin, run as a site administrator runs them: a real
// process on a site that kelvo-admin init made.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <thread>

#include "core/cp874.h"
#include "shell/profile_file.h"
#include "tests/exchange/exchange_site.h"
#include "tests/exchange/line_sim.h"
#include "tests/support/process.h"

namespace kelvo {
namespace {

using AdminRun = test::ProcessRun;

AdminRun admin(const std::string& args, const std::string& input = "") {
  return test::runCommandLine(KELVO_ADMIN, args, input, false);
}

// A site made by kelvo-admin init, with weighings put in by a workstation of the test.
struct AdminSite {
  test::TempDir tmp;
  std::filesystem::path dir = tmp / "site";
  AdminSite() { EXPECT_EQ(admin("init " + dir.string()).code, 0); }
  std::string path() const { return dir.string(); }
  void weighing(const std::string& ticket2) {
    test::TestWorkstation ws;
    installExpressions(ws.rt);
    std::string prefix = dir.string() + "/";
    ASSERT_TRUE(OPEN(ws.rt, prefix, "WData", "DTOS(DAYIN)+TMIN+TICKET1", false, "WData", "WData2", "WDATA"));
    WorkArea& w = workAreas(ws.rt).current();
    ASSERT_TRUE(ADD_REC(ws.rt, 0));
    w.setField("STAT", Value::text("2"));
    w.setField("TICKET1", Value::text("0000000012"));
    w.setField("TICKET2", Value::text(ticket2));
    w.setField("W1", Value::number(15000));
    w.commit();
    w.unlockAll();
  }
};

TEST(AdminExport, WritesTheExportOfOneWeighingAndNamesTheFile) {
  AdminSite site;
  site.weighing("0000000007");
  site.weighing("0000000008");
  std::filesystem::create_directories(site.dir / "out");
  ASSERT_TRUE(ProfileFile(site.dir / "KELVO.INI").set("Path", "Export", "out\\"));
  test::writeFile(site.dir / "out" / "Export.txt",
                  "FILE=CEXPORT + TRIM(TICKET2) + \".csv\"\r\nDATA=TICKET2 + \",\" + STR(W1, 6)\r\n");
  AdminRun r = admin("export " + site.path() + " --recno 2");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "out\\0000000008.csv\n");
  EXPECT_EQ(test::readFile(site.dir / "out" / "0000000008.csv"), "0000000008, 15000");
  EXPECT_NE(r.err.find("สร้าง out\\0000000008.csv"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(site.dir / "out" / "0000000007.csv"));

  struct Case {
    std::string args;
    int code;
  } refused[] = {{"--recno 3", 1}, {"--recno 0", 2}, {"--recno x", 2}, {"", 2}};
  for (const Case& c : refused) EXPECT_EQ(admin("export " + site.path() + " " + c.args).code, c.code) << c.args;
}

TEST(AdminExport, ASiteWithoutAnExportDirectoryHasNothingToExport) {
  AdminSite site;
  site.weighing("0000000007");
  AdminRun r = admin("export " + site.path() + " --recno 1");
  EXPECT_EQ(r.code, 3) << r.err;
}

TEST(AdminTransfer, LinePrintsTheTransferRecordOfOneRecord) {
  AdminSite site;
  site.weighing("0000000007");
  AdminRun r = admin("transfer line " + site.path() + " wdata --recno 1");
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.out.size(), 274u);
  EXPECT_EQ(r.out.substr(0, 3), " 12");
  EXPECT_EQ(r.out.substr(155, 10), "0000000012");
  EXPECT_EQ(r.out.substr(272), "\r\n");
  struct Case {
    std::string args;
    int code;
  } refused[] = {{"WData --recno 2", 1}, {"consec --recno 1", 2}, {"NoTable --recno 1", 2}, {"WData", 2}};
  for (const Case& c : refused)
    EXPECT_EQ(admin("transfer line " + site.path() + " " + c.args).code, c.code) << c.args;
}

TEST(AdminTransfer, ServeAndPullExchangeWeighingsOverACable) {
  test::LineSim sim({});
  ASSERT_TRUE(sim.running());
  test::TempDir tmp;
  std::filesystem::path serverDir = tmp / "server", clientDir = tmp / "client";
  ASSERT_EQ(admin("init " + serverDir.string() + " --admin CLERK", "SECRET\n").code, 0);
  ASSERT_EQ(admin("init " + clientDir.string() + " --admin CLERK", "OTHER\n").code, 0);
  {
    test::TestWorkstation ws;
    installExpressions(ws.rt);
    ASSERT_TRUE(OPEN(ws.rt, serverDir.string() + "/", "WData", "STAT+TRUCK", false, "WData", "WData", "WDATA"));
    WorkArea& w = workAreas(ws.rt).current();
    w.attachIndex(serverDir / "WData2.NTX");
    ASSERT_TRUE(ADD_REC(ws.rt, 0));
    w.setField("STAT", Value::text("2"));
    w.setField("TICKET1", Value::text("0000000012"));
    w.setField("DAYIN", Value::date(test::ymd(2026, 12, 16)));
    w.setField("W1", Value::number(15000));
    w.commit();
    w.unlockAll();
    // Weighing types, one with a code that climbs out of the table directory as a file name
    // (put straight into the table: the editors and import refuse it).
    ASSERT_TRUE(OPEN(ws.rt, serverDir.string() + "/", "Cartype", "CODE", false, "Cartype", "Cartype"));
    WorkArea& types = workAreas(ws.rt).current();
    for (const char* code : {"../../EV", "S"}) {
      ASSERT_TRUE(ADD_REC(ws.rt, 0));
      types.setField("CODE", Value::text(code));
      types.setField("NAME", Value::text("type"));
      types.setField("QIN", Value::number(57));  // tickets numbered per type: 57 given already
      types.commit();
      types.unlockAll();
    }
    workAreas(ws.rt).closeAll();
  }
  // A user made at the server, with rights 1 and 2 and a password of their own.
  ASSERT_EQ(admin("user " + serverDir.string() + " WEIGH --name Weigher --rights 1,2 --user CLERK", "SECRET\nPW1\n").code, 0);
  // The server in its own process, for one call.
  // (timeout: a server that never gets its call must not hold the test for ever)
  // (in English, whatever the locale of the one running the tests: the server's words are read)
  std::string serve = "LC_ALL=C.UTF-8 LANGUAGE= timeout 120 " + std::string(KELVO_ADMIN) + " transfer serve " + serverDir.string() + " --calls 1 --device " +
                      sim.a() + " 2>" + (tmp / "serve.err").string();
  auto listening = [&] {
    for (int i = 0; i < 1000; ++i) {
      if (test::readFile(tmp / "serve.err").find("waiting for calls") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  FILE* server = ::popen(serve.c_str(), "r");
  ASSERT_NE(server, nullptr);
  ASSERT_TRUE(listening());
  // The clerk logs in here (password OTHER) and calls as the head office's clerk (SECRET).
  AdminRun pull = admin("transfer pull " + clientDir.string() +
                            " --user clerk --remote-user clerk --from 2026-12-16 --to 2026-12-16 --select 1,3,5,8 --device " +
                            sim.b(),
                        "other\nsecret\n");
  int status = ::pclose(server);
  std::string served = test::readFile(tmp / "serve.err");
  EXPECT_EQ(pull.code, 0) << pull.err << served;
  EXPECT_EQ(pull.out, "Receive:<< COMPLETED >>\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << served;
  EXPECT_NE(served.find("call 1 from CLERK: completed, 5 record(s) sent"), std::string::npos) << served;
  // The weighing type whose code would name a file outside the site is named and not stored.
  EXPECT_NE(pull.err.find("refused the Cartype record with the code \"../../EV\""), std::string::npos) << pull.err;
  EXPECT_NE(pull.err.find("4 record(s) stored"), std::string::npos) << pull.err;
  AdminRun types = admin("dump " + clientDir.string() + " Cartype");
  EXPECT_NE(types.out.find(",S,type,"), std::string::npos) << types.out;
  EXPECT_NE(types.out.find(",57,"), std::string::npos) << "a type new here counts on from the sender's: " << types.out;
  EXPECT_EQ(types.out.find("EV"), std::string::npos) << types.out;
  // The user arrives with the rights given at the server and without a password: the call
  // and check both say an administrator must give one.
  EXPECT_NE(pull.err.find("user WEIGH has no password here"), std::string::npos) << pull.err;
  AdminRun users = admin("dump " + clientDir.string() + " Userlist");
  std::size_t weigh = users.out.find("WEIGH");
  ASSERT_NE(weigh, std::string::npos) << users.out;
  std::string weighLine = users.out.substr(weigh, users.out.find('\n', weigh) - weigh);
  EXPECT_NE(weighLine.find("1 "), std::string::npos) << weighLine;
  EXPECT_NE(weighLine.find("; 2 "), std::string::npos) << weighLine;
  EXPECT_EQ(weighLine.find("; 3 "), std::string::npos) << weighLine;
  AdminRun check = admin("check " + clientDir.string());
  EXPECT_NE(check.out.find("user WEIGH: has no password yet"), std::string::npos) << check.out;
  EXPECT_EQ(served.find("SECRET"), std::string::npos);
  AdminRun sent = admin("dump " + serverDir.string() + " WData");
  AdminRun got = admin("dump " + clientDir.string() + " WData");
  EXPECT_EQ(got.out, sent.out);
  // A wrong password: refused, exit code 1, nothing more stored.
  std::filesystem::remove(tmp / "serve.err");
  FILE* again = ::popen(serve.c_str(), "r");
  ASSERT_TRUE(listening());
  AdminRun refused = admin("transfer pull " + clientDir.string() +
                               " --user clerk --remote-user clerk --from 2026-12-16 --to 2026-12-16 --device " + sim.b(),
                           "other\nwrong\n");
  ::pclose(again);
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.out, "Receive:<< INCORRECT PASSWORD >>\n");
  EXPECT_EQ(admin("dump " + clientDir.string() + " WData").out, sent.out);
  EXPECT_NE(test::readFile(tmp / "serve.err").find("call 1 from CLERK: refused (wrong password)"), std::string::npos)
      << test::readFile(tmp / "serve.err");
  // A user of the head office without right 7: the caller hears the same refusal, the
  // server's log says why.
  std::filesystem::remove(tmp / "serve.err");
  FILE* third = ::popen(serve.c_str(), "r");
  ASSERT_TRUE(listening());
  AdminRun lacking = admin("transfer pull " + clientDir.string() +
                               " --user clerk --remote-user weigh --from 2026-12-16 --to 2026-12-16 --device " + sim.b(),
                           "other\npw1\n");
  ::pclose(third);
  EXPECT_EQ(lacking.code, 1);
  EXPECT_EQ(lacking.out, "Receive:<< INCORRECT PASSWORD >>\n");
  EXPECT_NE(test::readFile(tmp / "serve.err").find("call 1 from WEIGH: refused (lacks right 7 (send by modem))"),
            std::string::npos)
      << test::readFile(tmp / "serve.err");
  // A line that is not there is named with the device given and its reason; nobody is called.
  AdminRun noLine = admin("transfer pull " + clientDir.string() + " --user clerk --from 2026-12-16 --to 2026-12-16 --device " +
                              (tmp / "no-modem").string(),
                          "other\n");
  EXPECT_EQ(noLine.code, 1);
  EXPECT_NE(noLine.err.find("cannot open the line COM2: " + (tmp / "no-modem").string() +
                            ": No such file or directory; nothing was called"),
            std::string::npos)
      << noLine.err;
}

}  // namespace
}  // namespace kelvo
