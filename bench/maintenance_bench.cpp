// File maintenance on a large WData, each operation in a fresh process of this program so that
// its peak memory is its own:
// - copying the table file with a sync (the yardstick);
// - pack with both indexes rebuilt in the same exclusive use, written to new files and put in
//   place by rename (target: within 4 times the copy);
// - backup of the whole period and of one month (target: within 3 times the copy);
// - purge of a period, then restore of its backup, 250,000 weighings at full size (target:
//   the restore under 10 s);
// - peak memory of each (target: under 250 MB) and the longest wait between two progress
//   reports, including from the start to the first and from the last to the end (target:
//   at most half a second).
//
//   maintenance_bench [WEIGHINGS] [DIR]     (defaults: 1000000, a fresh directory under /tmp)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "core/runtime.h"
#include "maintenance/weighing_files.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"

using namespace kelvo;
namespace fs = std::filesystem;
using Timer = std::chrono::steady_clock;

namespace {

double since(Timer::time_point t) { return std::chrono::duration<double>(Timer::now() - t).count(); }

long peakKb() {
  struct rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// One weighing about every 97 seconds from 1 January 2023; one in ten still pending, one in
// twenty marked deleted.
constexpr long kSecondsApart = 97;
Date firstDay() { return *Date::fromYmd(2023, 1, 1); }

struct Station {
  Runtime rt{Platform{}};
  explicit Station(const fs::path& dir) {
    rt.paths().setBase(dir);
    installExpressions(rt);
    registerStorageFunctions(rt);
    std::string p = dir.string() + "/";
    rt.vars().setPublic("CDRV1", Value::text(p));
    rt.vars().setPublic("CDRV2", Value::text(p));
    rt.vars().setPublic("CDRV3", Value::text(p + "backup/"));
  }
  WorkArea& cur() { return workAreas(rt).current(); }
};

// Measures the longest wait between progress reports from the moment it is made.
struct ProgressWatch {
  Timer::time_point last = Timer::now();
  double longest = 0;
  long reports = 0;
  void tick() {
    auto now = Timer::now();
    longest = std::max(longest, std::chrono::duration<double>(now - last).count());
    last = now;
    ++reports;
  }
  maintenance::Progress callback() {
    return [this](std::uint64_t, std::uint64_t) {
      tick();
      return true;
    };
  }
};

// The result of one phase, as its process prints it: seconds, peak KiB, longest progress
// wait (negative: the phase reports no progress) and a count.
struct Phase {
  double seconds = 0;
  long kb = 0;
  double gap = -1;
  long count = 0;
};

int load(const fs::path& dir, long n) {
  Station s(dir);
  std::string prefix = dir.string() + "/";
  fs::create_directories(dir / "backup");
  createTable(s.rt, *findTable("WData"), prefix);
  if (!OPEN(s.rt, prefix, "WData", "STAT+TRUCK", true, "WData", "WData", "WDATA")) return 1;
  WorkArea& a = s.cur();
  a.buildIndex(dir / "WData2.NTX", findTable("WData")->indexes[1].key);
  a.attachIndex(dir / "WData2.NTX");
  std::mt19937 rng(42);
  const int stat = a.fieldIndex("STAT"), truck = a.fieldIndex("TRUCK"), company = a.fieldIndex("COMPANY"),
            ticket1 = a.fieldIndex("TICKET1"), dayin = a.fieldIndex("DAYIN"), tmin = a.fieldIndex("TMIN"),
            w1 = a.fieldIndex("W1"), ticket2 = a.fieldIndex("TICKET2"), dayout = a.fieldIndex("DAYOUT"),
            tmout = a.fieldIndex("TMOUT"), w2 = a.fieldIndex("W2");
  for (long i = 0; i < n; ++i) {
    a.append();
    long second = i * kSecondsApart;
    Date day = firstDay().plusDays(second / 86400);
    char t[16];
    std::snprintf(t, sizeof t, "%02ld:%02ld:%02ld", second / 3600 % 24, second / 60 % 60, second % 60);
    bool pending = rng() % 10 == 0;
    a.setField(stat, Value::text(pending ? "1" : "2"));
    a.setField(truck, Value::text("70-" + std::to_string(rng() % 100000)));
    a.setField(company, Value::text("C" + std::to_string(rng() % 500)));
    a.setField(ticket1, Value::text(ZERO(static_cast<double>(i + 1), 10)));
    a.setField(dayin, Value::date(day));
    a.setField(tmin, Value::text(t));
    a.setField(w1, Value::number(static_cast<double>(rng() % 40000 + 10000)));
    if (!pending) {
      a.setField(ticket2, Value::text(ZERO(static_cast<double>(i + 1), 10)));
      a.setField(dayout, Value::date(day));
      a.setField(tmout, Value::text(t));
      a.setField(w2, Value::number(static_cast<double>(rng() % 10000 + 5000)));
    }
    if (rng() % 20 == 0) a.setDeleted(true);
  }
  a.commit();  // one save: the journal spills every 32 MB held
  return 0;
}

Phase copyWithSync(const fs::path& from, const fs::path& to) {
  auto t = Timer::now();
  int in = ::open(from.c_str(), O_RDONLY), out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string buf(1 << 20, '\0');
  for (ssize_t n; (n = ::read(in, buf.data(), buf.size())) > 0;)
    if (::write(out, buf.data(), static_cast<std::size_t>(n)) != n) std::exit(1);
  ::fdatasync(out);
  ::close(in);
  ::close(out);
  Phase p;
  p.seconds = since(t);
  p.kb = peakKb();
  p.count = static_cast<long>(fs::file_size(to));
  return p;
}

Phase pack(const fs::path& dir) {
  Station s(dir);
  auto t = Timer::now();
  if (!NET_USE(s.rt, dir.string() + "/WData", true, 5, "WDATA")) std::exit(1);
  WorkArea& a = s.cur();
  for (const IndexDef& ix : findTable("WData")->indexes) a.attachIndex(dir / (ix.file + ".NTX"));
  std::uint32_t before = a.reccount();
  ProgressWatch watch;
  a.pack([&](std::uint64_t, std::uint64_t) { watch.tick(); });
  a.close();
  watch.tick();
  Phase p;
  p.seconds = since(t);
  p.kb = peakKb();
  p.gap = watch.longest;
  p.count = static_cast<long>(before);
  return p;
}

Phase backup(const fs::path& dir, maintenance::Period period, const fs::path& file) {
  Station s(dir);
  ProgressWatch watch;
  auto t = Timer::now();
  maintenance::BackupResult r = maintenance::backupWeighings(s.rt, period, file, watch.callback());
  watch.tick();
  if (r.outcome != maintenance::Outcome::Done) std::exit(1);
  return {since(t), peakKb(), watch.longest, static_cast<long>(r.copied)};
}

Phase purge(const fs::path& dir, maintenance::Period period) {
  Station s(dir);
  ProgressWatch watch;
  auto t = Timer::now();
  maintenance::PurgeResult r = maintenance::purgeWeighings(s.rt, period, watch.callback());
  watch.tick();
  if (r.outcome != maintenance::Outcome::Done) std::exit(1);
  return {since(t), peakKb(), watch.longest, static_cast<long>(r.removed)};
}

Phase restore(const fs::path& dir, const fs::path& file) {
  Station s(dir);
  ProgressWatch watch;
  auto t = Timer::now();
  maintenance::RestoreResult r = maintenance::restoreWeighings(s.rt, file, watch.callback());
  watch.tick();
  if (r.outcome != maintenance::Outcome::Done) std::exit(1);
  return {since(t), peakKb(), watch.longest, static_cast<long>(r.added)};
}

// Runs `work` in a child process and returns what it measured.
Phase inChild(const std::function<Phase()>& work) {
  int pipeFd[2];
  if (::pipe(pipeFd) != 0) std::exit(1);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFd[0]);
    Phase p = work();
    if (::write(pipeFd[1], &p, sizeof p) != static_cast<ssize_t>(sizeof p)) ::_exit(1);
    ::_exit(0);
  }
  ::close(pipeFd[1]);
  Phase p;
  ssize_t got = ::read(pipeFd[0], &p, sizeof p);
  ::close(pipeFd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (got != static_cast<ssize_t>(sizeof p) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "a phase failed (status %d)\n", status);
    std::exit(1);
  }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  long n = argc > 1 ? std::atol(argv[1]) : 1000000;
  fs::path dir = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / ("kelvo-mbench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::printf("weighings: %ld, directory: %s\n", n, dir.c_str());

  auto t = Timer::now();
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(load(dir, n));
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  std::printf("loaded in %.1f s (exclusive use, both indexes kept); WData.DBF %.1f MB\n\n", since(t),
              static_cast<double>(fs::file_size(dir / "WData.DBF")) / 1e6);

  std::printf("%-46s %9s %8s %9s %10s %9s\n", "operation", "seconds", "x copy", "peak MB", "progress", "records");
  double copy = 0;
  auto line = [&](const char* what, const Phase& p) {
    char gap[32] = "n/a";
    if (p.gap >= 0) std::snprintf(gap, sizeof gap, "%.3f s", p.gap);
    std::printf("%-46s %9.3f %8.2f %9.1f %10s %9ld\n", what, p.seconds, copy > 0 ? p.seconds / copy : 1.0,
                static_cast<double>(p.kb) / 1024.0, gap, p.count);
  };
  Phase c = inChild([&] { return copyWithSync(dir / "WData.DBF", dir / "copy.dbf"); });
  copy = c.seconds;
  fs::remove(dir / "copy.dbf");
  line("copy WData.DBF with a sync", c);

  line("pack, both indexes rebuilt", inChild([&] { return pack(dir); }));

  Date last = firstDay().plusDays(n * kSecondsApart / 86400 + 1);
  line("backup of the whole period", inChild([&] {
         return backup(dir, {firstDay(), last}, dir / "backup" / "all.dbf");
       }));
  Date monthEnd = firstDay().plusDays(30);
  line("backup of one month", inChild([&] {
         return backup(dir, {firstDay(), monthEnd}, dir / "backup" / "month.dbf");
       }));

  // A period holding about 250,000 completed weighings (a quarter of them when fewer).
  long wanted = std::min(250000L, n / 4);
  long days = static_cast<long>(static_cast<double>(wanted) / 0.9 * kSecondsApart / 86400.0);
  maintenance::Period period{firstDay(), firstDay().plusDays(days)};
  Phase saved = inChild([&] { return backup(dir, period, dir / "backup" / "period.dbf"); });
  line("backup of the period to purge and restore", saved);
  line("purge of that period", inChild([&] { return purge(dir, period); }));
  line("restore of its backup", inChild([&] { return restore(dir, dir / "backup" / "period.dbf"); }));

  std::error_code ec;
  if (argc <= 2) fs::remove_all(dir, ec);
  return 0;
}
