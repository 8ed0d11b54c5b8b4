// kelvo-admin scale DIR [--port N] [--device PATH] [--once]: reads the site's indicator with
// the site's settings (frame layout, sign mode, stability count, port mapping) and prints
// each reading with its capture state, or with --once waits for one stable weight and
// prints it. The technician's tool when commissioning a weighbridge; see docs/devices.md.
// The site's configuration is only read: the default write-back of start-up is left out.
#include <stdlib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "core/runtime.h"
#include "core/text.h"
#include "devices/devices.h"
#include "devices/weight_capture.h"
#include "shell/configuration.h"
#include "tools/admin/commands.h"
#include "tools/admin/site_config_copy.h"

namespace kelvo::admin {

extern const Command kScale;

namespace {

namespace fs = std::filesystem;

// The tool's own timer: it only notes whether the presenter wants the next reading.
struct LoopTimer final : CaptureTimer {
  void start(std::chrono::milliseconds d) override {
    running = true;
    interval = d;
  }
  void stop() override { running = false; }
  bool running = false;
  std::chrono::milliseconds interval{300};
};

const char* stateName(int state) {
  switch (state) {
    case capture_state::kWaitingZero: return "waiting-zero";
    case capture_state::kMoving: return "moving";
    case capture_state::kStable: return "stable";
    default: return "no-signal";
  }
}

int usage() {
  std::fprintf(stderr, "usage: kelvo-admin %s\n", kScale.usage);
  return 2;
}

int run(const Args& args) {
  std::optional<fs::path> site;
  std::optional<int> port;
  std::string device;
  bool once = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--once") {
      once = true;
    } else if (a == "--port" && i + 1 < args.size()) {
      const std::string& v = args[++i];
      if (v.size() != 1 || v[0] < '1' || v[0] > '4') {
        std::fprintf(stderr, "kelvo-admin scale: --port takes 1 to 4\n");
        return 2;
      }
      port = v[0] - '0';
    } else if (a == "--device" && i + 1 < args.size()) {
      device = args[++i];
    } else if (!a.empty() && a[0] != '-' && !site) {
      site = fs::path(a);
    } else {
      return usage();
    }
  }
  if (!site) return usage();
  std::error_code ec;
  if (!fs::is_directory(*site, ec)) {
    std::fprintf(stderr, "kelvo-admin scale: %s is not a directory\n", site->string().c_str());
    return 2;
  }

  SystemClock clock;
  Runtime rt{Platform{&clock, nullptr, nullptr, nullptr}};
  ReadOnlySiteConfiguration config(rt, *site, "scale");
  PortMap map = PortMap::fromSite([&](std::string_view key) { return siteSetting(rt, "Ports", key); });
  DeviceSettings settings = DeviceSettings::fromVariables(rt.vars());
  if (port) {
    settings.scaleAssignment = std::string(1, static_cast<char>('0' + *port)) + settings.scaleAssignment.substr(1);
  } else if (settings.scaleAssignment.empty() || settings.scaleAssignment[0] == '0') {
    settings.scaleAssignment = "1" + settings.scaleAssignment.substr(std::min<std::size_t>(1, settings.scaleAssignment.size()));
  }
  int shownPort = settings.scaleAssignment[0] == '+' ? 0 : settings.scaleAssignment[0] - '0';
  if (!device.empty()) map.setDevice(shownPort ? shownPort : settings.scaleAssignment[1] - '0', device);
  // The tool waits for the operator's word, never takes a weight by itself.
  settings.waitForOperator = true;

  Devices& dev = rt.component<Devices>();
  dev.setPortMap(map);
  std::string what = shownPort ? "COM" + std::to_string(shownPort) + " (" + map.device(shownPort) + ")"
                               : "COM" + settings.scaleAssignment.substr(1, 1) + "+COM" + settings.scaleAssignment.substr(2, 1);
  std::printf("reading %s with \"%s\"\n", what.c_str(), settings.port(shownPort ? shownPort : 1).text.c_str());
  std::fflush(stdout);

  for (;;) {
    LoopTimer timer;
    WeightCapture capture(dev, settings, timer);
    capture.DISPLAYW();
    if (!timer.running) {
      std::fprintf(stderr, "kelvo-admin scale: cannot open %s with its settings\n", what.c_str());
      return 1;
    }
    while (timer.running) {
      clock.pause(timer.interval);
      capture.RCOMM();
      std::printf("%s %s\n", capture.weightText().c_str(), stateName(capture.state()));
      std::fflush(stdout);
      if (once && capture.state() == capture_state::kStable) return 0;
      if (capture.state() == capture_state::kNoSignal) {
        if (once) {
          std::fprintf(stderr, "kelvo-admin scale: no signal from %s\n", what.c_str());
          return 1;
        }
        break;  // reopen and keep watching: the technician may be plugging the cable back in
      }
    }
  }
}

}  // namespace

const Command kScale{"scale", "scale DIR [--port N] [--device PATH] [--once]", run};

}  // namespace kelvo::admin
