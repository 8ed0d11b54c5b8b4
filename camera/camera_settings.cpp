/*
 * Reads section "Camera" through a lookup callback into CameraSettings. For each of Cam1..Cam4
 * with a non-blank URL, splitUserInfo takes the user and password out of the URL, then the
 * separate User, Password and Scale keys override them; Timeout is range-checked. urlForLog goes
 * through the same splitting, so both the stored URL and the logged one lack user information.
 * isCameraKey recognises the same key names in any letter case.
 */
#include "camera/camera_settings.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "core/text.h"

namespace kelvo::camera {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Each %XX becomes one byte; a "%" not followed by two hex digits is copied as it is, so "p%40ss"
// gives "p@ss" and "100%" stays "100%".
std::string percentDecoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// An absent key and a blank value both give an empty string.
std::string trimmed(const std::optional<std::string>& v) { return v ? std::string(trimBlanks(*v)) : std::string(); }

}  // namespace

SplitUrl splitUserInfo(std::string_view url) {
  // The URL is returned whole, with no user or password, when it has no "://" or its authority has
  // no "@".
  SplitUrl r{std::string(url), {}, {}};
  std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return r;
  std::size_t hostStart = scheme + 3;
  std::size_t authorityEnd = url.find_first_of("/?#", hostStart);
  std::string_view authority = url.substr(hostStart, authorityEnd == std::string_view::npos ? url.npos : authorityEnd - hostStart);
  // The last "@" ends the user information: a password may hold an unescaped "@".
  std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return r;
  std::string_view info = authority.substr(0, at);
  std::size_t colon = info.find(':');
  r.user = percentDecoded(info.substr(0, colon));
  if (colon != std::string_view::npos) r.password = percentDecoded(info.substr(colon + 1));
  // hostStart+at+1 skips the user information together with its "@".
  r.url = std::string(url.substr(0, hostStart)) + std::string(url.substr(hostStart + at + 1));
  return r;
}

std::string urlForLog(std::string_view url) { return splitUserInfo(url).url; }

CameraSettings readCameraSettings(const SettingLookup& setting) {
  CameraSettings s;
  for (int n = 1; n <= kCameraCount; ++n) {
    std::string key = "Cam" + std::to_string(n);
    std::string url = trimmed(setting("Camera", key));
    // A camera without a URL is left out, so numbers may have gaps and the list stays in number
    // order.
    if (url.empty()) continue;
    SplitUrl split = splitUserInfo(url);
    CameraSetting c;
    c.number = n;
    c.url = split.url;
    c.user = split.user;
    c.password = split.password;
    // A key beside the URL wins: it keeps the password out of a URL someone might copy.
    if (auto u = setting("Camera", key + "User"); u && !trimBlanks(*u).empty()) c.user = std::string(trimBlanks(*u));
    // Unlike the user, the password is taken untrimmed, so spaces around it stay part of it.
    if (auto p = setting("Camera", key + "Password"); p && !p->empty()) c.password = *p;
    std::string scale = trimmed(setting("Camera", key + "Scale"));
    // atoi gives 0 for a non-numeric value, and that camera then watches scale 0.
    if (!scale.empty()) c.scale = std::atoi(scale.c_str());
    s.cameras.push_back(std::move(c));
  }
  std::string timeout = trimmed(setting("Camera", "Timeout"));
  if (!timeout.empty()) {
    double seconds = std::atof(timeout.c_str());
    // A nonsense time-out keeps the default rather than holding every save for minutes or
    // never waiting at all.
    if (std::isfinite(seconds) && seconds > 0 && seconds <= 60)
      s.timeout = std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  }
  return s;
}

bool isCameraKey(std::string_view key) {
  auto same = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
  };
  if (same(key, "Timeout")) return true;
  // Seventeen names are compared in all: Timeout, and Cam1..Cam4 each bare and with the three
  // suffixes.
  for (int n = 1; n <= kCameraCount; ++n)
    for (const char* suffix : {"", "Scale", "User", "Password"})
      if (same(key, "Cam" + std::to_string(n) + suffix)) return true;
  return false;
}

std::vector<CameraSetting> CameraSettings::watching(int scale) const {
  std::vector<CameraSetting> v;
  for (const CameraSetting& c : cameras)
    if (c.scale == scale) v.push_back(c);
  return v;
}

bool CameraSettings::holdsPassword() const {
  for (const CameraSetting& c : cameras)
    if (!c.password.empty()) return true;
  return false;
}

}  // namespace kelvo::camera
