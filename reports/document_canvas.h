// A report drawn into a printing-layer Document: the canvas of every report in the program
// and the tools. The page geometry is the print job's printable page; font sizes are taken
// in points (times the font's points per unit) and turned into the document's dots.
#pragma once

#include <vector>

#include "printing/document.h"
#include "printing/printers.h"
#include "reports/report_canvas.h"

namespace kelvo::reports {

class DocumentCanvas final : public ReportCanvas {
 public:
  // `job` (optional) measures texts with the printer's fonts and gives the turned page.
  DocumentCanvas(printing::Document& doc, printing::PageSize page, const printing::PrintJob* job = nullptr)
      : doc_(doc), page_(page), job_(job) {}

  PageGeometry geometry() const override { return {page_.height, page_.width, doc_.dpiY(), doc_.dpiX()}; }
  void setFonts(const std::vector<ReportFont>& fonts) override;
  void setPens(const std::vector<int>& widths) override { pens_ = widths; }
  void startPage() override { doc_.startPage(); }
  void endPage() override {}
  void text(int y, int x, std::string_view text, int font, TextAlign align) override;
  void line(int y1, int x1, int y2, int x2, int pen) override;
  int textWidth(std::string_view text, int font) const override;
  int lineHeight(int font) const override;
  bool setLandscape(bool on) override;

  // The printing font of report font n (1..3).
  const printing::Font& font(int n) const { return fonts_[static_cast<std::size_t>(n - 1)]; }

 private:
  printing::Document& doc_;
  printing::PageSize page_;
  const printing::PrintJob* job_;
  std::vector<printing::Font> fonts_{3};
  std::vector<int> pens_{1, 3, 6};
};

}  // namespace kelvo::reports
