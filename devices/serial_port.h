// The serial ports the scale equipment hangs on, as the rest of the system sees them: open a
// port by its COM number, apply a line configuration, take what is waiting without
// blocking, wait for bytes with a time-out, write and wait until written, read and clear
// the error flags. Closing is the port object's destruction. The real implementation is
// termios (termios_ports.h); the interface exists so a workstation can be given another.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "devices/line_config.h"

namespace kelvo {

// Error flags of a port, or-ed together. Zero means no error.
namespace serial_error {
inline constexpr unsigned kOverrun = 0x01;   // bytes lost in the UART or the driver
inline constexpr unsigned kParity = 0x02;    // a byte arrived with a wrong parity bit
inline constexpr unsigned kFraming = 0x04;   // a byte arrived without its stop bit
inline constexpr unsigned kBreak = 0x08;     // the line was held in break
inline constexpr unsigned kLineLost = 0x10;  // the device went away (cable, USB adapter pulled)
inline constexpr unsigned kIo = 0x20;        // a read or write failed otherwise
}  // namespace serial_error

enum class WaitResult { Ready, TimedOut, LineLost };

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Applies the configuration; false (and the port unchanged) when the device refuses it.
  virtual bool configure(const LineConfig& c) = 0;
  // Moves up to buf.size() waiting bytes into buf, oldest first; 0 when nothing waits.
  // Never blocks.
  virtual std::size_t take(std::span<char> buf) = 0;
  // Blocks until a byte waits or `timeout` has passed, without using the processor.
  virtual WaitResult waitReadable(std::chrono::milliseconds timeout) = 0;
  // Writes all of `bytes` and waits until they have left; the count written (short on error).
  virtual std::size_t write(std::string_view bytes) = 0;
  // The error flags raised since the last call; reading them clears them.
  virtual unsigned errors() = 0;
  // The device path behind the port, for messages.
  virtual const std::string& device() const = 0;
};

class SerialPorts {
 public:
  virtual ~SerialPorts() = default;
  // Opens COMn (1-4) with the given queue sizes. Null, with the reason in `why` when asked,
  // when the device does not exist, is busy or is not a terminal.
  virtual std::unique_ptr<SerialPort> open(int comNumber, std::size_t rxQueue, std::size_t txQueue,
                                           std::string* why = nullptr) = 0;
};

}  // namespace kelvo
