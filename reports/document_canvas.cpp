/*
 * Implements the ReportCanvas calls over a printing Document. Report fonts are converted once into
 * printing fonts sized in dots, and text and line calls pick them by a 1-based number, ignoring
 * numbers out of range. Measurements come from the print job when one was given, otherwise from
 * approximate metrics.
 */
#include "reports/document_canvas.h"

#include <algorithm>
#include <cmath>

#include "printing/text_metrics.h"

namespace kelvo::reports {

void DocumentCanvas::setFonts(const std::vector<ReportFont>& fonts) {
  // Only the first three fonts are taken; a shorter list leaves the remaining fonts as they were.
  for (std::size_t i = 0; i < fonts.size() && i < fonts_.size(); ++i) {
    printing::Font f;
    f.face = fonts[i].face;
    // Points go to dots at dpi/72: width 10 units at 0.5 points per unit and 300 dpi gives
    // 10*0.5*300/72 = 20.8, rounded to 21 dots.
    f.width = static_cast<int>(std::lround(fonts[i].width * fonts[i].pointsPerUnit * doc_.dpiX() / 72.0));
    f.height = static_cast<int>(std::lround(fonts[i].height * fonts[i].pointsPerUnit * doc_.dpiY() / 72.0));
    fonts_[i] = f;
  }
}

void DocumentCanvas::text(int y, int x, std::string_view text, int font, TextAlign align) {
  // Only fonts 1..3 exist; any other number draws nothing.
  if (font < 1 || font > 3) return;
  printing::Align a = align == TextAlign::Left    ? printing::Align::Left
                      : align == TextAlign::Right ? printing::Align::Right
                                                  : printing::Align::Center;
  doc_.text(x, y, std::string(text), fonts_[static_cast<std::size_t>(font - 1)], a);
}

void DocumentCanvas::line(int y1, int x1, int y2, int x2, int pen) {
  if (pen < 1 || pen > static_cast<int>(pens_.size())) return;
  // A pen number outside the list draws nothing, and a width below 1 is drawn 1 dot wide.
  doc_.line(x1, y1, x2, y2, std::max(1, pens_[static_cast<std::size_t>(pen - 1)]));
}

int DocumentCanvas::textWidth(std::string_view text, int font) const {
  // An unknown font measures 0 wide.
  if (font < 1 || font > 3) return 0;
  const printing::Font& f = fonts_[static_cast<std::size_t>(font - 1)];
  if (job_) return job_->textWidth(f, text);
  return printing::ApproximateMetrics().textWidth(f, text);
}

int DocumentCanvas::lineHeight(int font) const {
  // The height is never below 1, even for an unknown font.
  if (font < 1 || font > 3) return 1;
  const printing::Font& f = fonts_[static_cast<std::size_t>(font - 1)];
  return std::max(1, job_ ? job_->lineHeight(f) : printing::ApproximateMetrics().lineHeight(f));
}

// Without a print job the orientation cannot be changed and false is returned; with one, the page
// size is taken again so geometry() reports the turned page.
bool DocumentCanvas::setLandscape(bool on) {
  if (!job_) return false;
  doc_.setLandscape(on);
  page_ = job_->page(on);
  return true;
}

}  // namespace kelvo::reports
