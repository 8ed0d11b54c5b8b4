// The serial line of a site transfer: the port named by "Modem" (section "Comm", COM1-COM4)
// at the fixed configuration COMn:9600,N,8,1, and the reads both ends make on it.
//
// A read returns one line: the text up to its terminator (CR LF, or CR for the modem's
// answer to a ring). What arrives after the terminator stays for the next read, so two
// lines that came in one piece are never taken as one, and an acknowledgement that arrives
// late is seen as the line it is. Waits block in poll (Devices::waitForBytes), never spin.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "core/runtime.h"
#include "devices/devices.h"
#include "devices/serial_port.h"

namespace kelvo::exchange {

// The COM number of the "Modem" setting (TMPORT), 0 when it is not 1 to 4.
int modemPort(Runtime& rt);
// "COM" and the digit, or "COM" and the setting as it stands when that is no port.
std::string modemPortName(Runtime& rt);

class TransferLine {
 public:
  // Opens the "Modem" port with queues of 1024 bytes and the line configuration. Null when
  // the port does not open or refuses the configuration (the port is closed again).
  static std::unique_ptr<TransferLine> open(Runtime& rt);

  TransferLine(Devices& devices, std::unique_ptr<SerialPort> port);

  // Writes all of `bytes`; false when the line took fewer.
  bool write(std::string_view bytes);
  // The next line with its terminator, waiting up to `wait` for it to be whole; empty when
  // the wait ran out (an unfinished line stays for the next read).
  std::string readLine(std::chrono::milliseconds wait, std::string_view terminator = "\r\n");
  // Drops what has arrived and not been read.
  void discardPending();
  // DELAY: waits, doing nothing else.
  void delay(std::chrono::milliseconds d) { devices_.pause(d); }
  Clock& clock() { return devices_.clock(); }
  SerialPort& port() { return *port_; }

 private:
  void take();
  Devices& devices_;
  std::unique_ptr<SerialPort> port_;
  std::string pending_;
};

}  // namespace kelvo::exchange
