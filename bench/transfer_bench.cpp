// The site transfer over kelvo-line-sim, as a head office runs it: two sites made with
// `kelvo-admin init`, N weighings in the sending site, `kelvo-admin transfer serve` on one
// end of the simulated cable and `kelvo-admin transfer pull` of the weighings on the other.
//
//   transfer_bench [--records N] [--baud B]     (N = 20000; B = 0: the line unpaced)
//
// Prints the time of the call, the time of its records (the call less the protocol's fixed
// 9 seconds: 5 before the request, 4 of the hang-up), per record, the wire's limit at B baud
// (bytes sent in both directions x 10 / B) and their ratio, and the processor time of the
// two programs beside the call's time (how much of it they spent waiting in poll).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/runtime.h"
#include "exchange/transfer_record.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

constexpr double kFixedDelaySeconds = 9;

struct Child {
  pid_t pid = 0;
  double cpu = 0;  // user + system seconds, once waited for
  int status = 0;
};

// Starts `args`, its standard input from `stdinFile` when given, its output to `log`.
Child spawn(std::vector<std::string> args, const std::string& stdinFile, const std::string& log) {
  std::vector<char*> argv;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!stdinFile.empty()) posix_spawn_file_actions_addopen(&actions, 0, stdinFile.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  Child c;
  if (::posix_spawn(&c.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start " + args[0]);
  posix_spawn_file_actions_destroy(&actions);
  return c;
}

void wait(Child& c) {
  rusage u{};
  ::wait4(c.pid, &c.status, 0, &u);
  c.cpu = u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void run(std::vector<std::string> args, const std::string& stdinFile, const std::string& log) {
  Child c = spawn(std::move(args), stdinFile, log);
  wait(c);
  if (!WIFEXITED(c.status) || WEXITSTATUS(c.status) != 0) throw std::runtime_error("failed; see " + log);
}

std::string ticket(long n) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%010ld", n);
  return buf;
}

// N completed weighings, all weighed in on 2026-12-16, a second apart.
void fill(const fs::path& site, long records) {
  kelvo::SystemClock clock;
  kelvo::Runtime rt{kelvo::Platform{&clock, nullptr, nullptr, nullptr}};
  kelvo::installExpressions(rt);
  kelvo::registerStorageFunctions(rt);
  const kelvo::TableDef& def = *kelvo::findTable("WData");
  std::string prefix = site.string() + "/";
  if (!kelvo::OPEN(rt, prefix, def.file, def.indexes.front().key, true, def.file, def.indexes.front().file))
    throw std::runtime_error("cannot open WData");
  kelvo::WorkArea& w = kelvo::workAreas(rt).current();
  for (std::size_t i = 1; i < def.indexes.size(); ++i) w.attachIndex(rt.paths().resolve(prefix + def.indexes[i].file + ".NTX"));
  kelvo::Date day = *kelvo::Date::fromYmd(2026, 12, 16);
  for (long i = 0; i < records; ++i) {
    if (!kelvo::ADD_REC(rt, 0)) throw std::runtime_error("cannot append");
    char tin[16];
    std::snprintf(tin, sizeof tin, "%02ld:%02ld:%02ld", i / 3600 % 24, i / 60 % 60, i % 60);
    auto text = [](std::string s) { return kelvo::Value::text(std::move(s)); };
    w.setField("STAT", text("2"));
    w.setField("TRUCK", text("70-" + std::to_string(1000 + i % 9000)));
    w.setField("CARTYPE", text("S"));
    w.setField("COMPANY", text("C00" + std::to_string(1 + i % 6)));
    w.setField("PRODUCT", text("P0" + std::to_string(1 + i % 5)));
    w.setField("PRICE", kelvo::Value::number(350));
    w.setField("RATE", kelvo::Value::number(1000));
    w.setField("VAT_R", kelvo::Value::number(7));
    w.setField("TICKET1", text(ticket(i + 1)));
    w.setField("DAYIN", kelvo::Value::date(day));
    w.setField("TMIN", text(tin));
    w.setField("W1", kelvo::Value::number(12000 + i % 1000));
    w.setField("TICKET2", text(ticket(i + 1)));
    w.setField("DAYOUT", kelvo::Value::date(day));
    w.setField("TMOUT", text(tin));
    w.setField("W2", kelvo::Value::number(30000 + i % 5000));
    w.setField("STAFF", text("ADMIN"));
    if ((i + 1) % 1000 == 0) w.commit();
  }
  w.commit();
  kelvo::workAreas(rt).closeAll();
}

}  // namespace

int main(int argc, char** argv) {
  long records = 20000;
  long baud = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--records") records = std::atol(argv[i + 1]);
    else if (a == "--baud") baud = std::atol(argv[i + 1]);
    else {
      std::fprintf(stderr, "usage: transfer_bench [--records N] [--baud B]\n");
      return 2;
    }
  }
  char pattern[] = "/tmp/kelvo-transfer-bench-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  fs::path dir = pattern;
  std::string log = (dir / "log.txt").string();
  try {
    std::string password = (dir / "password").string();
    std::FILE* f = std::fopen(password.c_str(), "w");
    std::fputs("bench1\n", f);
    std::fclose(f);
    run({KELVO_ADMIN, "init", (dir / "site").string(), "--admin", "ADMIN"}, password, log);
    run({KELVO_ADMIN, "init", (dir / "head").string(), "--admin", "ADMIN"}, password, log);
    auto t0 = steady_clock::now();
    fill(dir / "site", records);
    std::printf("filled %ld weighings in %.1f s\n", records, duration<double>(steady_clock::now() - t0).count());

    std::vector<std::string> simArgs = {KELVO_LINE_SIM, "--a", (dir / "a").string(), "--b", (dir / "b").string(), "--quiet"};
    if (baud > 0) {
      simArgs.push_back("--baud");
      simArgs.push_back(std::to_string(baud));
    }
    Child sim = spawn(simArgs, "", log);
    for (int i = 0; i < 500 && !(fs::exists(dir / "a") && fs::exists(dir / "b")); ++i)
      std::this_thread::sleep_for(milliseconds(10));
    Child serve = spawn({KELVO_ADMIN, "transfer", "serve", (dir / "site").string(), "--device", (dir / "a").string(),
                         "--calls", "1"},
                        "", log);
    // The server's line must be open before the client rings: it says so on its log.
    for (int i = 0; i < 3000; ++i) {
      std::FILE* l = std::fopen(log.c_str(), "r");
      std::string text;
      if (l) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, l)) > 0;) text.append(buf, n);
        std::fclose(l);
      }
      if (text.find("waiting for calls") != std::string::npos) break;
      std::this_thread::sleep_for(milliseconds(10));
    }
    auto start = steady_clock::now();
    Child pull = spawn({KELVO_ADMIN, "transfer", "pull", (dir / "head").string(), "--user", "ADMIN", "--from",
                        "2026-12-16", "--to", "2026-12-16", "--select", "1", "--device", (dir / "b").string()},
                       password, log);
    wait(pull);
    double call = duration<double>(steady_clock::now() - start).count();
    wait(serve);
    ::kill(sim.pid, SIGTERM);
    wait(sim);
    if (!WIFEXITED(pull.status) || WEXITSTATUS(pull.status) != 0) throw std::runtime_error("the pull failed; see " + log);

    // What the server says it sent, and the client's closing line.
    if (std::FILE* l = std::fopen(log.c_str(), "r")) {
      char line[1024];
      while (std::fgets(line, sizeof line, l))
        if (std::strstr(line, "record(s) sent") || std::strstr(line, "<< COMPLETED >>")) std::fputs(line, stdout);
      std::fclose(l);
    }
    double recordsTime = call - kFixedDelaySeconds;
    long recordLength = kelvo::exchange::lineLength(1);
    // Both directions: the records and their OKs, the request, the handshake, the closing line.
    double bytes = static_cast<double>(records) * (recordLength + 4) + 43 + 6 + 9 + 4 + 17;
    std::printf("records %ld, baud %ld\n", records, baud);
    std::printf("call %.1f s, records %.1f s, %.2f ms a record\n", call, recordsTime, recordsTime * 1000 / records);
    if (baud > 0) {
      double limit = bytes * 10 / static_cast<double>(baud);
      std::printf("wire limit %.1f s (%.0f bytes at %ld baud), reached %.3f of it\n", limit, bytes, baud,
                  limit / recordsTime);
    }
    std::printf("processor: serve %.1f s, pull %.1f s, line-sim %.1f s (%.0f%% of the call's time together)\n",
                serve.cpu, pull.cpu, sim.cpu, 100 * (serve.cpu + pull.cpu + sim.cpu) / call);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "transfer_bench: %s (directory %s kept)\n", e.what(), dir.c_str());
    return 1;
  }
  fs::remove_all(dir);
  return 0;
}
