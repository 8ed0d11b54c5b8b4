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

QFont WeightDisplay::wordFontFor(int digitsPixels) const {
  // The state word is read from the same distance as the digits: two fifths of their size,
  // never smaller than the window's own text.
  QFont f = font();
  f.setBold(true);
  f.setPixelSize(std::max(QFontInfo(font()).pixelSize(), (digitsPixels * 2 + 4) / 5));
  return f;
}

void WeightDisplay::fit() {
  QRect box = contentsRect();
  int size = largest_;
  digits_ = weightFont(size);
  words_ = wordFontFor(size);
  // Shrink until the widest weight fits across and the digits with the word under them fit
  // down (a few steps at most: each starts from the ratio of what is needed to what there is).
  for (int i = 0; i < 40 && size > 6; ++i) {
    QFontMetrics m(digits_);
    int w = m.horizontalAdvance(widestWeight());
    int h = m.height() + QFontMetrics(words_).height();
    if (w <= box.width() && h <= box.height()) break;
    double ratio = std::min(static_cast<double>(box.width()) / std::max(1, w),
                            static_cast<double>(box.height()) / std::max(1, h));
    size = std::max(6, std::min(size - 1, static_cast<int>(size * ratio)));
    digits_.setPixelSize(size);
    words_ = wordFontFor(size);
  }
}

QRect WeightDisplay::digitsRect() const {
  QRect box = contentsRect();
  int digits = QFontMetrics(digits_).height();
  int block = digits + QFontMetrics(words_).height();
  return QRect(box.left(), box.top() + std::max(0, (box.height() - block) / 2), box.width(), digits);
}

QRect WeightDisplay::wordRect() const {
  QRect d = digitsRect();
  return QRect(d.left(), d.bottom() + 1, d.width(), QFontMetrics(words_).height());
}

void WeightDisplay::paintEvent(QPaintEvent*) {
  // The digits and the word under them as one block in the middle of the box.
  QPainter p(this);
  p.fillRect(rect(), background_);
  p.setPen(text_);
  p.setFont(digits_);
  p.drawText(digitsRect(), Qt::AlignCenter, weight_);
  p.setFont(words_);
  p.drawText(wordRect(), Qt::AlignCenter, word_);
}

}  // namespace kelvo::ui
