#include "devices/live_weight.h"

#include <algorithm>
#include <array>

#include "devices/devices.h"

namespace kelvo {

namespace {
constexpr std::size_t kTake = 1024;
}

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
    if (!l.slot.lOpen || !l.slot.port) continue;
    const std::size_t frameLength = static_cast<std::size_t>(l.slot.nChr_s + l.slot.nChr_w);
    const std::size_t width = static_cast<std::size_t>(l.slot.nChr_w);
    const char start = static_cast<char>(l.slot.nChr_c);
    std::array<char, kTake> buf;
    for (;;) {
      std::size_t n = l.slot.port->take(buf);
      l.slot.port->errors();
      l.pending.append(buf.data(), n);
      if (n < buf.size()) break;
      // Only the newest frames matter: keep the tail.
      if (l.pending.size() > 2 * frameLength) l.pending.erase(0, l.pending.size() - 2 * frameLength);
    }
    // The newest complete frame: the last start character with a whole frame after it.
    std::size_t found = std::string::npos;
    for (std::size_t p = l.pending.rfind(start); p != std::string::npos; p = p == 0 ? std::string::npos : l.pending.rfind(start, p - 1)) {
      if (p + frameLength <= l.pending.size()) {
        found = p;
        break;
      }
    }
    auto now = std::chrono::steady_clock::now();
    if (l.pending.find(start) != std::string::npos) l.lastStart = now;
    if (found == std::string::npos) {
      if (now - l.lastStart >= kNoSignalAfter) {
        sc.state = State::NoSignal;
        l.repeats = 0;
      }
      if (l.pending.size() > 2 * frameLength) l.pending.erase(0, l.pending.size() - frameLength);
      continue;
    }
    std::string_view frame(l.pending.data() + found, frameLength);
    double w = weightFieldValue(frame.substr(frameLength - std::min(width, frameLength)), l.last, frameSign(frame, sign));
    const bool flagged = l.slot.motion.setIn(frame) || l.slot.overload.setIn(frame);
    // The bytes after the frame may begin the next one.
    l.pending.erase(0, found + frameLength);
    // The read-out sees the scale between captures: the truck that leaves it after its
    // weighing is seen here, not in the next capture.
    if (!flagged) dev_.scaleSafety().noteReading(sc.port, w);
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
