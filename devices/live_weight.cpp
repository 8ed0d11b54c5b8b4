/*
 * Keeps one reading slot per configured port. Each poll asks the port's protocol for the newest
 * reading without waiting, and counts equal unflagged readings in a row to call a scale Stable or
 * Moving. The constructor opens every port, release() closes them all, and resume() reopens only
 * the closed ones. Unflagged readings also go to the scale safety check.
 */
#include "devices/live_weight.h"

#include <algorithm>

#include "devices/devices.h"

namespace kelvo {

LiveWeight::LiveWeight(Devices& dev, DeviceSettings settings) : dev_(dev), settings_(std::move(settings)) {
  for (int p : configuredPorts(settings_)) {
    Scale s;
    s.port = p;
    scales_.push_back(s);
  }
  lines_.resize(scales_.size());
  resume();
}

LiveWeight::~LiveWeight() { release(); }

std::vector<int> LiveWeight::configuredPorts(const DeviceSettings& s) {
  std::string a = s.scaleAssignment;
  a.erase(std::remove(a.begin(), a.end(), ' '), a.end());
  // Only the characters 1 to 4 name a port and any other gives 0, which add() skips, as it skips
  // the output module's port and a port already listed. With spaces removed, "12" gives port 1
  // alone, while "P12" reads positions 1 and 2 and gives ports 1 and 2.
  auto port = [](char c) { return c >= '1' && c <= '4' ? c - '0' : 0; };
  std::vector<int> ports;
  auto add = [&](int p) {
    if (p != 0 && p != s.ioPort && std::find(ports.begin(), ports.end(), p) == ports.end()) ports.push_back(p);
  };
  if (!a.empty() && port(a[0]) != 0) {
    add(port(a[0]));
  } else {
    for (std::size_t i = 1; i < std::min<std::size_t>(a.size(), 3); ++i) add(port(a[i]));
  }
  return ports;
}

bool LiveWeight::holdsPorts() const {
  return std::any_of(lines_.begin(), lines_.end(), [](const Line& l) { return l.slot.lOpen; });
}

void LiveWeight::open(std::size_t i) {
  Line& l = lines_[i];
  l.pending.clear();
  l.repeats = 0;
  l.lastStart = std::chrono::steady_clock::now();
  scales_[i].state = openReadingSlot(dev_, settings_, scales_[i].port, l.slot) ? State::Moving : State::Closed;
  // A port that opened shows NoSignal until its first reading. The lastStart set above gives it
  // the full 4 seconds before poll marks it NoSignal again.
  if (scales_[i].state == State::Moving) scales_[i].state = State::NoSignal;
}

void LiveWeight::resume() {
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (!lines_[i].slot.lOpen) open(i);
}

void LiveWeight::release() {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].slot.lOpen) lines_[i].slot.close();
    scales_[i].state = State::Closed;
  }
}

void LiveWeight::poll() {
  const SignRule sign = SignRule::from(settings_);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    Line& l = lines_[i];
    Scale& sc = scales_[i];
    if (!l.slot.lOpen || !l.slot.port || !l.slot.protocol) continue;
    LatestReading got = l.slot.protocol->newest(l.slot, l.pending, sign, l.last);
    auto now = std::chrono::steady_clock::now();
    if (got.heard) l.lastStart = now;
    if (!got.reading) {
      if (now - l.lastStart >= kNoSignalAfter) {
        sc.state = State::NoSignal;
        l.repeats = 0;
      }
      continue;
    }
    const double w = got.reading->weight;
    const bool flagged = got.reading->flagged();
    // The read-out sees the scale between captures: the truck that leaves it after its
    // weighing is seen here, not in the next capture.
    if (!flagged) dev_.scaleSafety().noteReading(sc.port, w);
    // Counts up to settings_.stable. With stable 3, readings 500, 500, 500, 500 after a 0 give
    // repeats 0, 1, 2, 3, so the fourth reading is Stable. A change or a flag starts the count
    // again at 0.
    if (w == l.last && !flagged) l.repeats = std::min(l.repeats + 1, settings_.stable);
    else l.repeats = 0;
    l.last = w;
    sc.weight = w;
    sc.state = l.repeats >= settings_.stable ? State::Stable : State::Moving;
  }
}

const char* liveStateWord(LiveWeight::State s) {
  switch (s) {
    case LiveWeight::State::Stable: return "นิ่ง";
    case LiveWeight::State::Moving: return "ไม่นิ่ง";
    case LiveWeight::State::NoSignal: return "ไม่มีสัญญาณ";
    case LiveWeight::State::Closed: return "ปิดพอร์ต";
  }
  return "";
}

}  // namespace kelvo
