// The numbered sounds: an event sound (TSOUND) and the spoken weight (NSOUND), played from
// the folder "sounds" of the table directory through the workstation's sound output. A
// missing file is silence; "Sound" "N" silences them all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

class Runtime;

// Plays prefix + the number as two digits + ".wav". Without a mode it does not wait; mode
// 0 waits until the sound has played. Always true.
bool TSOUND(Runtime& rt, int number, int playMode = 1, std::string_view prefix = "TSound");

// The number sounds that speak `weight` in Thai, place by place (decimals are not spoken),
// followed by the unit word (21) unless `noUnit`. 12,340 gives 01 13 02 12 03 11 04 10 21.
std::vector<int> spokenNumbers(double weight, bool noUnit = false);

// Speaks `weight`, each number sound played to its end before the next.
void NSOUND(Runtime& rt, double weight, int noUnit = 0);

}  // namespace kelvo
