/*
 * Opens a scale's port and reads weights from indicators that send frames continuously.
 * openReadingSlot picks the protocol named in the scale's limits and fills a ReadingSlot.
 * readWeight and newest then turn bytes into Readings: a frame begins with the start character and
 * is header length plus weight width bytes long, and the weight field is its last weight-width
 * bytes. frameSign supplies the sign and weightFieldValue the number. Waits and time limits go
 * through Devices and its clock, so a clock moved by hand drives them. sendRespondMessage writes
 * one line to a scale's port, retrying for up to five seconds.
 */
#include "devices/indicator.h"

#include <array>
#include <cmath>

#include "core/text.h"
#include "devices/devices.h"

namespace kelvo {

namespace {

using std::chrono::milliseconds;

constexpr std::size_t kQueue = 1024;
// Between two attempts at a port that failed: long enough not to hammer the device,
// short against the 2- and 5-second limits.
constexpr milliseconds kRetryPause{50};

milliseconds sinceAbs(Clock& clock, Clock::TimePoint start) {
  // The time of day can be set while a reading runs (the date and time command); a jump
  // either way ends the wait rather than stretching it.
  auto d = std::chrono::duration_cast<milliseconds>(clock.now() - start);
  // The absolute difference, so a clock set back also counts as time passing.
  return d.count() < 0 ? -d : d;
}

}  // namespace

void ReadingSlot::close() {
  if (port) {
    port->errors();
    port.reset();
  }
  // lOpen is cleared even when no port was held, so readWeight refuses a slot left half-filled by
  // a failed open.
  lOpen = false;
}

IndicatorProtocols::IndicatorProtocols() { add(std::string(kStandard), std::make_unique<ContinuousFrames>()); }

void IndicatorProtocols::add(std::string name, std::unique_ptr<IndicatorProtocol> protocol) {
  for (auto& [n, p] : protocols_) {
    // A name already known, in any case, gets the new protocol and keeps its first spelling; a new
    // name goes at the end.
    if (iequals(n, name)) {
      p = std::move(protocol);
      return;
    }
  }
  protocols_.emplace_back(std::move(name), std::move(protocol));
}

const IndicatorProtocol* IndicatorProtocols::find(std::string_view name) const {
  std::string_view n = trimBlanks(name);
  // A blank protocol name means the standard frames.
  if (n.empty()) n = kStandard;
  for (const auto& [known, p] : protocols_)
    if (iequals(known, n)) return p.get();
  return nullptr;
}

bool openReadingSlot(Devices& dev, const DeviceSettings& s, int port, ReadingSlot& slot) {
  // The slot is closed before any check, so every failed open leaves it closed. Ports outside 1-4
  // or an unknown protocol name return false.
  slot.close();
  if (port < 1 || port > 4) return false;
  const ScaleLimits& limits = dev.scaleSafety().settings().limits(port);
  slot.protocol = dev.indicatorProtocols().find(limits.protocol);
  if (!slot.protocol) return false;
  slot.nComm = port;
  slot.motion = limits.motion;
  slot.overload = limits.overload;
  return slot.protocol->open(dev, s, port, slot);
}

bool ContinuousFrames::open(Devices& dev, const DeviceSettings& s, int port, ReadingSlot& slot) const {
  const PortSetting& ps = s.port(port);
  slot.nComm = port;
  // With the default setting "...,002,005,005", a frame is 10 bytes: a start byte of code 2, five
  // header bytes counting it, then five weight bytes.
  slot.nChr_c = ps.startChar();
  slot.nChr_s = ps.headerLength();
  slot.nChr_w = ps.weightWidth();
  auto opened = dev.ports().open(port, kQueue, kQueue);
  if (!opened) return false;
  auto cfg = ps.lineConfig(port);
  // A port that opened but cannot be configured is not kept; lOpen stays false from close().
  if (!cfg || !opened->configure(*cfg)) return false;  // `opened` closes here
  slot.port = std::move(opened);
  slot.lOpen = true;
  return true;
}

int frameSign(std::string_view frame, const SignRule& sign) {
  auto at = [&](int pos1) -> unsigned char {
    return pos1 >= 1 && static_cast<std::size_t>(pos1) <= frame.size() ? static_cast<unsigned char>(frame[pos1 - 1]) : 0;
  };
  auto bitSet = [&](int bitPos) {
    // Bits count from the most significant, so position 7 has weight 2. A status byte of code 50
    // gives "00110010", whose seventh bit is set, so mode 1 returns -1.
    std::string bits = DEC2BIN(at(sign.statBit));
    return bitPos >= 1 && bitPos <= 8 && bits[bitPos - 1] == '1';
  };
  if (sign.mode == "1") return bitSet(7) ? -1 : 1;
  // Mode 2 looks only at the fifth byte, where '<' means negative; any mode other than 1, 2 or 3
  // gives positive.
  if (sign.mode == "2") return at(5) == '<' ? -1 : 1;
  if (sign.mode == "3") return bitSet(sign.signBit) ? -1 : 1;
  return 1;
}

double weightFieldValue(std::string_view field, double nOldWei, int sign) {
  bool control = false;
  std::string kept;
  for (char ch : field) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 32) control = true;
    else if ((c >= '0' && c <= '9') || c == '+' || c == '-') kept.push_back(ch);
  }
  // Any byte below 32 in the field makes it unreadable: the previous weight is returned with the
  // new sign.
  if (control) return nOldWei * sign;
  // Read from the left as far as the kept characters form a number: one optional sign,
  // then digits ("-0050" is -50, "1-2" is 1, "-" alone is 0).
  std::size_t i = 0;
  bool negative = false;
  if (i < kept.size() && (kept[i] == '+' || kept[i] == '-')) negative = kept[i++] == '-';
  double v = 0;
  for (; i < kept.size() && kept[i] >= '0' && kept[i] <= '9'; ++i) v = v * 10 + (kept[i] - '0');
  if (negative) v = -v;
  // Field " 0050" with sign -1 keeps "0050", reads 50 and returns -50.
  return v * sign + 0.0;  // + 0.0: no negative zero from "-0"
}

Reading readWeight(Devices& dev, ReadingSlot& slot, const SignRule& sign, double nOldWei) {
  if (!slot.lOpen || !slot.port || !slot.protocol) return {};
  return slot.protocol->read(dev, slot, sign, nOldWei);
}

Reading ContinuousFrames::read(Devices& dev, ReadingSlot& slot, const SignRule& sign, double nOldWei) const {
  Reading r;
  Clock& clock = dev.clock();
  const auto start = clock.now();
  const std::size_t frameLength = static_cast<std::size_t>(slot.nChr_s + slot.nChr_w);
  const std::size_t width = static_cast<std::size_t>(slot.nChr_w);
  const unsigned char startChar = static_cast<unsigned char>(slot.nChr_c);
  std::string frame;
  frame.reserve(frameLength);
  std::array<char, kQueue> buf;
  bool started = false;

  for (;;) {
    milliseconds elapsed = sinceAbs(clock, start);
    // Each pass rechecks the no-signal limit, so the loop ends even when bytes keep coming without
    // a start character.
    if (elapsed >= kNoSignalAfter) break;
    std::size_t n = slot.port->take(buf);
    slot.port->errors();
    for (std::size_t i = 0; i < n; ++i) {
      // Bytes before a start character are skipped; once a frame has begun, every byte joins it,
      // start characters included.
      if (frame.empty() && static_cast<unsigned char>(buf[i]) != startChar) continue;
      frame.push_back(buf[i]);
      // started records that a start character was heard, so a time-out after a partial frame
      // gives noSignal false with no weight.
      started = true;
      if (frame.size() == frameLength) {
        // The rest of this take is dropped: the next reading starts with fresh bytes.
        std::string_view f = frame;
        r.field = std::string(f.substr(f.size() - std::min(width, f.size())));
        r.weight = weightFieldValue(r.field, nOldWei, frameSign(f, sign));
        r.complete = true;
        r.motion = slot.motion.setIn(f);
        r.overload = slot.overload.setIn(f);
        return r;
      }
    }
    // A full buffer means the queue may hold more, so it is read again without waiting.
    if (n == buf.size()) continue;  // more may be waiting already
    milliseconds left = std::chrono::duration_cast<milliseconds>(kNoSignalAfter) - sinceAbs(clock, start);
    if (left.count() <= 0) break;
    // The wait is bounded by what is left of the limit, and its result is not checked: the next
    // take shows whether bytes came.
    dev.waitForBytes(*slot.port, left);
  }
  r.noSignal = !started;
  return r;
}

LatestReading ContinuousFrames::newest(ReadingSlot& slot, std::string& pending, const SignRule& sign,
                                       double previous) const {
  LatestReading got;
  const std::size_t frameLength = static_cast<std::size_t>(slot.nChr_s + slot.nChr_w);
  const std::size_t width = static_cast<std::size_t>(slot.nChr_w);
  const char start = static_cast<char>(slot.nChr_c);
  std::array<char, kQueue> buf;
  for (;;) {
    std::size_t n = slot.port->take(buf);
    slot.port->errors();
    pending.append(buf.data(), n);
    // newest never waits; it stops at the first take shorter than the buffer.
    if (n < buf.size()) break;
    // Only the newest frames matter: keep the tail.
    if (pending.size() > 2 * frameLength) pending.erase(0, pending.size() - 2 * frameLength);
  }
  // The newest complete frame: the last start character with a whole frame after it.
  std::size_t found = std::string::npos;
  // Searching back from the last start character, the first one with frameLength bytes after it is
  // taken. A later start with too few bytes behind it is a frame still arriving, and it stays in
  // pending.
  for (std::size_t p = pending.rfind(start); p != std::string::npos; p = p == 0 ? std::string::npos : pending.rfind(start, p - 1)) {
    if (p + frameLength <= pending.size()) {
      found = p;
      break;
    }
  }
  // heard is set when any start character is in pending, whether or not a whole frame follows it.
  got.heard = pending.find(start) != std::string::npos;
  if (found == std::string::npos) {
    // With no whole frame, pending is cut to its last frame length once it passes two, so a
    // partial frame at its end can still complete on the next call.
    if (pending.size() > 2 * frameLength) pending.erase(0, pending.size() - frameLength);
    return got;
  }
  std::string_view frame(pending.data() + found, frameLength);
  Reading r;
  r.field = std::string(frame.substr(frameLength - std::min(width, frameLength)));
  r.weight = weightFieldValue(r.field, previous, frameSign(frame, sign));
  r.complete = true;
  r.motion = slot.motion.setIn(frame);
  r.overload = slot.overload.setIn(frame);
  // The bytes after the frame may begin the next one.
  pending.erase(0, found + frameLength);
  got.reading = std::move(r);
  return got;
}

void sendRespondMessage(Devices& dev, const DeviceSettings& s, int scale, std::string_view text) {
  if (scale < 1 || scale > 4) return;
  Clock& clock = dev.clock();
  const auto start = clock.now();
  std::string line(text);
  line += "\r\n";
  bool written = false;
  // Each attempt opens, configures and writes anew. A port reporting errors at any step is closed
  // and tried again after a 50 ms pause, until the line goes out or five seconds pass.
  while (!written && sinceAbs(clock, start) < std::chrono::seconds(5)) {
    {
      auto port = dev.ports().open(scale, kQueue, kQueue);
      if (port && port->errors() == 0) {
        auto cfg = s.port(scale).lineConfig(scale);
        if (cfg && port->errors() == 0 && port->configure(*cfg) && port->errors() == 0) {
          written = port->write(line) > 0;
          port->errors();
          // The pause runs before the block ends, so the port stays open for 500 ms after the
          // write.
          dev.pause(milliseconds(500));
        }
      }
    }  // the port closes in every case
    if (!written) dev.pause(kRetryPause);
  }
}

}  // namespace kelvo
