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

std::string PortMap::variableName(int comNumber) { return "CPORTDEV" + std::to_string(comNumber); }

PortMap PortMap::fromVariables(const Variables& vars) {
  PortMap map;
  for (int n = 1; n <= kPorts; ++n) {
    std::string path(trimBlanks(vars.text(variableName(n))));
    if (!path.empty()) map.setDevice(n, std::move(path));
  }
  return map;
}

}  // namespace kelvo
