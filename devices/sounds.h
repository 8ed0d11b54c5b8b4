// The workstation's sounds: the tones of the dialogs and the weight capture (playTone,
// playBeep), which last a number of ticks of the 18.2-per-second clock, and the numbered
// sounds: an event sound (playEventSound) and the spoken weight (speakWeight), played from the
// folder "sounds" of the table directory through the workstation's sound output. A missing
// file is silence; "Sound" "N" silences the numbered sounds.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

class Runtime;
class SoundOutput;

// One tick of the 18.2-per-second clock, about 55 ms.
inline constexpr std::chrono::milliseconds kClockTick{55};

// The short beep: 900 Hz for one tick.
inline constexpr int kBeepHertz = 900;

// A tone of `hertz` lasting `ticks` clock ticks; nothing for no ticks.
void tone(SoundOutput& out, int hertz, int ticks = 1);
void beep(SoundOutput& out);

// The same on the workstation's sound output (the ticket print's 200, 300 and 400 Hz of
// three ticks each, the maintenance's 800 Hz, the two-beep warning).
void playTone(Runtime& rt, int hertz, int ticks = 1);
void playBeep(Runtime& rt);

// The event sounds (playEventSound numbers) of the weighing window and the confirmations.
inline constexpr int kSoundWindowOpened = 3;
inline constexpr int kSoundConfirm = 8;     // before a yes/no question
inline constexpr int kSoundSaved = 10;
inline constexpr int kSoundNotSaved = 11;   // an entry cancelled or refused
inline constexpr int kSoundStoredTare = 13; // a stored empty weight taken

// Plays prefix + the number as two digits + ".wav". Without a mode it does not wait; mode
// 0 waits until the sound has played. Always true.
bool playEventSound(Runtime& rt, int number, int playMode = 1, std::string_view prefix = "TSound");

// The number sounds that speak `weight` in Thai, place by place (decimals are not spoken),
// followed by the unit word (21) unless `noUnit`. 12,340 gives 01 13 02 12 03 11 04 10 21.
std::vector<int> spokenNumbers(double weight, bool noUnit = false);

// Speaks `weight`, each number sound played to its end before the next.
void speakWeight(Runtime& rt, double weight, int noUnit = 0);

}  // namespace kelvo
