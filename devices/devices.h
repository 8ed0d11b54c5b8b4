// The devices of one workstation, held by its Runtime (rt.component<Devices>()): the
// serial ports, the sound output and how device waits pass. The program plugs in the real
// services at start-up; a test plugs in its own. Nothing here is global, so two
// workstations in one process each have their own ports.
#pragma once

#include <chrono>
#include <memory>

#include "core/clock.h"
#include "devices/indicator_protocol.h"
#include "devices/port_map.h"
#include "devices/scale_safety.h"
#include "devices/serial_port.h"
#include "devices/sound_output.h"

namespace kelvo {

class Runtime;
class TermiosPorts;

// How a device wait lets time pass. RealTime: block in poll until bytes come or the
// time-out ends. ClockDriven: look briefly for bytes already on their way, and when none
// come let the workstation's clock pass the whole time-out; this is for a clock a test
// moves by hand, where a 4-second silence must cost no real 4 seconds.
enum class WaitMode { RealTime, ClockDriven };

class Devices {
 public:
  explicit Devices(Runtime& rt);
  ~Devices();

  // The serial ports: by default termios with the port map set here (the defaults until
  // start-up gives the site's).
  SerialPorts& ports();
  void usePorts(SerialPorts* ports) { ports_ = ports; }
  void setPortMap(PortMap map);
  // The sound output: silence until the program plugs one in.
  SoundOutput& sound() { return sound_ ? *sound_ : silence_; }
  void useSound(SoundOutput* s) { sound_ = s; }

  // The indicator protocols the ports may read with ("frames" and any added at start-up).
  IndicatorProtocols& indicatorProtocols() { return protocols_; }
  // The scales' limits and their return-to-zero state, for as long as this workstation runs.
  ScaleSafety& scaleSafety() { return scaleSafety_; }

  WaitMode waitMode() const { return mode_; }
  void setWaitMode(WaitMode m) { mode_ = m; }
  Clock& clock();

  // Waits for bytes on `port` for up to `timeout` as the wait mode says. A line that is
  // lost counts as silence for the whole time-out (the clock passes it) rather than
  // returning at once, so that callers that loop until a deadline never spin.
  WaitResult waitForBytes(SerialPort& port, std::chrono::milliseconds timeout);
  // A pause between two attempts at a device (reopening a port that failed).
  void pause(std::chrono::milliseconds d) { clock().pause(d); }

 private:
  Runtime& rt_;
  std::unique_ptr<TermiosPorts> ownPorts_;
  SerialPorts* ports_ = nullptr;
  SilentSound silence_;
  SoundOutput* sound_ = nullptr;
  WaitMode mode_ = WaitMode::RealTime;
  ScaleSafety scaleSafety_;
  IndicatorProtocols protocols_;
};

}  // namespace kelvo
