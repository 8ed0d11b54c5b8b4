#include "printing/document.h"

#include <cmath>
#include <stdexcept>

namespace kelvo::printing {

Document::Document(std::string name, int dpiX, int dpiY) : name_(std::move(name)), dpiX_(dpiX), dpiY_(dpiY) {
  if (dpiX <= 0 || dpiY <= 0) throw std::invalid_argument("print document: resolution must be positive");
}

void Document::startPage() {
  Page p;
  if (!pages_.empty()) p.paper = pages_.back().paper;
  pages_.push_back(std::move(p));
}

Page& Document::current() {
  if (pages_.empty()) startPage();
  return pages_.back();
}

void Document::setPaperSize(PaperSize size) { current().paper = size; }

void Document::text(int x, int y, std::string text, const Font& font, Align align) {
  current().ops.emplace_back(TextOp{x, y, std::move(text), font, align});
}

void Document::line(int x1, int y1, int x2, int y2, int penWidth) {
  current().ops.emplace_back(LineOp{x1, y1, x2, y2, penWidth});
}

void Document::bitmap(int x, int y, std::string path, int width, int height) {
  current().ops.emplace_back(BitmapOp{x, y, std::move(path), width, height});
}

void Document::metafile(std::string path, bool enhanced) {
  current().ops.emplace_back(MetafileOp{std::move(path), enhanced});
}

// The whole part of value × resolution / 100; the small allowance keeps 1.15 × 600 from
// becoming 689.
static int dots(double hundredths, int dpi) {
  double v = hundredths * dpi / 100.0;
  return static_cast<int>(v < 0 ? std::ceil(v - 1e-9) : std::floor(v + 1e-9));
}

int Document::dotsX(double hundredthsOfInch) const { return dots(hundredthsOfInch, dpiX_); }
int Document::dotsY(double hundredthsOfInch) const { return dots(hundredthsOfInch, dpiY_); }

std::vector<const TextOp*> texts(const Page& page) {
  std::vector<const TextOp*> out;
  for (const auto& op : page.ops)
    if (auto* t = std::get_if<TextOp>(&op)) out.push_back(t);
  return out;
}

}  // namespace kelvo::printing
