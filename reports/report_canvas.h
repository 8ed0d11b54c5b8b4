// What a report draws on: pages of text in one of three report fonts and rules in one of
// three pens, at positions in printer dots from the top left corner of the printable area.
// The printing layer's recording job stands behind it in the program and the tools; tests
// record the calls. Texts are code-page-874 bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvo::reports {

enum class TextAlign { Left, Right, Center };  // text begins at x / ends at x / centred on x

// A configured font: face name, width and height as the configuration writes them (the
// height negative for a character height, as the site's printer settings have it).
struct ReportFont {
  std::string face;
  double width = 0;
  double height = 0;
  // Points per unit of width and height: 0.5 for the line programs' fonts, whose sizes
  // the report factor (2.0 by default) has doubled; 1 for the column reports' fonts.
  double pointsPerUnit = 1;
};

struct PageGeometry {
  int height = 0;  // printable height in dots
  int width = 0;   // printable width in dots
  int dpiY = 0;    // dots per inch, vertically
  int dpiX = 0;    // dots per inch, horizontally
};

class ReportCanvas {
 public:
  virtual ~ReportCanvas() = default;
  virtual PageGeometry geometry() const = 0;
  // Fonts 1..3 and pen widths 1..3 (in dots) for the pages that follow.
  virtual void setFonts(const std::vector<ReportFont>& fonts) = 0;
  virtual void setPens(const std::vector<int>& widths) = 0;
  virtual void startPage() = 0;
  virtual void endPage() = 0;
  virtual void text(int y, int x, std::string_view cp874, int font, TextAlign align) = 0;
  virtual void line(int y1, int x1, int y2, int x2, int pen) = 0;
  // Width of `text` in report font n and the line height of font n, in dots. By default a
  // twelfth of an inch per character and a sixth of an inch per line.
  virtual int textWidth(std::string_view text, int font) const;
  virtual int lineHeight(int font) const;
  // Turns the pages that follow to landscape (or back); geometry() follows. False when the
  // canvas cannot turn.
  virtual bool setLandscape(bool) { return false; }
  // Which section of a line program draws what follows (0 outside any): the rows of a
  // report's table form are the lines its detail section prints.
  virtual void section(char) {}
};

}  // namespace kelvo::reports
