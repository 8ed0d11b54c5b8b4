// The pictures' file work, run by hand: storing a snapshot (temporary name, sync, rename),
// finding a weighing's pictures (what the window does on every record it shows), and
// check's walk of a photos folder against the weighings.
//   camera_bench [DIR]   (DIR: where to make the photos folder; a temporary one by default)
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "camera/photo_copies.h"
#include "camera/photo_files.h"

namespace fs = std::filesystem;
using namespace kelvo;
using Clock = std::chrono::steady_clock;

static double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

int main(int argc, char** argv) {
  fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kelvo-camera-bench";
  fs::remove_all(dir);
  const fs::path root = dir / "photos";
  const std::string jpeg(200 * 1024, '\x5a');  // a 200 KB snapshot, the size of a 1080p JPEG
  const Date day = *Date::fromYmd(2026, 12, 17);
  auto key = [&](int n) {
    char t[16];
    std::snprintf(t, sizeof t, "%010d", n);
    return camera::WeighingKey{t, day.plusDays(n % 60), t, day.plusDays(n % 60)};
  };

  const int stored = 200;
  Clock::time_point t0 = Clock::now();
  for (int i = 1; i <= stored; ++i)
    if (!camera::writePhotoFile(camera::photoPath(root, key(i), camera::PhotoSide::In, 1), jpeg).empty()) return 1;
  std::printf("store a 200 KB picture (write, fsync, rename): %.2f ms each (%d)\n", msSince(t0) / stored, stored);

  const int lookups = 20000;
  t0 = Clock::now();
  std::size_t found = 0;
  for (int i = 0; i < lookups; ++i) found += camera::photosOfWeighing(root, key(1 + i % (2 * stored))).size();
  std::printf("a weighing's pictures found (8 names tried): %.1f us each (%zu found in %d)\n",
              msSince(t0) * 1000 / lookups, found, lookups);

  // check: 20,000 weighings against the folder (the pictures above, half of them stray).
  std::vector<camera::WeighingKey> weighings;
  for (int i = 1; i <= 20000; ++i) weighings.push_back(key(i % 2 ? i : i + 1000000));
  t0 = Clock::now();
  std::clock_t c0 = std::clock();
  std::size_t stray = camera::photosWithoutWeighing(root, weighings).size();
  std::printf("check: %zu weighings against %d pictures: %.1f ms, %.1f ms of processor (%zu of no weighing)\n",
              weighings.size(), stored, msSince(t0), (std::clock() - c0) * 1000.0 / CLOCKS_PER_SEC, stray);
  fs::remove_all(dir);
  return 0;
}
