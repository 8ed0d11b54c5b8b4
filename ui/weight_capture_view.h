// The capture window in Qt: large digits in the colours of the capture state, Accept (and
// Cancel when configured), the scale field when the operator must choose. Thin: it draws the
// WeightCapture presenter and forwards the operator's actions and the timer's ticks.
#pragma once

#include <QDialog>
#include <QTimer>

#include "devices/weight_capture.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kelvo {

namespace ui {
class WeightDisplay;
}

class WeightCaptureView final : public QDialog, public CaptureWindow, private CaptureTimer {
  Q_OBJECT
 public:
  explicit WeightCaptureView(QWidget* parent = nullptr);
  CaptureTimer& timer() override { return *this; }
  // Shows the window modally; startReading runs once it is open.
  void run(WeightCapture& capture) override;
  ui::WeightDisplay* display() const { return display_; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void start(std::chrono::milliseconds interval) override;
  void stop() override;
  void tick();
  void draw();
  void closeIfAsked();

  WeightCapture* capture_ = nullptr;
  QTimer timer_;
  ui::WeightDisplay* display_ = nullptr;
  QLabel* scaleLabel_ = nullptr;
  QLineEdit* scaleField_ = nullptr;
  QPushButton* accept_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace kelvo
