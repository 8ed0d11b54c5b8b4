// Frame-to-reading latency: from the moment the simulated indicator has written the last
// byte of a frame into a pseudo-terminal to the moment readWeight returns the reading, over
// 1,000 frames (median and worst), and the processor time a reading uses while it waits on
// a silent line (the 4-second no-signal wait).
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/runtime.h"
#include "devices/devices.h"
#include "devices/indicator.h"
#include "devices/pseudo_terminal.h"
#include "devices/termios_ports.h"
#include "tools/scale_sim/frame_layout.h"

using namespace std::chrono;

namespace {
double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
}  // namespace

int main() {
  kelvo::SystemClock clock;
  kelvo::Runtime rt{kelvo::Platform{&clock, nullptr, nullptr, nullptr}};
  kelvo::PseudoTerminal pty;
  kelvo::PortMap map;
  map.setDevice(1, pty.slavePath());
  kelvo::Devices& dev = rt.component<kelvo::Devices>();
  dev.setPortMap(map);
  kelvo::ReadingSlot slot;
  if (!kelvo::openReadingSlot(dev, kelvo::DeviceSettings{}, 1, slot)) {
    std::fprintf(stderr, "cannot open the pseudo-terminal\n");
    return 1;
  }
  kelvo::sim::FrameLayout layout;
  constexpr int kFrames = 1000;
  std::vector<double> latencyMs;
  latencyMs.reserve(kFrames);
  int wrong = 0;
  for (int i = 0; i < kFrames; ++i) {
    std::atomic<steady_clock::rep> written{0};
    long weight = 10000 + i;
    // The indicator writes while the reading already waits, as on a live line.
    std::thread indicator([&] {
      std::this_thread::sleep_for(microseconds(500 + (i % 7) * 100));
      // Stamped just before the write, so the figure is an upper bound that includes the
      // write itself (the reading can return before the writer gets to stamp afterwards).
      std::string frame = layout.frame(weight);
      written = steady_clock::now().time_since_epoch().count();
      pty.send(frame);
    });
    kelvo::Reading r = kelvo::readWeight(dev, slot, kelvo::SignRule{}, 0);
    auto done = steady_clock::now().time_since_epoch().count();
    indicator.join();
    if (r.weight != weight) ++wrong;
    latencyMs.push_back(static_cast<double>(done - written.load()) / 1e6);
  }
  std::sort(latencyMs.begin(), latencyMs.end());
  std::printf("frame to reading over %d frames: median %.3f ms, 99th %.3f ms, worst %.3f ms, wrong readings %d\n",
              kFrames, latencyMs[kFrames / 2], latencyMs[kFrames * 99 / 100], latencyMs.back(), wrong);

  double cpu0 = cpuSeconds();
  auto t0 = steady_clock::now();
  kelvo::Reading silent = kelvo::readWeight(dev, slot, kelvo::SignRule{}, 0);
  double wall = duration<double>(steady_clock::now() - t0).count();
  double cpu = cpuSeconds() - cpu0;
  std::printf("silent line: no signal %s after %.2f s, processor time %.4f s (%.3f%%)\n", silent.noSignal ? "yes" : "NO",
              wall, cpu, 100.0 * cpu / wall);
  return wrong == 0 && silent.noSignal ? 0 : 1;
}
