// The report and ticket fonts (the main window's FONTSEL 1-6) and the height floor. Heights are
// stored negative (character height) after a choice, scaled by the font ratio NFONTRATIO; a
// cancelled choice changes nothing but still writes the 18 keys of section "Font" (so a height
// below the floor is stored as "-8").
#pragma once

#include <optional>
#include <string>

#include "core/runtime.h"

namespace kelvo {

struct FontChoice {
  std::string face;   // as configured: a Windows name maps through the font aliases
  double height = 0;  // points, as the chooser shows them
  double width = 0;
};

class FontWindow {
 public:
  virtual ~FontWindow() = default;
  // The platform's font chooser on `preset`; nothing when cancelled.
  virtual std::optional<FontChoice> choose(const FontChoice& preset) = 0;
};

// Every height among CHEIGHT1..CHEIGHT6 below 8 in absolute value becomes "-8".
void floorFontHeights(Runtime& rt);
// The chooser for font `n` (1..6). False when the settings could not be written (said in a box).
bool chooseFont(Runtime& rt, int n, FontWindow& window);

}  // namespace kelvo
