// NTX index figures on a million 26-byte keys shaped like the weighing table's date-time-
// ticket key: bulk build (time and peak memory), random seeks, a full ordered scan, the
// position shown after a seek and after a skip, and single inserts each committed to disk.
//   ntx_bench [directory]   (default: the system's temporary directory)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "storage/ntx/ntx_file.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

long peakRssMb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss / 1024;
}

std::string digits(unsigned long v, int width) {
  std::string s = std::to_string(v);
  return std::string(width - std::min<int>(width, static_cast<int>(s.size())), '0') + s;
}

// yyyymmdd + hh:mm:ss + ticket: 8 + 8 + 10 bytes.
std::string weighingKey(unsigned long i) {
  unsigned long day = i / 2000, sec = (i % 2000) * 40;
  std::string date = "2026" + digits(1 + (day / 28) % 12, 2) + digits(1 + day % 28, 2);
  std::string time = digits(sec / 3600, 2) + ":" + digits((sec / 60) % 60, 2) + ":" + digits(sec % 60, 2);
  return date + time + digits(i + 1, 10);
}

}  // namespace

int main(int argc, char** argv) {
  using kelvo::NtxEntry;
  using kelvo::NtxFile;
  const std::size_t n = 1000000;
  std::filesystem::path dir = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
  auto file = dir / "ntx_bench.ntx";
  std::mt19937 rng(42);

  // Keys are made again from their number when needed, so that the peak memory is the
  // build's and the entries handed to it, as in the table engine.
  std::vector<NtxEntry> entries;
  entries.reserve(n);
  for (std::size_t i = 0; i < n; ++i) entries.push_back({weighingKey(i), static_cast<std::uint32_t>(i + 1)});
  std::shuffle(entries.begin(), entries.end(), rng);
  long rssBefore = peakRssMb();

  auto t0 = Clock::now();
  NtxFile::build(file, "dtos(wdata->dayin)+wdata->tmin+wdata->ticket1", 26, 0, false, std::move(entries));
  double buildMs = msSince(t0);
  long rssAfter = peakRssMb();
  std::printf("bulk build, %zu keys of 26 bytes: %.0f ms; file %.1f MB\n", n, buildMs,
              std::filesystem::file_size(file) / 1048576.0);
  std::printf("  peak RSS %ld MB (of which %ld MB before the build: the caller's entries)\n", rssAfter, rssBefore);

  auto ntx = NtxFile::open(file);
  auto other = NtxFile::open(file);

  // Random seeks on existing keys.
  std::uniform_int_distribution<std::size_t> pick(0, n - 1);
  const int seeks = 100000;
  std::size_t found = 0;
  t0 = Clock::now();
  for (int i = 0; i < seeks; ++i) {
    const std::string k = weighingKey(pick(rng));
    auto e = ntx->seekGE(k);
    found += e && e->key == k;
  }
  double seekMs = msSince(t0);
  std::printf("%d random seekGE: %.0f ms (%.2f us each, %zu found)\n", seeks, seekMs, seekMs * 1000 / seeks, found);

  // Full scan in key order.
  t0 = Clock::now();
  std::size_t scanned = 0;
  for (auto e = ntx->first(); e; e = ntx->next(*e)) ++scanned;
  std::printf("full ordered scan with next(): %.0f ms for %zu keys (%.2f us each)\n", msSince(t0), scanned,
              msSince(t0) * 1000 / scanned);

  // The "57/1203" display: position and count after moves.
  t0 = Clock::now();
  auto at = ntx->seekGE(weighingKey(n / 3));
  std::uint32_t pos = ntx->position(*at), total = ntx->count();
  std::printf("position after the first seek (counts the tree once): %.2f ms (%u/%u)\n", msSince(t0), pos, total);
  double seekPosMs = 0;
  for (int i = 0; i < 1000; ++i) {
    auto e = ntx->seekGE(weighingKey(pick(rng)));
    auto t1 = Clock::now();
    pos = ntx->position(*e);
    total = ntx->count();
    seekPosMs += msSince(t1);
  }
  std::printf("position+count after a seek: %.3f ms each (1000 seeks)\n", seekPosMs / 1000);
  double skipPosMs = 0;
  auto e = ntx->seekGE(weighingKey(n / 2));
  for (int i = 0; i < 1000; ++i) {
    e = ntx->next(*e);
    auto t1 = Clock::now();
    pos = ntx->position(*e);
    total = ntx->count();
    skipPosMs += msSince(t1);
  }
  std::printf("position+count after a skip: %.4f ms each (1000 skips)\n", skipPosMs / 1000);
  other->insert(weighingKey(n + 5), static_cast<std::uint32_t>(n + 6));
  t0 = Clock::now();
  pos = ntx->position(*e);
  total = ntx->count();
  std::printf("position+count after another workstation's insert (recount): %.2f ms\n", msSince(t0));
  t0 = Clock::now();
  e = ntx->next(*e);
  pos = ntx->position(*e);
  total = ntx->count();
  std::printf("position+count after a skip following that: %.4f ms\n", msSince(t0));
  ntx->insert(weighingKey(n + 7), static_cast<std::uint32_t>(n + 8));
  t0 = Clock::now();
  pos = ntx->position(*e);
  total = ntx->count();
  std::printf("position+count after our own insert: %.4f ms\n", msSince(t0));

  // Single inserts, each committed to disk as a weighing save does.
  t0 = Clock::now();
  for (int i = 0; i < 1000; ++i) {
    ntx->insert(weighingKey(n + 100 + pick(rng)), static_cast<std::uint32_t>(n + 100 + i));
    ntx->commit();
  }
  double insMs = msSince(t0);
  std::printf("1000 inserts with commit (fdatasync): %.0f ms (%.3f ms each)\n", insMs, insMs / 1000);
  std::printf("verify after all that: %s\n", ntx->verify().empty() ? "sound" : "FAULTS");
  std::filesystem::remove(file);
  return 0;
}
