// kelvo-admin publish into a private PostgreSQL cluster: head office compared with
// kelvo-admin dump row by row after each thing a site does (weigh-out, edit, delete mark,
// pack, purge, restore), a publish killed at random moments, two sites, and the refusals.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <sstream>

#include "storage/dbf_file.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace kelvo::test {
namespace {

namespace fs = std::filesystem;

const char* const kPgBin = "/usr/lib/postgresql/15/bin/";

// The account the server runs as when the tests run as root (the server refuses root): the
// one Debian's postgresql package makes for it.
struct ServerAccount {
  unsigned uid = 0, gid = 0;
};
ServerAccount serverAccount() {
  struct passwd* pw = ::getpwnam("postgres");
  if (!pw) return {};
  return {pw->pw_uid, pw->pw_gid};
}

// The private cluster: initdb and the server run as postgres when the tests run as root; the
// tests connect over its Unix socket as the cluster's own user kelvo.
struct Cluster {
  fs::path dir;
  int port = 0;
  std::string conninfo(const std::string& db) const {
    return "host=" + dir.string() + " port=" + std::to_string(port) + " user=kelvo dbname=" + db;
  }
};
Cluster* cluster = nullptr;

// runProcess runs a copy of the program for another account; initdb must run from its own
// folder (it finds postgres beside it), so the copy is env's, which starts the real one.
ProcessRun asServer(std::vector<std::string> argv) {
  argv.insert(argv.begin(), "/usr/bin/env");
  ProcessOptions o;
  if (::geteuid() == 0) {  // anyone else runs it as themselves
    ServerAccount account = serverAccount();
    o.uid = account.uid;
    o.gid = account.gid;
  }
  o.cwd = cluster->dir;
  return runProcess(argv, o);
}

class ClusterEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/kelvo-pg-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    cluster = new Cluster{pattern, 20000 + static_cast<int>(::getpid() % 20000)};
    if (::geteuid() == 0) {
      ServerAccount account = serverAccount();
      ASSERT_NE(account.uid, 0u) << "no account postgres: install Debian's postgresql package";
      ASSERT_EQ(::chown(pattern, account.uid, account.gid), 0);
    }
    ProcessRun init = asServer({std::string(kPgBin) + "initdb", "-D", (cluster->dir / "data").string(), "-U", "kelvo",
                                "--auth=trust", "-E", "UTF8", "--no-locale", "--no-sync"});
    ASSERT_EQ(init.code, 0) << init.all();
    ProcessRun start = asServer({std::string(kPgBin) + "pg_ctl", "-D", (cluster->dir / "data").string(), "-w", "-l",
                                 (cluster->dir / "log").string(), "-o",
                                 "-k " + cluster->dir.string() + " -c listen_addresses='' -c fsync=off -p " +
                                     std::to_string(cluster->port),
                                 "start"});
    ASSERT_EQ(start.code, 0) << start.all();
  }
  void TearDown() override {
    if (!cluster) return;
    asServer({std::string(kPgBin) + "pg_ctl", "-D", (cluster->dir / "data").string(), "-w", "-m", "fast", "stop"});
    std::error_code ec;
    fs::remove_all(cluster->dir, ec);
    delete cluster;
    cluster = nullptr;
  }
};
const auto* const registered = ::testing::AddGlobalTestEnvironment(new ClusterEnvironment);

using Rows = std::vector<std::vector<std::string>>;

class Db {
 public:
  explicit Db(const std::string& name) : conninfo_(cluster->conninfo(name)) {
    c_ = PQconnectdb(conninfo_.c_str());
    if (PQstatus(c_) != CONNECTION_OK) ADD_FAILURE() << PQerrorMessage(c_);
  }
  ~Db() { PQfinish(c_); }
  Rows query(const std::string& sql, const std::vector<std::string>& params = {}) {
    std::vector<const char*> v;
    for (const auto& p : params) v.push_back(p.c_str());
    PGresult* r = PQexecParams(c_, sql.c_str(), static_cast<int>(v.size()), nullptr, v.data(), nullptr, nullptr, 0);
    Rows rows;
    if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK)
      ADD_FAILURE() << sql << ": " << PQresultErrorMessage(r);
    else
      for (int i = 0; i < PQntuples(r); ++i) {
        rows.emplace_back();
        for (int j = 0; j < PQnfields(r); ++j) rows.back().push_back(PQgetvalue(r, i, j));
      }
    PQclear(r);
    return rows;
  }
  std::string one(const std::string& sql, const std::vector<std::string>& params = {}) {
    Rows r = query(sql, params);
    return r.empty() || r[0].empty() ? "" : r[0][0];
  }
  const std::string& conninfo() const { return conninfo_; }

 private:
  std::string conninfo_;
  PGconn* c_ = nullptr;
};

// A fresh database of its own for each test.
std::string newDatabase() {
  static int n = 0;
  std::string name = "hq" + std::to_string(++n);
  Db admin("postgres");
  admin.query("CREATE DATABASE " + name);
  return name;
}

ProcessRun admin(const std::vector<std::string>& args, const std::string& input = {}) {
  std::vector<std::string> argv = {KELVO_ADMIN};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOptions o;
  o.input = input;
  return runProcess(argv, o);
}

struct DemoSite {
  TempDir tmp;
  fs::path dir = tmp / "site";
  std::string password, operatorPassword;
  DemoSite() {
    ProcessRun demo = admin({"demo", dir.string()});
    EXPECT_EQ(demo.code, 0) << demo.all();
    std::smatch m;
    EXPECT_TRUE(std::regex_search(demo.out, m, std::regex("ADMIN \\(all rights\\) with password ([A-Z0-9]+)")));
    password = m[1];
    EXPECT_TRUE(std::regex_search(demo.out, m, std::regex("OPER1 .* with password ([A-Z0-9]+)")));
    operatorPassword = m[1];
  }
  ProcessRun publish(const Db& db, const std::string& site) const {
    return admin({"publish", dir.string(), "--db", db.conninfo(), "--site", site, "--user", "ADMIN"}, password + "\n");
  }
  // A script at the weighing window (kelvo-admin weigh) as ADMIN.
  ProcessRun weigh(const std::string& script) const {
    return admin({"weigh", dir.string(), "--user", "ADMIN"}, password + "\n" + script);
  }
  ProcessRun asAdmin(std::vector<std::string> args) const {
    args.insert(args.end(), {"--user", "ADMIN"});
    return admin(args, password + "\n");
  }
};

// A site table as kelvo-admin dump prints it, without its header, sorted.
std::vector<std::string> dumped(const DemoSite& s, const std::string& table) {
  ProcessRun d = admin({"dump", s.dir.string(), table});
  EXPECT_EQ(d.code, 0) << d.all();
  std::vector<std::string> lines;
  std::istringstream in(d.out);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::string csv(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The same table at head office (the rows still at the site), as dump would print them.
std::vector<std::string> published(Db& db, const std::string& site, const std::string& table,
                                   const std::vector<std::string>& columns) {
  std::string select = "CASE WHEN deleted THEN '*' ELSE '' END";
  for (const std::string& c : columns) select += ", coalesce(" + c + "::text, '')";
  Rows rows = db.query("SELECT " + select + " FROM kelvo." + table + " WHERE site = $1 AND at_site", {site});
  std::vector<std::string> lines;
  for (const auto& r : rows) {
    std::string line = r[0];
    for (std::size_t i = 1; i < r.size(); ++i) line += "," + csv(r[i]);
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

const std::vector<std::string> kWDataColumns = {
    "stat",    "truck",   "cartype", "company", "product",  "subcon",   "remark1", "remark2",
    "remark3", "factor",  "vatcase", "price",   "rate",     "vat_r",    "ticket1", "to_char(dayin, 'YYYYMMDD')",
    "tmin",    "w1",      "ticket2", "to_char(dayout, 'YYYYMMDD')",     "tmout",   "w2",
    "adj_w1",  "adj_w2",  "adj_m",   "staff",   "process",  "print1",   "print2",  "scalein",
    "scaleout", "link"};

struct CodeTable {
  const char* table;
  std::vector<std::string> columns;
};
const CodeTable kCodeTables[] = {
    {"company", {"code", "name", "addr1", "addr2", "place1", "place2", "remarks"}},
    {"product", {"code", "name", "rate", "price_k", "price_t", "price_q", "price_c", "remarks"}},
    {"cartype", {"code", "name", "qin", "qout", "factor", "to_char(ldate, 'YYYYMMDD')", "remarks"}},
    {"truckdt", {"code", "name", "driver", "weight", "to_char(ldate, 'YYYYMMDD')", "remarks"}},
    {"subcon", {"code", "name", "descrip", "remarks"}},
    {"audit", {"to_char(date, 'YYYYMMDD')", "time", "ticket", "staff", "descrip", "olddata", "newdata"}},
};

void expectEqualToSite(Db& db, const DemoSite& s, const std::string& site) {
  EXPECT_EQ(published(db, site, "wdata", kWDataColumns), dumped(s, "WData"));
  for (const CodeTable& t : kCodeTables) EXPECT_EQ(published(db, site, t.table, t.columns), dumped(s, t.table)) << t.table;
}

class Publish : public ::testing::Test {
 protected:
  Db db{newDatabase()};
};

TEST_F(Publish, FirstPublishEqualsTheSiteWithItsAmountsAndNoPasswords) {
  DemoSite s;
  ProcessRun p = s.publish(db, "NORTH");
  ASSERT_EQ(p.code, 0) << p.all();
  EXPECT_NE(p.out.find("wdata: 320 at the site, 320 written"), std::string::npos) << p.out;
  expectEqualToSite(db, s, "NORTH");
  EXPECT_EQ(db.one("SELECT max(version) FROM kelvo.schema_version"), "1");
  // The users without their password hashes: no such column at all.
  EXPECT_EQ(db.one("SELECT count(*) FROM information_schema.columns WHERE table_schema = 'kelvo' AND column_name = 'pass_w'"), "0");
  EXPECT_EQ(db.one("SELECT string_agg(code, ',' ORDER BY code) FROM kelvo.userlist"), "ADMIN,OPER1");
  // The net weight of a completed weighing is the difference of its weights; a pending one has none.
  EXPECT_EQ(db.one("SELECT count(*) FROM kelvo.wdata WHERE stat = '2' AND net <> abs(w2 - w1)"), "0");
  EXPECT_EQ(db.one("SELECT count(*) FROM kelvo.wdata WHERE stat = '1' AND net <> 0"), "0");
  EXPECT_NE(db.one("SELECT count(*) FROM kelvo.wdata WHERE gtotal > 0"), "0");
  // Nothing changed: nothing written.
  ProcessRun again = s.publish(db, "NORTH");
  ASSERT_EQ(again.code, 0) << again.all();
  EXPECT_NE(again.out.find("wdata: unchanged since the last publish"), std::string::npos) << again.out;
  EXPECT_EQ(db.one("SELECT publishes FROM kelvo.site WHERE site = 'NORTH'"), "2");
}

// Field `name` of record `n` of WData set to `text` (padded), as a workstation's save would.
void setField(const fs::path& table, std::uint32_t n, const std::string& name, const std::string& text,
              bool deleteMark = false) {
  auto t = DbfFile::open(table);
  std::string rec(static_cast<std::size_t>(t->recordLength()), ' ');
  t->readRecord(n, rec.data());
  if (deleteMark) rec[0] = '*';
  if (!name.empty()) {
    std::size_t offset = 1;
    for (const auto& f : t->fields()) {
      if (f.name == name) {
        std::string v = text;
        if (f.type == 'N') v.insert(0, std::size_t(f.width) - v.size(), ' ');
        v.resize(static_cast<std::size_t>(f.width), ' ');
        rec.replace(offset, v.size(), v);
        break;
      }
      offset += static_cast<std::size_t>(f.width);
    }
  }
  t->writeRecord(n, rec.data());
}

std::string today() {
  std::time_t now = std::time(nullptr);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y%m%d", std::localtime(&now));
  return buf;
}

// The indicator simulator holding `weight` on the line the demo site's COM1 names, for the
// life of this object.
struct Indicator : test::SimulatedIndicator {
  Indicator(const fs::path& link, long weight) : SimulatedIndicator(KELVO_SCALE_SIM, link, weight) {}
};

// What `script` shows for `variable` ("show" prints NAME=value lines).
std::string shown(const std::string& out, const std::string& variable) {
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(variable + "=", 0) == 0) return line.substr(variable.size() + 1);
  return {};
}

TEST_F(Publish, AWeighOutAnEditAndADeleteMarkUpdateTheirRows) {
  DemoSite s;
  ASSERT_EQ(s.publish(db, "NORTH").code, 0);
  const std::string deletedBefore = db.one("SELECT count(*) FROM kelvo.wdata WHERE deleted");
  // At the weighing window: the first pending truck weighed out at 5,000 kg, the first
  // weighing's remark edited, the second one marked deleted.
  auto weigh = [&](const std::string& script) {
    ProcessRun r = s.weigh(script);
    EXPECT_EQ(r.code, 0) << r.all();
    EXPECT_EQ(r.out.find("REFUSED"), std::string::npos) << r.out;
    return r.out;
  };
  std::string ticket;
  {
    Indicator scale(s.dir / "scale-com1", 5000);
    ticket = shown(weigh("two\npending\npick 1\nweigh 2\nsave\nshow\n"), "CSAY19");
  }
  ASSERT_FALSE(ticket.empty());
  weigh("first\nedit\nfield CSAY08 changed, \"quoted\"\nsave\n");
  weigh("first\nnext\nanswer yes\ndelete\n");

  ProcessRun p = s.publish(db, "NORTH");
  ASSERT_EQ(p.code, 0) << p.all();
  EXPECT_NE(p.out.find("wdata: 320 at the site, 3 written, 0 gone"), std::string::npos) << p.out;
  expectEqualToSite(db, s, "NORTH");
  EXPECT_EQ(db.one("SELECT count(*) FROM kelvo.wdata WHERE ticket1 = $1 AND stat = '2' AND w2 = 5000"
                   " AND net = abs(5000 - w1)",
                   {ticket}),
            "1");
  EXPECT_EQ(db.one("SELECT count(*) FROM kelvo.wdata WHERE remark1 = 'changed, \"quoted\"'"), "1");
  EXPECT_EQ(std::stoi(db.one("SELECT count(*) FROM kelvo.wdata WHERE deleted")), std::stoi(deletedBefore) + 1);
}

TEST_F(Publish, PackPurgeAndRestoreNeitherDuplicateNorLose) {
  DemoSite s;
  ASSERT_EQ(s.publish(db, "NORTH").code, 0);
  const std::string all = db.one("SELECT count(*) FROM kelvo.wdata");

  // A pack takes the weighings marked deleted away and renumbers the rest.
  ProcessRun pack = s.asAdmin({"pack", s.dir.string()});
  ASSERT_EQ(pack.code, 0) << pack.all();
  ProcessRun p = s.publish(db, "NORTH");
  ASSERT_EQ(p.code, 0) << p.all();
  expectEqualToSite(db, s, "NORTH");
  EXPECT_EQ(db.one("SELECT count(*) FROM kelvo.wdata"), all) << "packed-away rows are kept, none added";
  const std::string packedAway = db.one("SELECT count(*) FROM kelvo.wdata WHERE NOT at_site");
  EXPECT_NE(packedAway, "0");
  EXPECT_EQ(db.one("SELECT count(*) FROM kelvo.wdata WHERE NOT at_site AND (last_seen IS NULL OR NOT deleted)"), "0");

  // A backup, then a purge of the same period: the purged weighings stay at head office.
  const std::string from = "2000-01-01", to = "2100-12-31";
  fs::path backup = s.tmp / "backup.dbf";
  ProcessRun b = admin({"backup", s.dir.string(), "--from", from, "--to", to, "--file", backup.string()});
  ASSERT_EQ(b.code, 0) << b.all();
  ProcessRun purge = s.asAdmin({"purge", s.dir.string(), "--from", from, "--to", to, "--yes"});
  ASSERT_EQ(purge.code, 0) << purge.all();
  p = s.publish(db, "NORTH");
  ASSERT_EQ(p.code, 0) << p.all();
  expectEqualToSite(db, s, "NORTH");
  EXPECT_EQ(db.one("SELECT count(*) FROM kelvo.wdata"), all);
  EXPECT_GT(std::stoi(db.one("SELECT count(*) FROM kelvo.wdata WHERE NOT at_site AND stat = '2' AND last_seen IS NOT NULL")), 0);

  // The restore brings them back to the site: the same rows, at the site again.
  ProcessRun r = s.asAdmin({"restore", s.dir.string(), backup.string()});
  ASSERT_EQ(r.code, 0) << r.all();
  p = s.publish(db, "NORTH");
  ASSERT_EQ(p.code, 0) << p.all();
  expectEqualToSite(db, s, "NORTH");
  EXPECT_EQ(db.one("SELECT count(*) FROM kelvo.wdata"), all);
  EXPECT_EQ(db.one("SELECT count(*) FROM kelvo.wdata WHERE NOT at_site"), packedAway);
}

TEST_F(Publish, APublishKilledAtRandomMomentsEndsEqualAfterTheNextRun) {
  DemoSite s;
  std::mt19937 random(12345);
  for (int round = 0; round < 6; ++round) {
    // Change something each round so each killed run has work to lose.
    ProcessRun edit = s.weigh("first\nedit\nfield CSAY09 round " + std::to_string(round) + "\nsave\n");
    ASSERT_EQ(edit.code, 0) << edit.all();
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int in[2];
      if (::pipe(in) != 0) ::_exit(99);
      std::string line = s.password + "\n";
      if (::write(in[1], line.data(), line.size()) < 0) ::_exit(99);
      ::close(in[1]);
      ::dup2(in[0], 0);
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      std::string conn = db.conninfo();
      std::string dir = s.dir.string();
      ::execl(KELVO_ADMIN, KELVO_ADMIN, "publish", dir.c_str(), "--db", conn.c_str(), "--site", "NORTH", "--user",
              "ADMIN", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::usleep(std::uniform_int_distribution<int>(0, 300000)(random));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  ProcessRun p = s.publish(db, "NORTH");
  ASSERT_EQ(p.code, 0) << p.all();
  expectEqualToSite(db, s, "NORTH");
  EXPECT_EQ(db.one("SELECT count(*) FROM (SELECT site, ident FROM kelvo.wdata GROUP BY 1, 2 HAVING count(*) > 1) d"), "0");
}

// The state kept in the site's folder after each publish (one file for this database).
std::vector<fs::path> stateFiles(const DemoSite& s) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(s.dir))
    if (e.path().filename().string().rfind("publish-", 0) == 0) out.push_back(e.path());
  return out;
}

// Record `n` of WData as it is now, and written back as it was.
std::string recordOf(const fs::path& table, std::uint32_t n) {
  auto t = DbfFile::open(table);
  std::string rec(static_cast<std::size_t>(t->recordLength()), ' ');
  t->readRecord(n, rec.data());
  return rec;
}
void putRecord(const fs::path& table, std::uint32_t n, const std::string& rec) { DbfFile::open(table)->writeRecord(n, rec.data()); }
void appendRecord(const fs::path& table, const std::string& rec) {
  DbfFile::open(table)->appendRecord(rec.data(), Date::parseDtos(today()), true);
}

// Changes that move a record's identity (its key, or the count of records before it with
// the same key) cannot be sent record by record: head office must still end equal, with the
// row that lost its identity kept as gone and nothing doubled.
TEST_F(Publish, ChangesThatMoveIdentitiesEndEqual) {
  DemoSite s;
  ASSERT_EQ(s.publish(db, "NORTH").code, 0);
  const fs::path wdata = s.dir / "WData.DBF";
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* written;  // what the publish reports for wdata
  };
  const Case cases[] = {
      {"a ticket number changed", [&] { setField(wdata, 5, "TICKET1", "0000099999"); }, "1 written, 1 gone"},
      {"a record copied over another", [&] { putRecord(wdata, 7, recordOf(wdata, 6)); }, "1 written, 1 gone"},
      {"a copy of a record appended", [&] { appendRecord(wdata, recordOf(wdata, 1)); }, "1 written, 0 gone"},
      {"a new ticket appended",
       [&] {
         std::string rec = recordOf(wdata, 2);
         appendRecord(wdata, rec);
         setField(wdata, DbfFile::open(wdata)->recordCount(), "TICKET1", "0000088888");
       },
       "1 written, 0 gone"},
      {"a remark changed", [&] { setField(wdata, 9, "REMARK1", "only this"); }, "1 written, 0 gone"},
  };
  for (const Case& c : cases) {
    c.change();
    ProcessRun p = s.publish(db, "NORTH");
    ASSERT_EQ(p.code, 0) << c.what << "\n" << p.all();
    EXPECT_NE(p.out.find(c.written), std::string::npos) << c.what << "\n" << p.out;
    expectEqualToSite(db, s, "NORTH");
    EXPECT_EQ(db.one("SELECT count(*) FROM (SELECT site, ident FROM kelvo.wdata GROUP BY 1, 2 HAVING count(*) > 1) d"),
              "0")
        << c.what;
  }
  EXPECT_EQ(db.one("SELECT count(*) FROM kelvo.wdata WHERE NOT at_site"), "2");
  EXPECT_EQ(stateFiles(s).size(), 1u);
}

// The state in the site's folder is believed only when it is the one the database's last
// publish of the site left: an older one (a folder restored from a copy, a publish killed
// before it wrote its state), a damaged one or none at all make the tables go whole.
TEST_F(Publish, AStateThatIsNotTheLastOneIsNotBelieved) {
  DemoSite s;
  ASSERT_EQ(s.publish(db, "NORTH").code, 0);
  ASSERT_EQ(stateFiles(s).size(), 1u);
  const fs::path state = stateFiles(s)[0], wdata = s.dir / "WData.DBF";
  const std::string firstState = readFile(state), record3 = recordOf(wdata, 3);

  setField(wdata, 3, "REMARK1", "sent by the second publish");
  ASSERT_EQ(s.publish(db, "NORTH").code, 0);
  // The record back as the first publish saw it, and the first publish's state with it: a
  // publish believing that state would find nothing to send.
  putRecord(wdata, 3, record3);
  writeFile(state, firstState);
  ProcessRun p = s.publish(db, "NORTH");
  ASSERT_EQ(p.code, 0) << p.all();
  expectEqualToSite(db, s, "NORTH");

  const std::pair<const char*, std::string> damaged[] = {
      {"cut short", readFile(state).substr(0, readFile(state).size() / 2)},
      {"one byte changed", [&] {
         std::string b = readFile(state);
         b[b.size() / 2] ^= 1;
         return b;
       }()},
      {"empty", ""},
  };
  int round = 0;
  for (const auto& [what, bytes] : damaged) {
    setField(wdata, 4, "REMARK2", "round " + std::to_string(++round));
    writeFile(state, bytes);
    ProcessRun q = s.publish(db, "NORTH");
    ASSERT_EQ(q.code, 0) << what << "\n" << q.all();
    expectEqualToSite(db, s, "NORTH");
  }
  fs::remove(state);
  setField(wdata, 4, "REMARK2", "no state");
  ASSERT_EQ(s.publish(db, "NORTH").code, 0);
  expectEqualToSite(db, s, "NORTH");
  // Nothing changed and no state: the tables' digests at head office still spare the sending.
  fs::remove(state);
  ProcessRun again = s.publish(db, "NORTH");
  ASSERT_EQ(again.code, 0) << again.all();
  EXPECT_NE(again.out.find("wdata: unchanged since the last publish"), std::string::npos) << again.out;
  ASSERT_EQ(stateFiles(s).size(), 1u);

  // What a publish killed while writing its state left: removed once it is an hour old.
  const fs::path leftOld = state.string() + ".tmp999999_0", leftNew = state.string() + ".tmp999998_0";
  writeFile(leftOld, "half a state");
  writeFile(leftNew, "half a state");
  fs::last_write_time(leftOld, fs::file_time_type::clock::now() - std::chrono::hours(2));
  ASSERT_EQ(s.publish(db, "NORTH").code, 0);
  EXPECT_FALSE(fs::exists(leftOld));
  EXPECT_TRUE(fs::exists(leftNew)) << "maybe still being written";
  fs::remove(leftNew);

  // A state that cannot be written (a folder in its place): the publish is done all the
  // same and says so.
  fs::remove(state);
  fs::create_directory(state);
  setField(wdata, 4, "REMARK2", "state not kept");
  ProcessRun unkept = s.publish(db, "NORTH");
  ASSERT_EQ(unkept.code, 0) << unkept.all();
  EXPECT_NE(unkept.err.find(state.string() + " could not be written"), std::string::npos) << unkept.err;
  expectEqualToSite(db, s, "NORTH");
}

TEST_F(Publish, TwoSitesShareOneDatabase) {
  DemoSite north, south;
  ASSERT_EQ(north.publish(db, "NORTH").code, 0);
  ASSERT_EQ(south.publish(db, "SOUTH").code, 0);
  expectEqualToSite(db, north, "NORTH");
  expectEqualToSite(db, south, "SOUTH");
  EXPECT_EQ(db.one("SELECT count(DISTINCT site) FROM kelvo.weighing"), "2");
  // The per-day view adds up to the completed weighings of both sites.
  EXPECT_EQ(db.one("SELECT sum(trips) FROM kelvo.daily_total"),
            db.one("SELECT count(*) FROM kelvo.wdata WHERE stat = '2' AND NOT deleted"));

  // hq summary: one line per site, its trips and tonnage those of the site's completed weighings.
  ProcessRun bySite = admin({"hq", "summary", "--db", db.conninfo(), "--from", "2000-01-01", "--to", "2100-12-31"});
  ASSERT_EQ(bySite.code, 0) << bySite.all();
  std::string expected = "site,trips,net,qty,amount,amvat,gtotal\n";
  for (const auto& r : db.query("SELECT site, count(*), sum(net), sum(qty), sum(amount), sum(amvat), sum(gtotal)"
                                " FROM kelvo.wdata WHERE stat = '2' AND NOT deleted GROUP BY site ORDER BY site"))
    expected += r[0] + "," + r[1] + "," + r[2] + "," + r[3] + "," + r[4] + "," + r[5] + "," + r[6] + "\n";
  EXPECT_EQ(bySite.out, expected);
  EXPECT_NE(expected.find("\nNORTH,"), std::string::npos);
  EXPECT_NE(expected.find("\nSOUTH,"), std::string::npos);

  // By customer into a file, with the customer's name.
  fs::path out = north.tmp / "customers.csv";
  ProcessRun byCustomer = admin({"hq", "summary", "--db", db.conninfo(), "--from", "2000-01-01", "--to", "2100-12-31",
                                 "--by", "customer", "--csv", out.string()});
  ASSERT_EQ(byCustomer.code, 0) << byCustomer.all();
  std::string csvText = readFile(out);
  EXPECT_EQ(csvText.substr(0, csvText.find('\n')), "site,company,company_name,trips,net,qty,amount,amvat,gtotal");
  EXPECT_NE(csvText.find("NORTH,C001,"), std::string::npos) << csvText;

  // A period without weighings: nothing to report; a grouping it does not know: wrong usage.
  EXPECT_EQ(admin({"hq", "summary", "--db", db.conninfo(), "--from", "1990-01-01", "--to", "1990-12-31"}).code, 3);
  EXPECT_EQ(admin({"hq", "summary", "--db", db.conninfo(), "--from", "2000-01-01", "--to", "2100-12-31", "--by",
                   "site; DROP SCHEMA kelvo"}).code,
            2);
}

TEST_F(Publish, RefusalsChangeNothing) {
  DemoSite s;
  const std::string before = readFile(s.dir / "WData.DBF");
  // No server there: libpq's reason, exit 1.
  ProcessRun down = admin({"publish", s.dir.string(), "--db", "host=" + (s.tmp / "none").string() + " port=1 user=kelvo",
                           "--site", "NORTH", "--user", "ADMIN"},
                          s.password + "\n");
  EXPECT_EQ(down.code, 1);
  EXPECT_NE(down.err.find("No such file or directory"), std::string::npos) << down.err;
  EXPECT_EQ(readFile(s.dir / "WData.DBF"), before);

  // A user without right 7.
  ProcessRun oper = admin({"publish", s.dir.string(), "--db", db.conninfo(), "--site", "NORTH", "--user", "OPER1"},
                          s.operatorPassword + "\n");
  EXPECT_EQ(oper.code, 1) << oper.all();
  EXPECT_EQ(db.one("SELECT to_regclass('kelvo.wdata') IS NULL"), "t");

  // No site code anywhere.
  ProcessRun noSite = admin({"publish", s.dir.string(), "--db", db.conninfo(), "--user", "ADMIN"}, s.password + "\n");
  EXPECT_EQ(noSite.code, 2) << noSite.all();

  // Another publish of the same site holds its lock.
  ASSERT_EQ(s.publish(db, "NORTH").code, 0);
  db.query("SELECT pg_advisory_lock(hashtext('kelvo.publish'), hashtext('NORTH'))");
  ProcessRun held = s.publish(db, "NORTH");
  EXPECT_EQ(held.code, 1);
  EXPECT_NE(held.err.find("another publish of site NORTH is running"), std::string::npos) << held.err;
  // The same refusal in Thai under a Thai locale, the site's code in it.
  {
    ProcessOptions thai;
    thai.input = s.password + "\n";
    thai.env = {"LC_ALL=th_TH.UTF-8", "LANG=th_TH.UTF-8", "LANGUAGE="};
    ProcessRun heldThai = runProcess({KELVO_ADMIN, "publish", s.dir.string(), "--db", db.conninfo(), "--site", "NORTH",
                                      "--user", "ADMIN"},
                                     thai);
    EXPECT_EQ(heldThai.code, 1);
    EXPECT_NE(heldThai.err.find("kelvo-admin publish: การส่งข้อมูลของสาขา NORTH อีกชุดหนึ่งกำลังทำงานอยู่"),
              std::string::npos)
        << heldThai.err;
  }
  db.query("SELECT pg_advisory_unlock(hashtext('kelvo.publish'), hashtext('NORTH'))");

  // A schema newer than the program's.
  db.query("INSERT INTO kelvo.schema_version VALUES (99, now())");
  ProcessRun newer = s.publish(db, "NORTH");
  EXPECT_EQ(newer.code, 1);
  EXPECT_NE(newer.err.find("schema kelvo is version 99, newer than this program knows (1)"), std::string::npos)
      << newer.err;
  EXPECT_EQ(readFile(s.dir / "WData.DBF"), before);
}

TEST_F(Publish, TheSiteCodeMayComeFromKelvoIni) {
  DemoSite s;
  {
    std::ofstream ini(s.dir / "KELVO.INI", std::ios::app);
    ini << "\r\n[HeadOffice]\r\nSite=EAST\r\n";
  }
  ProcessRun p = admin({"publish", s.dir.string(), "--db", db.conninfo(), "--user", "ADMIN"}, s.password + "\n");
  ASSERT_EQ(p.code, 0) << p.all();
  EXPECT_EQ(db.one("SELECT string_agg(site, ',') FROM kelvo.site"), "EAST");
}

// Unattended: a job token in a file, --every, stopped by SIGTERM as systemd stops a service.
TEST_F(Publish, AServiceWithAJobTokenPublishesUntilStopped) {
  DemoSite s;
  ProcessRun made = s.asAdmin({"token", s.dir.string(), "PUB", "--rights", "7"});
  ASSERT_EQ(made.code, 0) << made.all();
  fs::path tokenFile = s.tmp / "publish.token";
  writeFile(tokenFile, made.out);
  // A token without right 7 is refused.
  ProcessRun weak = s.asAdmin({"token", s.dir.string(), "REP", "--rights", "2"});
  ASSERT_EQ(weak.code, 0) << weak.all();
  ProcessRun refused = admin({"publish", s.dir.string(), "--db", db.conninfo(), "--site", "NORTH", "--token"}, weak.out);
  EXPECT_EQ(refused.code, 1) << refused.all();

  ASSERT_EQ(s.publish(db, "NORTH").code, 0);  // by hand once, as when setting the service up
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    for (int fd : {0, 1, 2}) ::dup2(null, fd);
    std::string conn = db.conninfo(), dir = s.dir.string(), token = tokenFile.string();
    ::execl(KELVO_ADMIN, KELVO_ADMIN, "publish", dir.c_str(), "--db", conn.c_str(), "--site", "NORTH",
            "--token-file", token.c_str(), "--every", "1", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Two publishes, with a change at the site between them that the second one brings.
  auto publishes = [&] {
    return std::stoi(db.one("SELECT publishes FROM kelvo.site WHERE site = 'NORTH'"));
  };
  for (int i = 0; i < 300 && publishes() < 2; ++i) ::usleep(100000);
  ProcessRun edit = s.weigh("first\nnext\nedit\nfield CSAY10 while running\nsave\n");
  EXPECT_EQ(edit.code, 0) << edit.all();
  const int first = publishes();
  for (int i = 0; i < 300 && publishes() < first + 2; ++i) ::usleep(100000);
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GE(publishes(), first + 2);
  expectEqualToSite(db, s, "NORTH");
  EXPECT_EQ(db.one("SELECT count(*) FROM kelvo.wdata WHERE remark3 = 'while running'"), "1");
}

}  // namespace
}  // namespace kelvo::test
