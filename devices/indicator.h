// The weight indicator's side of the line: opening a reading slot on a port
// (openReadingSlot), taking one reading out of the continuous frames (readWeight), the weight
// field's value (weightFieldValue), the status byte's bits (DEC2BIN) and the one-line respond
// message after a saved weighing (sendRespondMessage). An indicator transmits unasked;
// nothing here ever requests a weight.
//
// Cost: a reading waits in poll, not on the processor; it returns as soon as the first
// complete frame is in, and takes at most 4 seconds of silence before it gives up.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "core/text.h"  // DEC2BIN, which the status byte is read with
#include "devices/device_settings.h"
#include "devices/scale_safety.h"
#include "devices/serial_port.h"

namespace kelvo {

class Devices;
class IndicatorProtocol;

// One of the capture's two reading slots: the open port and the frame layout copied from
// its setting string when the slot was opened.
struct ReadingSlot {
  int nComm = 0;       // the port, 1-4
  bool lOpen = false;  // opened and configured
  int nChr_c = 2;      // start character code
  int nChr_s = 5;      // header length, start character included
  int nChr_w = 5;      // weight width
  FrameFlag motion;    // where the scale's frames say "moving" and "overloaded", if they do
  FrameFlag overload;
  const IndicatorProtocol* protocol = nullptr;  // how the port's indicator gives its weight
  std::unique_ptr<SerialPort> port;

  // Closes the port and reads its error flags once more, which clears them.
  void close();
};

// How the sign of a reading is found ("Minus", "StatBit", "SignBit").
struct SignRule {
  std::string mode = "0";
  int statBit = 3;
  int signBit = 7;
  static SignRule from(const DeviceSettings& s) { return {s.minus, s.statBit, s.signBit}; }
};

struct Reading {
  double weight = 0;
  bool noSignal = false;  // four seconds without even a start character
  bool complete = false;  // a whole frame came (else the weight is the 0 of a broken frame)
  bool motion = false;    // the frame says the scale is moving or overloaded: never stable
  bool overload = false;
  std::string field;      // the weight field's characters as they came, for commissioning checks

  bool flagged() const { return motion || overload; }
};

// How long a reading waits for a complete frame.
inline constexpr std::chrono::seconds kNoSignalAfter{4};

// Opens COMn for `slot` with the port's indicator protocol ([Scale] ProtocolN, "frames"
// when none is named): copies the scale's frame flags from the workstation's scale settings,
// and for "frames" the frame layout, opens the port with 1024-byte queues and applies the
// line configuration. False, with the port closed again and nothing shown, when the
// protocol is unknown or the port cannot be opened or the configuration cannot be built or
// applied.
bool openReadingSlot(Devices& dev, const DeviceSettings& s, int port, ReadingSlot& slot);

// One reading from the slot's port, by its protocol. For "frames": the first frame that
// opens at the oldest waiting byte, its weight field's value with the sign. 0 when no frame
// completed within 4 seconds; `noSignal` when not even a start character came.
Reading readWeight(Devices& dev, ReadingSlot& slot, const SignRule& sign, double nOldWei);

// +1 or -1 for a complete frame.
int frameSign(std::string_view frame, const SignRule& sign);

// The value of a weight field: the characters among "+-1234567890" read as a number,
// everything else dropped; a field holding a character below code 32 is rejected and gives
// `nOldWei`. Either is multiplied by `sign`.
double weightFieldValue(std::string_view field, double nOldWei, int sign = 1);

// Sends `text` and CR LF to the port of scale `scale` (1-4; other numbers send nothing),
// with that port's line configuration. A port that fails is tried again for up to 5
// seconds; then the message is dropped without a word. Blocks 0.5 seconds after writing.
void sendRespondMessage(Devices& dev, const DeviceSettings& s, int scale, std::string_view text);

}  // namespace kelvo
