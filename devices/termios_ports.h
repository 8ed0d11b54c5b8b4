// Serial ports on Linux terminals through termios: real UARTs, USB adapters and
// pseudo-terminals alike. A port is opened non-blocking, locked against a second opener
// (flock, so two workstation programs or the admin tool and the program cannot both read
// one indicator) and flushed, so a reading never starts with bytes that arrived while
// nobody listened. The kernel's tty buffer (4 KiB) holds the bytes between two takes; the
// queue sizes asked for are advisory.
#pragma once

#include "devices/port_map.h"
#include "devices/serial_port.h"

namespace kelvo {

// Opens the device at `path` directly (the admin tool's --device, the simulator's tests).
std::unique_ptr<SerialPort> openTermiosPort(const std::string& path, std::string* why = nullptr);

// termios speed for a baud rate; false when the rate is not one a serial port offers.
bool termiosSpeed(int baud, unsigned* speed);

class TermiosPorts final : public SerialPorts {
 public:
  explicit TermiosPorts(PortMap map = {}) : map_(std::move(map)) {}
  std::unique_ptr<SerialPort> open(int comNumber, std::size_t rxQueue, std::size_t txQueue,
                                   std::string* why = nullptr) override;
  const PortMap& map() const { return map_; }
  void setMap(PortMap map) { map_ = std::move(map); }

 private:
  PortMap map_;
};

}  // namespace kelvo
