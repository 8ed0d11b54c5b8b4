// The short beep of the dialogs: a 900 Hz tone lasting one clock tick (1/18.2 s). The
// numbered event sounds (TSOUND) are the devices' (devices/sounds.h).
#pragma once

#include "devices/sounds.h"

namespace kelvo {

class Runtime;

void BEEP(Runtime& rt);

}  // namespace kelvo
