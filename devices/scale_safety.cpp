/*
 * Parses the per-port "Scale" settings and applies them to captured weights. splitKey turns a key
 * into a canonical name and a port 1-4, and fromSite and validScaleSetting share the same value
 * parsers. ScaleSafety pairs the settings with one clear flag per port: noteTaken drops the flag
 * for a weight outside the zero band, noteReading restores it, and check reads it.
 */
#include "devices/scale_safety.h"

#include <cmath>
#include <cstdlib>

#include "core/text.h"

namespace kelvo {

namespace {

constexpr const char* kNumberKeys[] = {"Capacity", "MinWeight", "ZeroBand"};
constexpr const char* kFlagKeys[] = {"Motion", "Overload"};

// A protocol's name: letters, digits, "-" and "_"; blank for the standard one.
bool protocolName(std::string_view text) {
  // Blank text is empty after trimming, so it passes as the standard protocol.
  for (char c : trimBlanks(text))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A weight in kg as a setting writes it: digits, at most one decimal point; blank is 0.
std::optional<double> weightSetting(std::string_view text) {
  std::string_view t = trimBlanks(text);
  if (t.empty()) return 0.0;
  std::size_t dot = t.find('.');
  std::string_view whole = t.substr(0, dot);
  std::string_view frac = dot == std::string_view::npos ? std::string_view() : t.substr(dot + 1);
  // '12.5', '.5' and '5.' pass; '.' fails with both parts empty, '-3' fails on its sign, and
  // '1.2.3' fails on the dot in its fraction.
  if (!(allDigits(whole) || (whole.empty() && !frac.empty()))) return std::nullopt;
  if (dot != std::string_view::npos && !frac.empty() && !allDigits(frac)) return std::nullopt;
  return std::strtod(std::string(t).c_str(), nullptr);
}

// "Capacity3" -> ("Capacity", 3); a key of another shape gives port 0.
std::pair<std::string, int> splitKey(std::string_view key) {
  if (key.size() < 2) return {"", 0};
  char last = key.back();
  // Only a final digit 1-4 names a port, so 'Capacity5' is no key.
  if (last < '1' || last > '4') return {"", 0};
  std::string_view name = key.substr(0, key.size() - 1);
  for (const char* k : kNumberKeys)
    if (iequals(name, k)) return {k, last - '0'};
  for (const char* k : kFlagKeys)
    if (iequals(name, k)) return {k, last - '0'};
  if (iequals(name, "Protocol")) return {"Protocol", last - '0'};
  return {"", 0};
}

}  // namespace

bool FrameFlag::setIn(std::string_view frame) const {
  if (position < 1 || static_cast<std::size_t>(position) > frame.size()) return false;
  if (bit > 0) {
    const unsigned char c = static_cast<unsigned char>(frame[static_cast<std::size_t>(position - 1)]);
    // Bit 1 shifts by 7 and reads value 128; bit 8 reads value 1.
    return (c >> (8 - bit)) & 1;
  }
  // substr stops at the frame's end, so text running past it never matches.
  return frame.substr(static_cast<std::size_t>(position - 1), text.size()) == text;
}

std::optional<FrameFlag> FrameFlag::parse(std::string_view setting) {
  std::string_view t = trimBlanks(setting);
  if (t.empty()) return FrameFlag{};
  std::size_t colon = t.find(':');
  std::size_t comma = t.find(',');
  // The first separator decides the form: '3:A,B' is text 'A,B' at position 3, while '3,1:' fails
  // as a bit.
  std::size_t sep = std::min(colon, comma);
  if (sep == std::string_view::npos) return std::nullopt;
  std::string_view pos = t.substr(0, sep);
  // At most three digits keep atoi in range; a position of '0' is refused below.
  if (!allDigits(pos) || pos.size() > 3) return std::nullopt;
  FrameFlag f;
  f.position = std::atoi(std::string(pos).c_str());
  if (f.position < 1) return std::nullopt;
  std::string_view rest = t.substr(sep + 1);
  if (sep == colon) {
    if (rest.empty()) return std::nullopt;
    f.text = std::string(rest);
  } else {
    if (rest.size() != 1 || rest[0] < '1' || rest[0] > '8') return std::nullopt;
    f.bit = rest[0] - '0';
  }
  return f;
}

const ScaleLimits& ScaleSettings::limits(int port) const {
  // A port outside 1-4 gets default limits: no capacity, zero band or flags.
  static const ScaleLimits kNone{};
  return port >= 1 && port <= 4 ? scales[static_cast<std::size_t>(port - 1)] : kNone;
}

bool isScaleKey(std::string_view key) { return splitKey(key).second != 0; }

bool validScaleSetting(std::string_view key, std::string_view value) {
  auto [name, port] = splitKey(key);
  if (port == 0) return false;
  if (name == "Motion" || name == "Overload") return FrameFlag::parse(value).has_value();
  if (name == "Protocol") return protocolName(value);
  return weightSetting(value).has_value();
}

ScaleSettings ScaleSettings::fromSite(const std::function<std::optional<std::string>(std::string_view key)>& lookup) {
  ScaleSettings s;
  // Only the first malformed key is recorded; later malformed keys still keep their defaults.
  auto bad = [&s](const std::string& key, const std::string& value) {
    if (s.problemKey.empty()) {
      s.problemKey = key;
      s.problemValue = value;
    }
  };
  for (int port = 1; port <= 4; ++port) {
    ScaleLimits& l = s.scales[static_cast<std::size_t>(port - 1)];
    const std::string n = std::to_string(port);
    double* numbers[] = {&l.capacity, &l.minWeight, &l.zeroBand};
    for (std::size_t i = 0; i < 3; ++i) {
      const std::string key = kNumberKeys[i] + n;
      std::optional<std::string> v = lookup(key);
      // An absent key keeps the default; a malformed value keeps it too and is reported.
      if (!v) continue;
      if (std::optional<double> w = weightSetting(*v)) *numbers[i] = *w;
      else bad(key, *v);
    }
    FrameFlag* flags[] = {&l.motion, &l.overload};
    for (std::size_t i = 0; i < 2; ++i) {
      const std::string key = kFlagKeys[i] + n;
      std::optional<std::string> v = lookup(key);
      if (!v) continue;
      if (std::optional<FrameFlag> f = FrameFlag::parse(*v)) *flags[i] = *f;
      else bad(key, *v);
    }
    if (std::optional<std::string> v = lookup("Protocol" + n)) {
      if (protocolName(*v)) l.protocol = std::string(trimBlanks(*v));
      else bad("Protocol" + n, *v);
    }
  }
  return s;
}

void ScaleSafety::noteReading(int port, double weight) {
  if (port < 1 || port > 4) return;
  // This only sets the flag: with band 20, a reading of 30 leaves a blocked scale blocked and a
  // reading of -10 clears it.
  if (std::fabs(weight) <= settings_.limits(port).zeroBand) clear_[static_cast<std::size_t>(port - 1)] = true;
}

void ScaleSafety::noteTaken(int port, double weight) {
  if (port < 1 || port > 4) return;
  // Assigns both ways: with band 20, a weight of 15 stays clear and 15000 blocks the next weight.
  clear_[static_cast<std::size_t>(port - 1)] = std::fabs(weight) <= settings_.limits(port).zeroBand;
}

std::vector<ScaleRefusal> ScaleSafety::check(int port, double weight) const {
  std::vector<ScaleRefusal> refused;
  const ScaleLimits& l = settings_.limits(port);
  if (l.capacity > 0 && weight > l.capacity) refused.push_back({ScaleCheck::Capacity, port, weight, l.capacity});
  // A reading of exactly zero is exempt from the minimum.
  if (weight != 0 && weight < l.minWeight) refused.push_back({ScaleCheck::Minimum, port, weight, l.minWeight});
  // check never changes the state; only noteTaken blocks the next weight.
  if (l.zeroBand > 0 && !clear(port))
    refused.push_back({ScaleCheck::ReturnToZero, port, weight, l.zeroBand});
  return refused;
}

}  // namespace kelvo
