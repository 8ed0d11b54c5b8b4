// The numbered event sounds and the short beep. Sounds are WAV files in "sounds\" of the
// table directory, named prefix + two-digit number + ".wav"; they play only when the
// "Sound" setting is "Y", and a missing file is silence.
#pragma once

#include <string>

namespace kelvo {

class Runtime;

// Plays sound `number`: without waiting by default, or with `mode` 0 until it has played.
// Always true.
bool TSOUND(Runtime& rt, int number, int mode = 1, const std::string& prefix = "TSound");

// The short beep: a 900 Hz tone lasting one clock tick (1/18.2 s).
void BEEP(Runtime& rt);

}  // namespace kelvo
