// A workstation whose COM ports are pseudo-terminals: the test plays the indicator or the
// output module at the master ends, the code under test opens the slave ends through the
// real termios port layer. The workstation's clock is a manual one and device waits are
// clock-driven, so a 4-second silence costs no real 4 seconds.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "core/value.h"
#include "devices/device_settings.h"
#include "devices/devices.h"
#include "devices/pseudo_terminal.h"
#include "devices/termios_ports.h"
#include "tests/support/scripted_services.h"

namespace kelvo::test {

struct PtySite {
  PtySite() {
    PortMap map;
    for (int n = 1; n <= 4; ++n) {
      pty[n - 1] = std::make_unique<PseudoTerminal>();
      map.setDevice(n, pty[n - 1]->slavePath());
    }
    ports.setMap(map);
    devices().usePorts(&ports);
    devices().setWaitMode(WaitMode::ClockDriven);
  }
  Devices& devices() { return ws.rt.component<Devices>(); }
  PseudoTerminal& com(int n) { return *pty[n - 1]; }
  // Sends bytes on COMn and waits until the reading end has them.
  void send(int n, std::string_view bytes) {
    com(n).send(bytes);
    com(n).settle();
  }
  void set(std::string_view name, std::string text) { ws.rt.vars().setPublic(name, Value::text(std::move(text))); }
  void setNumber(std::string_view name, double v) { ws.rt.vars().setPublic(name, Value::number(v)); }
  DeviceSettings settings() { return DeviceSettings::fromVariables(ws.rt.vars()); }

  TestWorkstation ws;
  std::array<std::unique_ptr<PseudoTerminal>, 4> pty;
  TermiosPorts ports;
};

}  // namespace kelvo::test
