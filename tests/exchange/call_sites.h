// Two sites for calls over kelvo-line-sim: a site whose "Modem" port (COM2) is one end of
// the simulated line, a server site holding users and a few records of every table, and a
// server answering calls in a thread of the test. Real time, with the protocol's fixed
// delays skipped (QuickClock).
#pragma once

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
#include "storage/table_access.h"
#include "tests/exchange/exchange_site.h"
#include "tests/exchange/line_sim.h"

namespace kelvo::test {

inline Value text(std::string s) { return Value::text(std::move(s)); }
inline Value num(double v) { return Value::number(v); }

struct Recorder final : exchange::ServerStatus, exchange::ClientProgress {
  void status(const std::string& t) override { lines.push_back(t); }
  void show(const std::string& t) override { lines.push_back(t); }
  std::vector<std::string> lines;
};

// The clock comes first: the site's Runtime reads it as it is made.
struct QuickClockHolder {
  test::QuickClock quick;
};

// A site whose "Modem" port (COM2) is one end of the simulated line.
struct CallSite : QuickClockHolder, ExchangeSite {
  explicit CallSite(const std::string& device) : ExchangeSite(&quick) {
    set("TMPORT", "2");
    PortMap map;
    map.setDevice(2, device);
    rt().component<Devices>().setPortMap(map);
  }
  void add(int type, const std::vector<std::pair<std::string, Value>>& fields, bool deleted = false) {
    WorkArea& a = open(exchange::recordLayout(type).table);
    ASSERT_TRUE(ADD_REC(rt(), 0));
    for (const auto& [name, v] : fields) a.setField(name, v);
    a.setDeleted(deleted);
    a.commit();
    a.unlockAll();
    a.close();
  }
  // The records of a type that travel (deleted ones left out), in key order, every field as
  // text, without the passwords, which stay at their site.
  std::vector<std::string> rows(int type) {
    WorkArea& a = open(exchange::recordLayout(type).table);
    if (type == 1) a.setOrder(2);
    std::vector<std::string> out;
    for (a.goTop(); !a.eof(); a.skip(1)) {
      if (a.deleted()) continue;
      std::string row;
      for (const DbfField& f : a.table().fields()) {
        std::string name = f.name;
        if (type == 8 && name == "PASS_W") continue;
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
  std::vector<exchange::CallReport> reports;
  Recorder status;
  std::string error;
  std::thread thread;
  ServerRun(CallSite& site, int calls = 1, int polls = 60)
      : thread([this, &site, calls, polls] {
          try {
            std::unique_ptr<exchange::TransferLine> line = exchange::TransferLine::open(site.rt());
            if (!line) {
              error = "the server's line did not open";
              return;
            }
            line->write("ATS0=0\r");
            listening = true;
            exchange::TransferServer server(site.rt(), *line, status);
            for (int i = 0; i < polls && static_cast<int>(reports.size()) < calls; ++i) {
              exchange::CallReport r = server.pollLine();
              if (r.outcome != exchange::CallOutcome::NoCall) reports.push_back(r);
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

inline exchange::PullRequest request(const char* user = "clerk", const char* password = "secret") {
  exchange::PullRequest r;
  r.user = user;
  r.password = password;
  r.from = ymd(2026, 12, 15);
  r.to = ymd(2026, 12, 17);
  return r;
}

inline void expectSameTables(ServerSite& server, CallSite& client, std::string_view selection = "111111111") {
  for (int type = 1; type <= exchange::kRecordTypes; ++type) {
    SCOPED_TRACE(type);
    if (selection[static_cast<std::size_t>(type - 1)] != '1') continue;
    std::vector<std::string> sent = server.rows(type);
    if (type == 1) sent.erase(sent.begin());  // weighed in on the 14th, before the period
    if (type == 8) sent = {sent[0], sent[1]};  // GONE is deleted: CLERK and READER
    EXPECT_EQ(client.rows(type), sent);
  }
}

}  // namespace kelvo::test
