#include "devices/devices.h"

#include <algorithm>

#include "core/runtime.h"
#include "devices/port_map.h"
#include "devices/termios_ports.h"

namespace kelvo {

namespace {
// How long a clock-driven wait still looks for bytes in real time: a pseudo-terminal hands
// written bytes to the reading end a moment after the write returns.
constexpr std::chrono::milliseconds kGrace{20};
}  // namespace

Devices::Devices(Runtime& rt) : rt_(rt), ownPorts_(std::make_unique<TermiosPorts>()) {}
Devices::~Devices() = default;

SerialPorts& Devices::ports() {
  if (ports_) return *ports_;
  return *ownPorts_;
}

void Devices::setPortMap(PortMap map) { ownPorts_->setMap(std::move(map)); }

Clock& Devices::clock() { return rt_.clock(); }

WaitResult Devices::waitForBytes(SerialPort& port, std::chrono::milliseconds timeout) {
  if (timeout.count() <= 0) return WaitResult::TimedOut;
  if (mode_ == WaitMode::RealTime) {
    WaitResult r = port.waitReadable(timeout);
    if (r == WaitResult::LineLost) clock().pause(timeout);
    return r;
  }
  WaitResult r = port.waitReadable(std::min(timeout, kGrace));
  if (r != WaitResult::Ready) clock().pause(timeout);
  return r;
}

}  // namespace kelvo
