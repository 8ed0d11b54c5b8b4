// Which Linux device each of COM1 to COM4 is. A site setting: section "Ports" of the
// configuration file, keys "COM1" to "COM4", held in the variables CPORTDEV1 to CPORTDEV4;
// unset ports keep the defaults /dev/ttyS0 to /dev/ttyS3. docs/devices.md explains it.
#pragma once

#include <array>
#include <string>

#include "core/variables.h"

namespace kelvo {

class PortMap {
 public:
  static constexpr int kPorts = 4;
  PortMap();
  // The device of COMn; empty for a number outside 1-4.
  std::string device(int comNumber) const;
  void setDevice(int comNumber, std::string path);
  // The map as the configuration gives it: each non-empty CPORTDEVn replaces a default.
  static PortMap fromVariables(const Variables& vars);
  // The variable that holds COMn's device ("CPORTDEV1"...).
  static std::string variableName(int comNumber);

 private:
  std::array<std::string, kPorts> devices_;
};

}  // namespace kelvo
