/*
 * Runs the whole program. It loads the configuration, applies the site's port map and scale
 * settings, closes every work area and resets the outputs. It then runs the log-in, and the main
 * window only after a successful log-in. Work areas are closed again on the way out.
 */
#include "shell/startup.h"

#include "core/runtime.h"
#include "devices/device_settings.h"
#include "devices/devices.h"
#include "devices/output_module.h"
#include "devices/port_map.h"
#include "shell/command_dispatch.h"
#include "shell/configuration.h"
#include "shell/main_window.h"
#include "shell/users.h"
#include "storage/work_areas.h"

namespace kelvo {

void applySiteDevices(Runtime& rt) {
  Devices& dev = rt.component<Devices>();
  dev.setPortMap(PortMap::fromSite([&rt](std::string_view key) { return siteSetting(rt, "Ports", key); }));
  dev.scaleSafety().configure(
      ScaleSettings::fromSite([&rt](std::string_view key) { return siteSetting(rt, "Scale", key); }));
}

void resetOutputs(Runtime& rt) {
  double port = rt.vars().number("CIOADDR");
  // The output pattern is sent only when CIOADDR lies strictly between 0 and 255, so a zero or
  // unset address sends nothing.
  if (port > 0 && port < 255) {
    Devices& dev = rt.component<Devices>();
    sendOutputPattern(dev, DeviceSettings::fromVariables(rt.vars()), static_cast<int>(rt.vars().number("CIOADDI")));
  }
}

int runProgram(Runtime& rt, std::optional<std::string_view> configArgument, ProgramUi& ui) {
  CallFrame frame(rt, "MAIN");
  loadConfiguration(rt, configArgument);
  applySiteDevices(rt);
  workAreas(rt).closeAll();
  resetOutputs(rt);
  ui.makeDialogFont();
  // CUSER is cleared before the log-in.
  rt.vars().setPublic("CUSER", Value::text(""));
  if (runLogIn(rt, ui.loginView())) {
    MainWindow window(rt, rt.component<CommandDispatch>());
    ui.runMainWindow(window);
  }
  workAreas(rt).closeAll();
  // The result is 0 whether or not the log-in succeeded.
  return 0;
}

}  // namespace kelvo
