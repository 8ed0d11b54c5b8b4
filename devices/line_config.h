// The line configuration of a serial port in the classic mode syntax, "COMn:baud,parity,
// data,stop" (for example "COM1:9600,E,7,1"), parsed into numbers termios can apply.
// Parsing is pure and cheap; a text that does not describe a usable line is refused with
// a reason, never half-applied.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvo {

enum class Parity { None, Even, Odd, Mark, Space };

struct LineConfig {
  int port = 0;  // the n of COMn
  int baud = 9600;
  Parity parity = Parity::None;
  int dataBits = 8;
  int stopBits = 1;

  friend bool operator==(const LineConfig&, const LineConfig&) = default;
};

struct LineConfigResult {
  std::optional<LineConfig> config;
  std::string error;  // why the text was refused, when config is empty
};

// Accepts "COMn:baud,parity,data,stop" with n 1-9, a decimal baud rate, parity N/E/O/M/S
// (either case), data bits 5-8 and stop bits 1 or 2. Whether the rate is one the port
// hardware offers is the port's business, not the parser's.
LineConfigResult parseLineConfig(std::string_view text);

// The text form of a configuration, as parseLineConfig reads it.
std::string formatLineConfig(const LineConfig& c);

}  // namespace kelvo
