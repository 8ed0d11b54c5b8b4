// Large weight digits that always fit their box: the font (the site's font for the weight,
// or the best Thai font of the machine standing in for it) shrinks until the widest weight
// an indicator can send, seven digits with sign and separators and " Kg.", fits the
// label's contents rectangle, so a weight is never clipped to a wrong number. Right under
// the digits the state is written as a word, two fifths of their size, as well as shown by
// the colours, for operators who cannot tell the colours apart.
#pragma once

#include <QLabel>

namespace kelvo::ui {

class WeightDisplay final : public QLabel {
  Q_OBJECT
 public:
  // The widest text the display must hold.
  static QString widestWeight() { return QStringLiteral("-9,999,999 Kg."); }
  explicit WeightDisplay(int largestPixelSize, QWidget* parent = nullptr);
  // The weight text and the state word under it, in the state's colours.
  void show(const QString& weight, const QString& word, const QColor& text, const QColor& background);
  const QString& weightText() const { return weight_; }
  const QString& word() const { return word_; }
  // The fonts the digits and the word are drawn in now, and where they are drawn.
  QFont digitsFont() const { return digits_; }
  QFont wordFont() const { return words_; }
  QRect digitsRect() const;
  QRect wordRect() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  void fit();
  QFont wordFontFor(int digitsPixels) const;

  int largest_;
  QFont digits_;
  QFont words_;
  QString weight_;
  QString word_;
  QColor text_ = Qt::green;
  QColor background_ = Qt::black;
};

// The weight font: the configured family first, then the Thai fonts that stand in for it.
QFont weightFont(int pixelSize);

}  // namespace kelvo::ui
