// The device settings of section "Comm" (and the sound switch of "Misc"), as one workstation's
// public variables hold them. Read afresh by each operation, since the settings dialog may
// change the variables between two captures. A variable that is missing takes its default;
// one that start-up already turned into a number is read as that number.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/variables.h"
#include "devices/line_config.h"

namespace kelvo {

// One port setting string, "09600,E,7,1,002,005,005": line, start character, header
// length, weight width.
struct PortSetting {
  static constexpr std::string_view kDefault = "09600,E,7,1,002,005,005";
  std::string text{kDefault};

  // The line configuration for COMn: "COMn:" + the whole baud field as a number + the
  // parity, data and stop fields ("COM1:9600,E,7,1"; "19200" gives 19200 baud).
  std::string lineConfigText(int port) const;
  std::optional<LineConfig> lineConfig(int port) const;
  int startChar() const;     // characters 13-15
  int headerLength() const;  // characters 17-19, the start character included
  int weightWidth() const;   // characters 21-23
};

struct DeviceSettings {
  std::array<PortSetting, 4> ports;  // CCPORT1..CCPORT4
  std::string scaleAssignment = "112";  // CCPORT ("Default")
  std::string minus = "0";              // CMINUS: sign mode
  int statBit = 3;                      // CTLDST: frame position of the status character
  int signBit = 7;                      // SIGNBIT: bit position in the status character
  int timerMs = 300;                    // NINTERV
  int stable = 3;                       // CSTABLE
  bool zeroFirst = false;               // CZEROW "1"
  bool waitForOperator = false;         // CWREAD "2"
  bool cancelButton = false;            // LRW_EXIT "1"
  int ioPort = 0;                       // CIOADDR: output module port, 0 none
  std::array<int, 6> outPatterns{1, 1, 1, 1, 1, 1};  // CIOADD: "Out#1".."Out#6"
  int resetPattern = 0;                 // CIOADDI
  int ioDirection = 0;                  // CIODIR: 0 first direction, 3 second
  bool respond = false;                 // CRESPOND "Y"
  bool sound = true;                    // CSOUND "Y"
  std::string tableDir = ".\\";         // CDRV1

  const PortSetting& port(int n) const { return ports.at(static_cast<std::size_t>(n - 1)); }
  static DeviceSettings fromVariables(const Variables& vars);
};

}  // namespace kelvo
