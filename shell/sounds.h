// The tones of the dialogs: a tone lasts a number of ticks of the 18.2-per-second clock;
// the short beep is 900 Hz for one tick. The numbered event sounds (TSOUND) are the
// devices' (devices/sounds.h).
#pragma once

#include <chrono>

#include "devices/sounds.h"

namespace kelvo {

class Runtime;

// One tick of the 18.2-per-second clock, about 55 ms.
inline constexpr std::chrono::milliseconds kClockTick{55};

// A tone of `hertz` lasting `ticks` clock ticks (the ticket print's 200, 300 and 400 Hz of
// three ticks each, the maintenance's 800 Hz, the two-beep warning).
void TONE(Runtime& rt, int hertz, int ticks = 1);

// The short beep: 900 Hz for one tick.
void BEEP(Runtime& rt);

}  // namespace kelvo
