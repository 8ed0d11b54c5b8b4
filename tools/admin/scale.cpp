// kelvo-admin scale DIR [--port N] [--device PATH] [--division KG] [--once [--timeout S]]: reads the site's indicator with
// the site's settings (frame layout, sign mode, stability count, port mapping) and prints
// each reading with its capture state, or with --once waits for one stable weight and
// prints it. The technician's tool when commissioning a weighbridge; see docs/devices.md.
// A wrong frame layout can read a believable weight marked stable, so every reading is
// checked as well: a warning on standard error (once per kind) when the weight field holds
// characters other than digits, a sign and blanks, or when the weight is not a whole
// multiple of the indicator's division (--division, 10 kg unless given).
// The site's configuration is only read: the default write-back of start-up is left out.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "core/runtime.h"
#include "core/text.h"
#include "devices/devices.h"
#include "devices/device_settings.h"
#include "devices/line_config.h"
#include "devices/weight_capture.h"
#include "shell/configuration.h"
#include "tools/admin/commands.h"
#include "tools/admin/options.h"
#include "tools/admin/device_check.h"
#include "tools/admin/site_config_copy.h"
#include "tools/admin/site_dirs.h"
#include "tools/admin/translation.h"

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

const char* stateName(CaptureState state) {
  switch (state) {
    case CaptureState::WaitingZero: return "waiting-zero";
    case CaptureState::Moving: return "moving";
    case CaptureState::Stable: return "stable";
    case CaptureState::NoSignal: break;
  }
  return "no-signal";
}

// What is wrong with a port's setting ("09600,E,7,1,002,005,005"), or nothing.
std::optional<std::string> settingProblem(const PortSetting& s, int port) {
  if (s.text.size() < PortSetting::kDefault.size())
    return textf(tr("is %zu characters long; a port setting has %zu (baud,parity,data,stop,start,header,width as in %s)"),
                 s.text.size(), PortSetting::kDefault.size(), std::string(PortSetting::kDefault).c_str());
  LineConfigResult line = parseLineConfig(s.lineConfigText(port));
  if (!line.config) return textf(tr("has a line part that is not one: %s"), line.error.c_str());
  if (s.weightWidth() <= 0) return std::string(tr("gives a weight of no digits (characters 21-23)"));
  if (s.headerLength() <= 0) return std::string(tr("gives a frame header of no characters (characters 17-19)"));
  return std::nullopt;
}

int usage() {
  std::fprintf(stderr, tr("usage: kelvo-admin %s\n"), tr(kScale.usage));
  return 2;
}

// The warnings about a reading that a right frame layout would not give, each said once.
class LayoutCheck {
 public:
  explicit LayoutCheck(long division) : division_(division) {}
  void reading(const std::vector<std::string>& fields, double weight) {
    for (const std::string& f : fields) {
      std::string odd;
      for (char c : f)
        if (!(c >= '0' && c <= '9') && c != '+' && c != '-' && c != ' ' && odd.find(c) == std::string::npos) odd += c;
      if (!odd.empty())
        warn("odd:" + odd, textf(tr("the weight field \"%s\" holds %s, not only digits: the frame layout (start, "
                                    "header, width of Port#n in [Comm]) does not match the indicator; compare with its "
                                    "display (docs/devices.md)"),
                                 printable(f).c_str(), printable(odd).c_str()));
    }
    long w = static_cast<long>(weight);
    if (division_ > 1 && w % division_ != 0)
      warn("division", textf(tr("the reading %ld kg is not a whole multiple of the division %ld kg: the frame layout "
                                "may cut the weight field (give the indicator's division with --division; "
                                "docs/devices.md)"),
                             w, division_));
  }

 private:
  static std::string printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
      if (c >= 32 && c < 127) {
        out += static_cast<char>(c);
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
      }
    }
    return out;
  }
  void warn(const std::string& kind, const std::string& text) {
    if (!said_.insert(kind).second) return;
    std::fprintf(stderr, tr("kelvo-admin scale: warning: %s\n"), text.c_str());
  }
  long division_;
  std::set<std::string> said_;
};

int run(const Options& o) {
  std::optional<fs::path> site = fs::path(o.positional()[0]);
  std::optional<int> port;
  std::string device = o.value("--device").value_or("");
  bool once = o.has("--once");
  std::optional<int> timeout;
  long division = 10;
  if (auto v = o.value("--timeout")) {
    if (v->empty() || v->size() > 5 || v->find_first_not_of("0123456789") != std::string::npos || std::stoi(*v) == 0) {
      std::fprintf(stderr, tr("kelvo-admin scale: --timeout takes a number of seconds from 1\n"));
      return 2;
    }
    timeout = std::stoi(*v);
  }
  if (auto v = o.value("--division")) {
    if (v->empty() || v->size() > 4 || v->find_first_not_of("0123456789") != std::string::npos || std::stol(*v) == 0) {
      std::fprintf(stderr, tr("kelvo-admin scale: --division takes the indicator's division in kg, from 1\n"));
      return 2;
    }
    division = std::stol(*v);
  }
  if (auto v = o.value("--port")) {
    if (v->size() != 1 || (*v)[0] < '1' || (*v)[0] > '4') {
      std::fprintf(stderr, tr("kelvo-admin scale: --port takes 1 to 4\n"));
      return 2;
    }
    port = (*v)[0] - '0';
  }
  if (!site) return usage();
  if (timeout && !once) {
    std::fprintf(stderr, tr("kelvo-admin scale: --timeout goes with --once\n"));
    return 2;
  }
  if (!siteExists(*site)) return noSite("scale", *site);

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
  // The frame flags of [Scale] (a moving or overloaded scale is never stable) read here as
  // in the program; the limits are the capture window's business, not a read-out's.
  dev.scaleSafety().configure(
      ScaleSettings::fromSite([&](std::string_view key) { return siteSetting(rt, "Scale", key); }));
  std::string what = shownPort ? "COM" + std::to_string(shownPort) + " (" + map.device(shownPort) + ")"
                               : "COM" + settings.scaleAssignment.substr(1, 1) + "+COM" + settings.scaleAssignment.substr(2, 1);
  // The settings and the devices first: each failure with its real reason.
  for (int p : shownPort ? std::vector<int>{shownPort}
                         : std::vector<int>{settings.scaleAssignment[1] - '0', settings.scaleAssignment[2] - '0'}) {
    if (auto bad = settingProblem(settings.port(p), p)) {
      std::fprintf(stderr, tr("kelvo-admin scale: the setting Port#%d of [Comm], \"%s\", %s\n"), p,
                   settings.port(p).text.c_str(), bad->c_str());
      return 1;
    }
    if (auto bad = deviceProblem(map.device(p))) {
      std::fprintf(stderr, tr("kelvo-admin scale: cannot read COM%d: %s\n"), p, bad->c_str());
      return 1;
    }
  }
  std::printf(tr("reading %s with \"%s\"\n"), what.c_str(), settings.port(shownPort ? shownPort : 1).text.c_str());
  std::fflush(stdout);
  auto started = std::chrono::steady_clock::now();
  LayoutCheck check(division);

  for (;;) {
    LoopTimer timer;
    WeightCapture capture(dev, settings, timer);
    capture.startReading();
    if (!timer.running) {
      std::fprintf(stderr, tr("kelvo-admin scale: cannot open %s with the line settings \"%s\"\n"), what.c_str(),
                   settings.port(shownPort ? shownPort : 1).text.c_str());
      return 1;
    }
    while (timer.running) {
      clock.pause(timer.interval);
      capture.readStep();
      std::printf("%s %s\n", capture.weightText().c_str(), stateName(capture.state()));
      std::fflush(stdout);
      if (capture.state() != CaptureState::NoSignal) check.reading(capture.lastFields(), capture.weight());
      if (once && capture.state() == CaptureState::Stable) return 0;
      if (timeout && std::chrono::steady_clock::now() - started >= std::chrono::seconds(*timeout)) {
        std::fprintf(stderr, tr("kelvo-admin scale: no stable weight from %s within %d s\n"), what.c_str(), *timeout);
        return 1;
      }
      if (capture.state() == CaptureState::NoSignal) {
        if (once) {
          std::fprintf(stderr, tr("kelvo-admin scale: no signal from %s\n"), what.c_str());
          return 1;
        }
        break;  // reopen and keep watching: the technician may be plugging the cable back in
      }
    }
  }
}

}  // namespace

const Command kScale{
    .name = "scale",
    .usage = N_("scale DIR [--port N] [--device PATH] [--division KG] [--once [--timeout S]]"),
    .main = run,
    .options = {{"--port", "N"}, {"--device", "PATH"}, {"--division", "KG"}, {"--once"}, {"--timeout", "S"}},
    .positional = {1, 1}};

}  // namespace kelvo::admin
