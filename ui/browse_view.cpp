/*
 * Paints a scrolling grid over a BrowseModel, which holds the rows on screen, the current row, the
 * position and the count. The view draws the header, rows and column lines, keeps a vertical
 * scroll bar in step with the model and turns keys, clicks, the wheel and bar actions into model
 * moves. After a move, updateBar and update repaint; redraw first asks the model to refresh its
 * rows. updatingBar_ stops the bar's own signals from feeding back into the model while its value
 * is being set.
 */
#include "ui/browse_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "ui/qt_text.h"

namespace kelvo::ui {

namespace {

QColor qc(const BrowseColour& c) { return QColor(c.r, c.g, c.b); }

}  // namespace

BrowseView::BrowseView(BrowseModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setFocusPolicy(Qt::StrongFocus);
  bar_ = new QScrollBar(Qt::Vertical, this);
  bar_->setFocusPolicy(Qt::NoFocus);
  // Arrows and page clicks on the bar move like the keys; a drag goes to the k-th key.
  connect(bar_, &QScrollBar::actionTriggered, this, [this](int action) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: model_.down(); break;
      case QAbstractSlider::SliderSingleStepSub: model_.up(); break;
      case QAbstractSlider::SliderPageStepAdd: model_.pageDown(); break;
      case QAbstractSlider::SliderPageStepSub: model_.pageUp(); break;
      case QAbstractSlider::SliderToMinimum: model_.top(); break;
      case QAbstractSlider::SliderToMaximum: model_.bottom(); break;
      // Other actions, such as a drag of the thumb, are left to sliderMoved.
      default: return;
    }
    // The bar moves by itself after the action; set it from the model afterwards.
    QMetaObject::invokeMethod(this, [this] { redraw(); }, Qt::QueuedConnection);
  });
  connect(bar_, &QScrollBar::sliderMoved, this, [this](int value) {
    if (updatingBar_) return;
    // During a drag only a repaint is done; the full redraw comes when the thumb is released.
    model_.thumbTo(static_cast<std::uint32_t>(value));
    update();
  });
  connect(bar_, &QScrollBar::sliderReleased, this, [this] { redraw(); });
}

int BrowseView::rowHeight() const { return fontMetrics().height() + 4; }

// Columns with a width keep it, and the room left beside the bar is split evenly among the others,
// at least 40 each: 600 wide, bar 20, fixed 200 and two free columns give 190 each.
std::vector<int> BrowseView::columnWidths() const {
  const auto& cols = model_.columns();
  std::vector<int> w(cols.size(), 0);
  int fixed = 0, autos = 0;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    if (cols[i].width > 0) {
      w[i] = cols[i].width;
      fixed += w[i];
    } else {
      ++autos;
    }
  }
  int room = width() - bar_->width() - fixed;
  for (std::size_t i = 0; i < cols.size(); ++i)
    if (cols[i].width <= 0) w[i] = std::max(40, autos ? room / autos : 40);
  return w;
}

void BrowseView::redraw() {
  model_.refresh();
  updateBar();
  update();
}

void BrowseView::updateBar() {
  updatingBar_ = true;
  std::uint32_t n = model_.count();
  // The range runs from 1 to the count, or 0 to 0 when empty, capped at the largest int; a page
  // step is one screen of rows.
  bar_->setRange(n ? 1 : 0, static_cast<int>(std::min<std::uint32_t>(n, 0x7FFFFFFF)));
  bar_->setPageStep(model_.rowCount());
  bar_->setValue(static_cast<int>(model_.position()));
  updatingBar_ = false;
}

// Gives -1 for the header and for space below the last row.
int BrowseView::rowAt(QPoint p) const {
  if (p.y() < headerHeight()) return -1;
  int row = (p.y() - headerHeight()) / rowHeight();
  return row < static_cast<int>(model_.rows().size()) ? row : -1;
}

void BrowseView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = width() - bar_->width();
  p.fillRect(QRect(0, 0, w, height()), qc(model_.background));
  std::vector<int> widths = columnWidths();
  const int rh = rowHeight();
  // Header.
  p.fillRect(QRect(0, 0, w, headerHeight()), qc(model_.headerBackground));
  p.setPen(qc(model_.headerText));
  int x = 0;
  for (std::size_t c = 0; c < widths.size(); ++c) {
    p.drawText(QRect(x + 2, 0, widths[c] - 4, headerHeight()), Qt::AlignVCenter | Qt::AlignLeft,
               qs(model_.columns()[c].header));
    x += widths[c];
  }
  // Rows.
  const auto& rows = model_.rows();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    int y = headerHeight() + static_cast<int>(r) * rh;
    if (static_cast<int>(r) == model_.currentRow()) p.fillRect(QRect(0, y, w, rh), qc(model_.selectionBackground));
    p.setPen(qc(rows[r].textColour));
    x = 0;
    // A row with fewer cells than columns simply leaves the rest blank.
    for (std::size_t c = 0; c < widths.size() && c < rows[r].cells.size(); ++c) {
      Qt::Alignment a = Qt::AlignVCenter | (model_.columns()[c].rightAligned ? Qt::AlignRight : Qt::AlignLeft);
      p.drawText(QRect(x + 2, y, widths[c] - 4, rh), a, qs(rows[r].cells[c]));
      x += widths[c];
    }
  }
  p.setPen(Qt::darkGray);
  x = 0;
  for (int cw : widths) {
    x += cw;
    p.drawLine(x, 0, x, height());
  }
}

void BrowseView::resizeEvent(QResizeEvent*) {
  int bw = bar_->sizeHint().width();
  bar_->setGeometry(width() - bw, 0, bw, height());
  // Rows on screen follow from the height, at least 1: height 400, a header of 40 and rows of 20
  // give 18.
  model_.setRowCount(std::max(1, (height() - headerHeight()) / rowHeight()));
  redraw();
}

void BrowseView::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Down: model_.down(); break;
    case Qt::Key_Up: model_.up(); break;
    case Qt::Key_PageDown: model_.pageDown(); break;
    case Qt::Key_PageUp: model_.pageUp(); break;
    case Qt::Key_Home: model_.top(); break;
    case Qt::Key_End: model_.bottom(); break;
    case Qt::Key_Return:
    // Enter only emits enterPressed and leaves the bar and display alone; other unhandled keys go
    // to QWidget.
    case Qt::Key_Enter: emit enterPressed(); return;
    default: QWidget::keyPressEvent(e); return;
  }
  updateBar();
  update();
}

void BrowseView::mousePressEvent(QMouseEvent* e) {
  // Focus is taken even when the click misses every row.
  setFocus();
  int row = rowAt(e->position().toPoint());
  if (row < 0) return;
  model_.selectRow(row);
  updateBar();
  update();
}

void BrowseView::mouseDoubleClickEvent(QMouseEvent* e) {
  int row = rowAt(e->position().toPoint());
  if (row < 0) return;
  model_.selectRow(row);
  updateBar();
  update();
  // Emitted after the row is selected, so the receiver gets the new current row.
  emit doubleClicked(model_.currentRow());
}

void BrowseView::wheelEvent(QWheelEvent* e) {
  // One wheel notch is 120 units; smaller deltas give 0 steps, and a positive delta moves up.
  int steps = e->angleDelta().y() / 120;
  for (int i = 0; i < std::abs(steps); ++i) steps > 0 ? model_.up() : model_.down();
  updateBar();
  update();
}

}  // namespace kelvo::ui
