#include "ui/weight_display.h"

#include <QPainter>
#include <QResizeEvent>

namespace kelvo::ui {

QFont weightFont(int pixelSize) {
  QFont f;
  // LilyUPC maps to a Thai font through the program's fontconfig aliases; where that file is
  // not installed the families after it are the machine's own Thai fonts.
  f.setFamilies({"LilyUPC", "Purisa", "Loma", "Garuda", "Waree", "Tlwg Typo", "DejaVu Sans"});
  f.setPixelSize(pixelSize);
  f.setBold(true);
  return f;
}

WeightDisplay::WeightDisplay(int largestPixelSize, QWidget* parent)
    : QLabel(parent), largest_(largestPixelSize), digits_(weightFont(largestPixelSize)) {
  setMinimumSize(160, 60);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void WeightDisplay::show(const QString& weight, const QString& word, const QColor& text, const QColor& background) {
  weight_ = weight;
  word_ = word;
  text_ = text;
  background_ = background;
  setText(weight + " " + word);  // for the accessibility tools and the tests
  update();
}

void WeightDisplay::resizeEvent(QResizeEvent* e) {
  QLabel::resizeEvent(e);
  fit();
}

void WeightDisplay::fit() {
  QRect box = contentsRect();
  QFont small = font();
  int wordHeight = QFontMetrics(small).height();
  int room = std::max(10, box.height() - wordHeight);
  int size = largest_;
  digits_ = weightFont(size);
  // Shrink until the widest weight fits both ways (a few steps at most: start from the ratio).
  for (int i = 0; i < 40 && size > 6; ++i) {
    QFontMetrics m(digits_);
    int w = m.horizontalAdvance(widestWeight());
    if (w <= box.width() && m.height() <= room) break;
    int next = std::min(size - 1, static_cast<int>(size * std::min(static_cast<double>(box.width()) / std::max(1, w),
                                                                    static_cast<double>(room) / std::max(1, m.height()))));
    size = std::max(6, next);
    digits_.setPixelSize(size);
  }
}

void WeightDisplay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QRect box = contentsRect();
  p.fillRect(rect(), background_);
  p.setPen(text_);
  int wordHeight = fontMetrics().height();
  QRect digitsBox(box.left(), box.top(), box.width(), box.height() - wordHeight);
  p.setFont(digits_);
  p.drawText(digitsBox, Qt::AlignCenter, weight_);
  p.setFont(font());
  p.drawText(QRect(box.left(), box.bottom() - wordHeight + 1, box.width(), wordHeight), Qt::AlignCenter, word_);
}

}  // namespace kelvo::ui
