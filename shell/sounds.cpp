/*
 * Turns tone lengths in clock ticks into durations and plays them on the runtime's devices.
 */
#include "shell/sounds.h"

#include "core/runtime.h"
#include "devices/devices.h"

namespace kelvo {

void TONE(Runtime& rt, int hertz, int ticks) {
  if (ticks <= 0) return;
  rt.component<Devices>().sound().tone(hertz, kClockTick * ticks);
}

void BEEP(Runtime& rt) { TONE(rt, 900, 1); }

}  // namespace kelvo
