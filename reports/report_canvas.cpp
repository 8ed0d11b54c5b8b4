/*
 * Default metrics: dpiX/12 dots per spacing character and dpiY/6 per line, never under one dot,
 * whatever the font.
 */
#include "reports/report_canvas.h"

#include "printing/text_metrics.h"

namespace kelvo::reports {

int ReportCanvas::textWidth(std::string_view text, int) const {
  return printing::spacingCharacters(text) * std::max(1, geometry().dpiX / 12);
}

int ReportCanvas::lineHeight(int) const { return std::max(1, geometry().dpiY / 6); }

}  // namespace kelvo::reports
