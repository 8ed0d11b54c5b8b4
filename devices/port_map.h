// Which Linux device each of COM1 to COM4 is. A site setting: section "Ports" of the
// configuration file, keys "COM1" to "COM4" (the shell reads them, this layer does not know
// the file); unset ports keep the defaults /dev/ttyS0 to /dev/ttyS3. docs/devices.md
// explains it.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo {

class PortMap {
 public:
  static constexpr int kPorts = 4;
  PortMap();
  // The device of COMn; empty for a number outside 1-4.
  std::string device(int comNumber) const;
  void setDevice(int comNumber, std::string path);
  // The map from the site's settings: `lookup("COM1")` ... `lookup("COM4")`; each non-blank
  // answer replaces a default.
  static PortMap fromSite(const std::function<std::optional<std::string>(std::string_view key)>& lookup);

 private:
  std::array<std::string, kPorts> devices_;
};

}  // namespace kelvo
