#include "shell/sounds.h"

#include <cstdio>

#include "core/runtime.h"
#include "devices/devices.h"

namespace kelvo {

bool TSOUND(Runtime& rt, int number, int mode, const std::string& prefix) {
  if (rt.vars().text("CSOUND") != "Y") return true;
  char two[8];
  std::snprintf(two, sizeof two, "%02d", number % 100);
  std::filesystem::path file = rt.paths().resolve(rt.vars().text("CDRV1") + "sounds\\" + prefix + two + ".wav");
  std::error_code ec;
  if (file.empty() || !std::filesystem::exists(file, ec)) return true;
  rt.component<Devices>().sound().play(file, mode == 0);
  return true;
}

void BEEP(Runtime& rt) { rt.component<Devices>().sound().tone(900, std::chrono::milliseconds(55)); }

}  // namespace kelvo
