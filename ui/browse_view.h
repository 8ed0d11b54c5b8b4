// The browse widget: draws a BrowseModel (header, rows in their colours, the highlighted
// row) with a vertical scroll bar whose thumb is the current record's place in the index,
// and forwards keys, clicks and thumb drags to the model. Enter and a double click are the
// owning window's: it connects to enterPressed and doubleClicked.
#pragma once

#include <QWidget>

#include "shell/browse_model.h"

class QScrollBar;

namespace kelvo::ui {

class BrowseView final : public QWidget {
  Q_OBJECT
 public:
  explicit BrowseView(BrowseModel& model, QWidget* parent = nullptr);
  BrowseModel& model() { return model_; }
  // Reads the model again (after the owner moved the table) and redraws.
  void redraw();
  int rowHeight() const;
  int headerHeight() const { return rowHeight() + 4; }
  // The screen row under a point of the widget, -1 when none.
  int rowAt(QPoint p) const;
  QScrollBar* scrollBar() const { return bar_; }

 signals:
  void enterPressed();
  void doubleClicked(int row);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  void updateBar();
  std::vector<int> columnWidths() const;

  BrowseModel& model_;
  QScrollBar* bar_;
  bool updatingBar_ = false;
};

}  // namespace kelvo::ui
