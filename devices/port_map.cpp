/*
 * Holds the device path of COM1 to COM4, with defaults /dev/ttyS0 to /dev/ttyS3, and lets a site
 * lookup replace any of them.
 */
#include "devices/port_map.h"

#include "core/text.h"

namespace kelvo {

PortMap::PortMap() {
  for (int i = 0; i < kPorts; ++i) devices_[i] = "/dev/ttyS" + std::to_string(i);
}

std::string PortMap::device(int comNumber) const {
  if (comNumber < 1 || comNumber > kPorts) return {};
  return devices_[comNumber - 1];
}

void PortMap::setDevice(int comNumber, std::string path) {
  if (comNumber >= 1 && comNumber <= kPorts) devices_[comNumber - 1] = std::move(path);
}

PortMap PortMap::fromSite(const std::function<std::optional<std::string>(std::string_view key)>& lookup) {
  PortMap map;
  for (int n = 1; n <= kPorts; ++n) {
    auto value = lookup("COM" + std::to_string(n));
    if (!value) continue;
    // The value is trimmed, and one that is empty after trimming keeps the default instead of
    // clearing the port.
    std::string path(trimBlanks(*value));
    if (!path.empty()) map.setDevice(n, std::move(path));
  }
  return map;
}

}  // namespace kelvo
