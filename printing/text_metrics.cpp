#include "printing/text_metrics.h"

#include <algorithm>
#include <cstdlib>

namespace kelvo::printing {

namespace {
// Code page 874 marks written above or below the base character: MAI HAN-AKAT, SARA I to
// SARA UU, PHINTHU, and MAITAIKHU to YAMAKKAN.
bool combining(unsigned char c) { return c == 0xD1 || (c >= 0xD4 && c <= 0xDA) || (c >= 0xE7 && c <= 0xEE); }
}  // namespace

int spacingCharacters(std::string_view text) {
  int n = 0;
  for (unsigned char c : text)
    if (!combining(c)) ++n;
  return n;
}

int ApproximateMetrics::textWidth(const Font& font, std::string_view text) const {
  int each = font.width > 0 ? font.width : std::max(1, std::abs(font.height) / 2);
  return each * spacingCharacters(text);
}

int ApproximateMetrics::lineHeight(const Font& font) const {
  int h = std::abs(font.height);
  return font.height < 0 ? h + h / 4 : h;
}

int alignedStart(int x, int width, Align align) {
  switch (align) {
    case Align::Left: return x;
    case Align::Right: return std::max(0, x - width);
    case Align::Center: return std::max(0, x - width / 2);
  }
  return x;
}

}  // namespace kelvo::printing
