// How wide a text prints in a font, in dots: what right-ending and centred texts, and a
// report laying out its columns, need to know before the page is drawn. A PrintJob
// measures with the real font of its printer; ApproximateMetrics is the estimate for
// places without one (a recording made for a test, a report sized before the printer is
// known).
#pragma once

#include <string_view>

#include "printing/document.h"

namespace kelvo::printing {

class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  // Width of `text` (code-page-874 bytes) in `font`, in dots of the job's resolution.
  virtual int textWidth(const Font& font, std::string_view text) const = 0;
  // Line height of `font` in dots (ascent, descent and leading).
  virtual int lineHeight(const Font& font) const = 0;
};

// Every character that takes room counts the font's width (half its height when the width
// is 0); Thai vowel and tone marks above and below the line take none.
class ApproximateMetrics final : public TextMetrics {
 public:
  int textWidth(const Font& font, std::string_view text) const override;
  int lineHeight(const Font& font) const override;
};

// Number of characters of a code-page-874 text that take room on the line.
int spacingCharacters(std::string_view text);

// The x at which an aligned text of width `width` begins: never left of 0.
int alignedStart(int x, int width, Align align);

}  // namespace kelvo::printing
