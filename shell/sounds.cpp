#include "shell/sounds.h"

#include "core/runtime.h"
#include "devices/devices.h"

namespace kelvo {

void BEEP(Runtime& rt) { rt.component<Devices>().sound().tone(900, std::chrono::milliseconds(55)); }

}  // namespace kelvo
