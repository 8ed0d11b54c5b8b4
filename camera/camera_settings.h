// The cameras of a workstation, read from its settings (section "Camera"): Cam1..Cam4 the
// snapshot URL of an IP camera, CamNScale the scale it watches (default 1), CamNUser and
// CamNPassword its log-in when the URL does not carry one, Timeout the seconds a weighing
// waits for the pictures (default 3). A camera password never leaves this struct except
// towards the camera: urlForLog() is what a log or a message may show.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::camera {

inline constexpr int kCameraCount = 4;

struct CameraSetting {
  int number = 0;        // 1..4, as in the key's name
  std::string url;       // without user information
  std::string user;      // empty: no log-in
  std::string password;
  int scale = 1;
};

struct CameraSettings {
  std::vector<CameraSetting> cameras;  // only those with a URL, by number
  std::chrono::milliseconds timeout{3000};

  std::vector<CameraSetting> watching(int scale) const;
  // True when any camera has a password (the settings file must then be private).
  bool holdsPassword() const;
};

// A key of a section, as the workstation's settings give it.
using SettingLookup = std::function<std::optional<std::string>(std::string_view section, std::string_view key)>;

CameraSettings readCameraSettings(const SettingLookup& setting);

// Whether `key` is one of section "Camera"'s keys (any letter case).
bool isCameraKey(std::string_view key);

// The URL as a log may show it: scheme, host, port and path, no user or password.
std::string urlForLog(std::string_view url);

// A URL's user information split off: {url without it, user, password}, each percent-decoded.
struct SplitUrl {
  std::string url;
  std::string user;
  std::string password;
};
SplitUrl splitUserInfo(std::string_view url);

}  // namespace kelvo::camera
