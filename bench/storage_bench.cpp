// The table engine beside SQLite doing the same work on the same machine in the same run:
// bulk load of WData with both indexes kept, rebuilding both indexes, random seeks on the
// date-time-ticket key, a full scan in index order, single saves committed to disk, and
// the "57/1203" record position after a seek and after a skip.
//
//   storage_bench [RECORDS] [DIR]     (defaults: 1000000, a fresh directory under /tmp)
//   storage_bench --only scan|seeks|saves DIR   one measure alone, over what a run left in DIR
//
// The rebuild runs in a fresh process of this program, so its peak memory is its own.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "core/text.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_area_save.h"
#include "storage/work_areas.h"

using namespace kelvo;
namespace fs = std::filesystem;
using Timer = std::chrono::steady_clock;

namespace {

// Wall-clock seconds since `t`, as a double, so sub-second phases keep their fractions.
double since(Timer::time_point t) { return std::chrono::duration<double>(Timer::now() - t).count(); }

// One generated weighing, held apart from both engines so that the table engine and SQLite are
// given exactly the same values.
struct Row {
  std::string stat, truck, company, product, ticket1, tmin;
  Date dayin;
  int w1, w2;
};

// Draws from `rng` in a fixed order (stat, truck, company, product, w1, w2), so the same seed and
// the same `i` always yield the same row; the save measures rely on this to give both engines
// identical rows in a run.
Row makeRow(long i, std::mt19937& rng) {
  Row r;
  r.stat = (rng() % 10 == 0) ? "1" : "2";
  r.truck = "70-" + std::to_string(rng() % 100000);
  r.company = "C" + std::to_string(rng() % 500);
  r.product = "P" + std::to_string(rng() % 50);
  r.ticket1 = ZERO(static_cast<double>(i + 1), 10);
  // Time advances 97 seconds per row and wraps into days: i = 1000 gives second 97000, day offset
  // 97000 / 86400 = 1 (2023-01-02) and time 26 % 24 = 02, 1616 % 60 = 56, 40, that is "02:56:40".
  long second = i * 97;  // about one weighing every 97 seconds
  r.dayin = Date::fromYmd(2023, 1, 1)->plusDays(second / 86400);
  char t[16];
  std::snprintf(t, sizeof t, "%02ld:%02ld:%02ld", second / 3600 % 24, second / 60 % 60, second % 60);
  r.tmin = t;
  // w1 falls in 10000..49999 and w2 in 5000..14999.
  r.w1 = static_cast<int>(rng() % 40000 + 10000);
  r.w2 = static_cast<int>(rng() % 10000 + 5000);
  return r;
}

// The date-time-ticket key as seeks look it up; sqlSeeks cuts it at offsets 8 and 16 and takes 10
// characters for the ticket, so the widths of these three parts must not change.
std::string keyOf(const Row& r) { return r.dayin.dtos() + r.tmin + r.ticket1; }

// A runtime rooted at `dir` with expressions and storage functions installed; each phase builds
// its own, so the bulk load's station is gone before the rebuild process opens the same files.
struct Station {
  Runtime rt{Platform{}};
  Station(const fs::path& dir) {
    rt.paths().setBase(dir);
    installExpressions(rt);
    registerStorageFunctions(rt);
  }
  WorkArea& cur() { return workAreas(rt).current(); }
};

// OK, DONE and ROW all count as success; any other code prints SQLite's message and ends the whole
// process with status 1.
void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}
void exec(sqlite3* db, const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }

// Field numbers are positions in the WData layout; 17 is read back as w1 by every seek and scan,
// and fields not set here keep whatever append or ADD_REC left in them.
void putRow(WorkArea& a, const Row& r) {
  a.setField(0, Value::text(r.stat));
  a.setField(1, Value::text(r.truck));
  a.setField(3, Value::text(r.company));
  a.setField(4, Value::text(r.product));
  a.setField(14, Value::text(r.ticket1));
  a.setField(15, Value::date(r.dayin));
  a.setField(16, Value::text(r.tmin));
  a.setField(17, Value::number(r.w1));
  a.setField(21, Value::number(r.w2));
}

// Parameters are 1-based in kInsert's column order; SQLITE_TRANSIENT makes SQLite copy each text,
// which `d` needs because it is destroyed when this returns, before the statement is stepped.
void bindRow(sqlite3_stmt* s, const Row& r) {
  sqlite3_bind_text(s, 1, r.stat.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 2, r.truck.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 3, r.company.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 4, r.product.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 5, r.ticket1.c_str(), -1, SQLITE_TRANSIENT);
  std::string d = r.dayin.dtos();
  sqlite3_bind_text(s, 6, d.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 7, r.tmin.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(s, 8, r.w1);
  sqlite3_bind_int(s, 9, r.w2);
}

// One insert shared by the bulk load, the single saves and the weigh-ins, so all three write the
// same columns.
const char* kInsert =
    "INSERT INTO wdata(stat,truck,company,product,ticket1,dayin,tmin,w1,w2) VALUES(?,?,?,?,?,?,?,?,?)";

// ru_maxrss is the process's peak resident size, in kilobytes on Linux.
long peakKb() {
  struct rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The rebuild phase alone, in its own process: prints seconds and peak KiB.
int rebuildOnly(const fs::path& dir) {
  // Each index in WData's definition is rebuilt into `dir` under its file name plus .NTX and then
  // committed; the single output line "seconds KiB" is what main reads with fscanf, and a failed
  // open prints nothing, which makes main stop with 1.
  Station s(dir);
  std::string p = dir.string() + "/";
  auto t = Timer::now();
  if (!NET_USE(s.rt, p + "WData", true, 5, "WDATA")) return 1;
  for (const IndexDef& ix : findTable("WData")->indexes) s.cur().buildIndex(dir / (ix.file + ".NTX"), ix.key);
  s.cur().commit();
  std::printf("%f %ld\n", since(t), peakKb());
  return 0;
}

// One measure alone, five times, over a directory an earlier run left behind (given as DIR):
// for a profiler. `what` is "scan" (the read-ahead scan), "seeks" (100,000 random seeks) or
// "saves" (1,000 single saves, appended to the table).
int measureOnly(const std::string& what, const fs::path& dir) {
  Station s(dir);
  // Opened on STAT+TRUCK, then WData2.NTX is attached and order 2 chosen, so the moves and seeks
  // below follow the date-time-ticket key.
  if (!OPEN(s.rt, dir.string() + "/", "WData", "STAT+TRUCK", false, "WData", "WData", "WDATA")) return 1;
  WorkArea& a = s.cur();
  a.attachIndex(dir / "WData2.NTX");
  a.setOrder(2);
  std::vector<std::string> keys;
  if (what == "seeks") {
    std::mt19937 pick(7);
    Value v;
    // Keys are taken from the table itself, one every 1 to 16 records, until 100,000 or the end;
    // the shuffle then scatters them so the seeks do not walk the index in order.
    for (a.goTop(); !a.eof() && keys.size() < 100000; a.skip(1 + static_cast<long>(pick() % 16))) {
      a.readField(15, v);
      std::string key = v.asDate().dtos();
      a.readField(16, v);
      key += v.asText();
      a.readField(14, v);
      key += v.asText();
      keys.push_back(key);
    }
    std::shuffle(keys.begin(), keys.end(), pick);
  } else if (what == "saves") {
    std::mt19937 rng(3);
    // Numbering continues past the records already present, and every run appends 1,000 more, so
    // repeated invocations keep growing the table.
    long next = static_cast<long>(a.reccount()) + 1;
    for (int run = 0; run < 5; ++run) {
      auto t = Timer::now();
      for (int i = 0; i < 1000; ++i) {
        Row r = makeRow(next++, rng);
        if (!ADD_REC(s.rt, 0)) return 5;
        putRow(a, r);
        a.commit();
        // Each save releases its locks before the next, as a single save on its own would.
        workAreas(s.rt).unlockAll();
      }
      std::printf("%f\n", since(t));
    }
    return 0;
  } else if (what != "scan") {
    return 1;
  }
  // Every read w1 is added to `sink`, and the return value depends on it, so the reads have a use.
  long sink = 0;
  for (int run = 0; run < 5; ++run) {
    auto t = Timer::now();
    Value v;
    if (what == "scan") {
      // The read-ahead lives only for this run's scan and ends with the block.
      WorkArea::ReadAhead ahead(a);
      for (a.goTop(); !a.eof(); a.skip()) {
        a.readField(17, v);
        sink += static_cast<long>(v.num());
      }
    } else {
      for (const std::string& k : keys) {
        // A seek that misses ends the measure with 2; the keys came from the table, so every one
        // should be found.
        if (!a.seek(k, false)) return 2;
        a.readField(17, v);
        sink += static_cast<long>(v.num());
      }
    }
    std::printf("%f\n", since(t));
  }
  return sink == 42 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The --rebuild mode is the one main itself starts through popen for the rebuild measure.
  if (argc == 3 && std::string(argv[1]) == "--rebuild") return rebuildOnly(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "--only") return measureOnly(argv[2], argv[3]);
  long n = argc > 1 ? std::atol(argv[1]) : 1000000;
  // With no DIR argument a fresh directory named after the process id is used, and it is removed
  // at the end.
  fs::path dir = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / ("kelvo-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string prefix = dir.string() + "/";
  std::printf("records: %ld, directory: %s\n\n", n, dir.c_str());
  std::printf("%-44s %12s %12s %8s\n", "operation", "ours", "sqlite", "ratio");
  // The ratio is ours over SQLite's: above 1 means the table engine was slower.
  auto line = [](const char* what, double ours, double theirs, const char* unit) {
    std::printf("%-44s %10.3f%-2s %10.3f%-2s %8.2f\n", what, ours, unit, theirs, unit, ours / theirs);
  };

  // All rows are generated once, from seed 42, before any timer starts, so generation is not timed
  // and both engines load the same rows.
  std::vector<Row> rows;
  rows.reserve(static_cast<std::size_t>(n));
  std::mt19937 rng(42);
  for (long i = 0; i < n; ++i) rows.push_back(makeRow(i, rng));

  // ---- bulk load
  double oursLoad, sqlLoad;
  {
    // The table is created before the timer; the timing covers the open, the second index, every
    // append and the single commit at the end.
    Station s(dir);
    createTable(s.rt, *findTable("WData"), prefix);
    auto t = Timer::now();
    if (!OPEN(s.rt, prefix, "WData", "STAT+TRUCK", true, "WData", "WData", "WDATA")) return 1;
    s.cur().attachIndex(dir / "WData2.NTX");
    WorkArea& a = s.cur();
    for (const Row& r : rows) {
      a.append();
      putRow(a, r);
    }
    a.commit();
    oursLoad = since(t);
  }
  sqlite3* db = nullptr;
  check(sqlite3_open((dir / "bench.sqlite").c_str(), &db), db, "open");
  // WAL with synchronous=FULL for SQLite's load and the reads that follow it.
  exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
  exec(db,
       "CREATE TABLE wdata(stat TEXT, truck TEXT, company TEXT, product TEXT, ticket1 TEXT, dayin TEXT, tmin TEXT,"
       " w1 INTEGER, w2 INTEGER)");
  {
    auto t = Timer::now();
    // Both indexes exist before the inserts, so SQLite maintains them during the load as the table
    // engine does; all rows go in one transaction.
    exec(db, "CREATE INDEX wdata1 ON wdata(stat, truck); CREATE INDEX wdata2 ON wdata(dayin, tmin, ticket1);");
    exec(db, "BEGIN");
    sqlite3_stmt* ins;
    check(sqlite3_prepare_v2(db, kInsert, -1, &ins, nullptr), db, "prepare");
    for (const Row& r : rows) {
      bindRow(ins, r);
      check(sqlite3_step(ins), db, "insert");
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    exec(db, "COMMIT");
    sqlLoad = since(t);
  }
  line("bulk load, both indexes kept", oursLoad, sqlLoad, "s");

  // ---- rebuild both indexes
  double oursRebuild = 0;
  long rebuildKb = 0;
  {
    std::string cmd = "/proc/self/exe --rebuild " + dir.string();
    // Runs this same executable, resolved through /proc/self/exe and quoted, with --rebuild, and
    // takes its seconds and peak KiB from its output; any failure stops main with 1.
    FILE* p = popen(("'" + fs::read_symlink("/proc/self/exe").string() + "' --rebuild '" + dir.string() + "'").c_str(), "r");
    if (!p || std::fscanf(p, "%lf %ld", &oursRebuild, &rebuildKb) != 2) return 1;
    pclose(p);
  }
  double sqlRebuild;
  {
    auto t = Timer::now();
    // SQLite's rebuild drops and recreates both indexes in this process, so its peak memory is not
    // reported separately.
    exec(db, "DROP INDEX wdata1; DROP INDEX wdata2;");
    exec(db, "CREATE INDEX wdata1 ON wdata(stat, truck); CREATE INDEX wdata2 ON wdata(dayin, tmin, ticket1);");
    sqlRebuild = since(t);
  }
  line("rebuild both indexes", oursRebuild, sqlRebuild, "s");

  // This station and its open areas serve every remaining measure until the end of main.
  Station s(dir);
  if (!OPEN(s.rt, prefix, "WData", "STAT+TRUCK", false, "WData", "WData", "WDATA")) return 1;
  WorkArea& a = s.cur();
  a.attachIndex(dir / "WData2.NTX");
  a.setOrder(2);
  WorkAreas& w = workAreas(s.rt);
  // The area numbers of weighings and audit are remembered so the weigh-ins can switch between
  // them; select(0) before the audit open keeps it from reusing the weighings' area.
  const int weighings = w.currentArea();
  createTable(s.rt, *findTable("consec"), prefix, "1");
  createTable(s.rt, *findTable("Audit"), prefix);
  w.select(0);
  if (!OPEN(s.rt, prefix, "Audit", "DTOS(DATE)+TIME", false, "Audit", "Audit", "AUDIT")) return 6;
  const int audit = w.currentArea();
  w.select(weighings);
  exec(db,
       "CREATE TABLE consec(code TEXT); INSERT INTO consec VALUES('1');"
       "CREATE TABLE audit(date TEXT, time TEXT, ticket TEXT, descrip TEXT);"
       "CREATE INDEX audit1 ON audit(date, time);");

  // 100,000 keys drawn with replacement from the generated rows with seed 7, so each exists in
  // both stores.
  const int kSeeks = 100000;
  std::vector<std::string> keys;
  std::mt19937 pick(7);
  for (int i = 0; i < kSeeks; ++i) keys.push_back(keyOf(rows[pick() % rows.size()]));
  long sink = 0;
  long added = 0;  // rows made for the saves so far, so that every run saves new ones
  long ours = n;   // our table's records

  auto oursSeeks = [&] {
    auto t = Timer::now();
    for (const std::string& k : keys) {
      if (!a.seek(k, false)) std::exit(2);
      Value v;
      a.readField(17, v);
      sink += static_cast<long>(v.num());
    }
    return since(t);
  };
  // Prepare and finalize stay outside the timing; SQLITE_STATIC is enough because the bound
  // substrings point into `keys`, which outlives every step.
  auto sqlSeeks = [&] {
    sqlite3_stmt* q;
    check(sqlite3_prepare_v2(db, "SELECT w1 FROM wdata WHERE dayin=? AND tmin=? AND ticket1=?", -1, &q, nullptr), db,
          "prepare");
    auto t = Timer::now();
    for (const std::string& k : keys) {
      sqlite3_bind_text(q, 1, k.c_str(), 8, SQLITE_STATIC);
      sqlite3_bind_text(q, 2, k.c_str() + 8, 8, SQLITE_STATIC);
      sqlite3_bind_text(q, 3, k.c_str() + 16, 10, SQLITE_STATIC);
      if (sqlite3_step(q) != SQLITE_ROW) std::exit(3);
      sink += sqlite3_column_int(q, 0);
      sqlite3_reset(q);
    }
    double seconds = since(t);
    sqlite3_finalize(q);
    return seconds;
  };
  // In index order: as reports, backups and transfers read (in batches), and move by move
  // as a window does.
  auto oursScan = [&](bool batches) {
    // With `batches` a read-ahead spans the whole scan; without it every move goes on its own.
    std::optional<WorkArea::ReadAhead> ahead;
    if (batches) ahead.emplace(a);
    auto t = Timer::now();
    Value v;
    long count = 0;
    for (a.goTop(); !a.eof(); a.skip()) {
      a.readField(17, v);
      sink += static_cast<long>(v.num());
      ++count;
    }
    // The scan must visit exactly `ours` records, the loaded rows plus every append made since;
    // any other count ends the process with 4.
    if (count != ours) std::exit(4);
    return since(t);
  };
  auto sqlScan = [&] {
    sqlite3_stmt* q;
    // Ordered by the same three columns as wdata2, to match the table engine's index order.
    check(sqlite3_prepare_v2(db, "SELECT w1 FROM wdata ORDER BY dayin, tmin, ticket1", -1, &q, nullptr), db, "prepare");
    auto t = Timer::now();
    while (sqlite3_step(q) == SQLITE_ROW) sink += sqlite3_column_int(q, 0);
    double seconds = since(t);
    sqlite3_finalize(q);
    return seconds;
  };
  // Single saves committed to disk: ours through the rollback journal, SQLite through its
  // own crash-safe rollback journal (the design ours follows).
  const int kSaves = 1000;
  // Seed 9 and the numbers n + added + i match sqlSaves, so within a run both engines save the
  // same rows; `added` moves on only after both have run.
  auto oursSaves = [&] {
    std::mt19937 r2(9);
    auto t = Timer::now();
    for (int i = 0; i < kSaves; ++i) {
      Row r = makeRow(n + added + i, r2);
      if (!ADD_REC(s.rt, 0)) std::exit(5);
      putRow(a, r);
      a.commit();
      workAreas(s.rt).unlockAll();
    }
    return since(t);
  };
  // The journal mode is set before the timer; each insert then runs as its own autocommit
  // transaction, so each one is committed to disk.
  auto sqlSaves = [&](const char* mode) {
    exec(db, mode);
    sqlite3_stmt* ins;
    check(sqlite3_prepare_v2(db, kInsert, -1, &ins, nullptr), db, "prepare");
    std::mt19937 r2(9);
    auto t = Timer::now();
    for (int i = 0; i < kSaves; ++i) {
      Row r = makeRow(n + added + i, r2);
      bindRow(ins, r);
      check(sqlite3_step(ins), db, "insert");
      sqlite3_reset(ins);
    }
    double seconds = since(t);
    sqlite3_finalize(ins);
    return seconds;
  };
  // A weigh-in's save: the ticket counter (exclusive, opened and closed), the weighing and
  // an audit entry, committed as one (SaveTogether); SQLite doing the same three writes in
  // one transaction.
  const int kWeighIns = 200;
  std::mt19937 r3(11);
  // The counter table is opened, read, incremented and closed on every call, so each weigh-in pays
  // for that open; an empty or non-numeric CODE reads as 0 through atol.
  auto weighIn = [&](long i) {
    w.select(0);
    if (!NET_USE(s.rt, prefix + "consec", true, 10, "CONSEC")) std::exit(7);
    WorkArea& c = w.current();
    c.goTo(1);
    long number = std::atol(std::string(trimBlanks(c.field("CODE").asText())).c_str());
    c.setField("CODE", Value::text(std::to_string(number + 1)));
    c.commit();
    c.close();
    w.select(weighings);
    Row r = makeRow(n + i, r3);
    if (!ADD_REC(s.rt, 0)) std::exit(5);
    putRow(a, r);
    a.commit();
    a.unlockAll();
    w.select(audit);
    if (!ADD_REC(s.rt, 0)) std::exit(5);
    // The audit entry records the counter value as read, before the increment.
    w.current().setField("TICKET", Value::text(std::string(ZERO(number, 10))));
    w.current().setField("DESCRIP", Value::text("weigh-in"));
    w.current().commit();
    w.current().unlockAll();
    w.select(weighings);
  };
  // With `together` each weigh-in's three writes are committed as one by SaveTogether; without it
  // each table commits on its own, the figure printed as "saved apart".
  auto oursWeighIns = [&](bool together) {
    auto t = Timer::now();
    for (long i = 0; i < kWeighIns; ++i) {
      if (together) {
        SaveTogether save(s.rt);
        weighIn(added + i);
        save.commit();
      } else {
        weighIn(added + i);
      }
    }
    return since(t);
  };
  auto sqlWeighIns = [&] {
    exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;");
    sqlite3_stmt *counter, *ins, *log;
    check(sqlite3_prepare_v2(db, "UPDATE consec SET code = code + 1 RETURNING code", -1, &counter, nullptr), db,
          "prepare");
    check(sqlite3_prepare_v2(db, kInsert, -1, &ins, nullptr), db, "prepare");
    check(sqlite3_prepare_v2(db, "INSERT INTO audit VALUES(date('now'), time('now'), ?, 'weigh-in')", -1, &log,
                             nullptr),
          db, "prepare");
    std::mt19937 r4(11);
    auto t = Timer::now();
    for (long i = 0; i < kWeighIns; ++i) {
      // BEGIN IMMEDIATE takes the write lock at the start, so the counter update, the insert and
      // the audit row commit together.
      exec(db, "BEGIN IMMEDIATE");
      check(sqlite3_step(counter), db, "counter");
      // The text is copied before the reset, because SQLite's column pointer is no longer valid
      // after sqlite3_reset.
      std::string number = reinterpret_cast<const char*>(sqlite3_column_text(counter, 0));
      sqlite3_reset(counter);
      bindRow(ins, makeRow(n + added + i, r4));
      check(sqlite3_step(ins), db, "insert");
      sqlite3_reset(ins);
      sqlite3_bind_text(log, 1, number.c_str(), -1, SQLITE_TRANSIENT);
      check(sqlite3_step(log), db, "audit");
      sqlite3_reset(log);
      exec(db, "COMMIT");
    }
    double seconds = since(t);
    sqlite3_finalize(counter);
    sqlite3_finalize(ins);
    sqlite3_finalize(log);
    return seconds;
  };

  // Five runs, each measure of ours next to SQLite's, so that a machine that slows down
  // for a while slows both down: the worst ratio of the five is the figure that counts.
  struct Measure {
    const char* name;
    std::vector<double> ours, theirs;
  };
  Measure seeks{"100,000 random seeks (date-time-ticket)", {}, {}};
  Measure scan{"full scan in index order, read ahead", {}, {}};
  Measure saves{"1,000 single saves (append, 2 keys, commit)", {}, {}};
  Measure weighIns{"200 weigh-ins (counter+weighing+audit as one)", {}, {}};
  std::vector<double> apart, walSaves;
  const int kRuns = 5;
  // `added` grows by 1000, 200, 200 and 1000 within a run: with n = 1,000,000 the first run's
  // saves use n to n+999, its weigh-ins n+1000, its apart weigh-ins n+1200 and the WAL saves
  // n+1400, and the next run starts at n+2400.
  for (int run = 0; run < kRuns; ++run) {
    seeks.ours.push_back(oursSeeks());
    seeks.theirs.push_back(sqlSeeks());
    scan.ours.push_back(oursScan(true));
    scan.theirs.push_back(sqlScan());
    saves.ours.push_back(oursSaves());
    saves.theirs.push_back(sqlSaves("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"));
    added += kSaves;
    weighIns.ours.push_back(oursWeighIns(true));
    weighIns.theirs.push_back(sqlWeighIns());
    added += kWeighIns;
    apart.push_back(oursWeighIns(false));
    added += kWeighIns;
    // The table engine gains 1,000 saves and two sets of 200 weigh-ins each run; the WAL saves
    // touch only SQLite.
    ours += kSaves + 2 * kWeighIns;
    walSaves.push_back(sqlSaves("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"));
    added += kSaves;
    std::printf("  run %d of %d done\n", run + 1, kRuns);
    std::fflush(stdout);
  }
  // Takes a copy, sorts it and returns the middle element: with five runs, the third smallest.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("\n%-46s %10s %10s %8s %8s\n", "five runs: median seconds, ratio", "ours", "sqlite", "median", "worst");
  for (const Measure* m : {&seeks, &scan, &saves, &weighIns}) {
    std::vector<double> ratios;
    // Each ratio pairs the two engines' times from the same pass of the loop.
    for (int i = 0; i < kRuns; ++i) ratios.push_back(m->ours[i] / m->theirs[i]);
    std::printf("%-46s %10.3f %10.3f %8.2f %8.2f   (", m->name, median(m->ours), median(m->theirs), median(ratios),
                *std::max_element(ratios.begin(), ratios.end()));
    for (double r : ratios) std::printf(" %.2f", r);
    std::printf(" )\n");
  }
  std::printf("%-46s %10.3f\n", "200 weigh-ins, each table saved apart", median(apart));
  // Move by move takes the index lock and reads the header at every step, as a window must
  // to show what another workstation saved a moment ago: once is enough to see what it costs.
  std::printf("%-46s %10.3f\n", "full scan in index order, move by move (once)", oursScan(false));
  std::printf("%-46s %10.3f  (SQLite in WAL mode, for comparison)\n", "1,000 single saves, SQLite WAL", median(walSaves));

  // ---- record position, as the weighing window shows it after every move
  {
    // Seek results are not checked here; the keys all exist, and position and key count are summed
    // so their work is used.
    auto t = Timer::now();
    std::uint64_t total = 0;
    for (int i = 0; i < 1000; ++i) {
      a.seek(keys[static_cast<std::size_t>(i)], false);
      total += a.position() + a.keyCount();
    }
    // Seconds over 1000 operations, times 1000, gives milliseconds per operation: 0.5 s in all is
    // 0.5 ms each.
    double afterSeek = since(t) / 1000 * 1000;
    t = Timer::now();
    for (int i = 0; i < 1000; ++i) {
      a.skip(1);
      total += a.position() + a.keyCount();
    }
    double afterSkip = since(t) / 1000 * 1000;
    std::printf("\n%-44s %10.4fms  (target under 10 ms)\n", "position display after a seek (seek+pos+count)", afterSeek);
    std::printf("%-44s %10.4fms  (target under 1 ms)\n", "position display after a skip (skip+pos+count)", afterSkip);
    sink += static_cast<long>(total);
  }
  std::printf("\npeak memory of our index rebuild: %.1f MB (target under 200 MB)\n", rebuildKb / 1024.0);
  std::printf("sqlite: synchronous=FULL; WAL for the load, and for the seeks and scans after the first run's saves;\n"
              "        rollback journal (DELETE) for the saves and weigh-ins\n"
              "ours: exclusive open for the bulk load, shared for saves, each save through the rollback journal\n");
  sqlite3_close(db);
  // argc of 2 or less means no DIR was given, so only the temporary directory is removed; a given
  // DIR is kept for --only runs.
  if (argc <= 2) fs::remove_all(dir);
  return sink == 42 ? 1 : 0;
}
