// The digital-output module that drives lamps and barriers at each weighing step
// (sendOutputPattern): an 8-byte message with the four lowest bits of a pattern, answered by the
// module with a line ending in CR LF. A module that is absent or silent costs 2 seconds per
// message and nothing else; nothing is ever reported.
#pragma once

#include <string>

#include "devices/device_settings.h"

namespace kelvo {

class Devices;

// STX, FF, bits 3 to 0 of `pattern` as "0"/"1", CR LF: pattern 10 gives 02 FF "1010" 0D 0A.
std::string outputMessage(int pattern);

// Sends `pattern` to the module on port "I/O" (1-4; any other port sends nothing) and
// waits up to 2 seconds for its answer, reopening the port while it fails.
// Returns whether the module answered (callers go on either way).
bool sendOutputPattern(Devices& dev, const DeviceSettings& s, int pattern);

// The pattern of weighing step k (1 new weighing, 2 capture running, 3 weight captured) for
// the truck direction ("Out#k" or "Out#k+3"), and whether a module is configured at all.
int stepPattern(const DeviceSettings& s, int step);
bool outputModuleConfigured(const DeviceSettings& s);

}  // namespace kelvo
