/*
 * Shows a WeightCapture as a modal dialog and passes the operator's actions and a single-shot
 * timer's ticks to it. run binds the capture, shows or hides the scale field and Cancel according
 * to its settings, and starts reading from a zero-delay callback once the dialog's event loop
 * runs. Accept, Cancel and every tick call the capture first, then draw repaints from its state,
 * then closeIfAsked ends the dialog when the capture reports it is closing. The close box and
 * Escape go through requestClose, so the capture decides whether the window may close.
 */
#include "ui/weight_capture_view.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <string_view>

#include "ui/weight_display.h"

namespace kelvo {

namespace {
// The window's own Thai labels, written in UTF-8 in this file.
QString label(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())); }
}  // namespace

WeightCaptureView::WeightCaptureView(QWidget* parent) : QDialog(parent) {
  setModal(true);
  setWindowTitle(label("  ค่าน้ำหนักจากเครื่องชั่ง"));
  setStyleSheet("QDialog { background: blue; } QLabel { color: white; }");
  // Single-shot: each timeout ends the timer, so another tick comes only after the capture calls
  // start again through the CaptureTimer interface.
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &WeightCaptureView::tick);

  auto* layout = new QVBoxLayout(this);
  auto* scaleRow = new QHBoxLayout;
  scaleLabel_ = new QLabel("Scale", this);
  scaleField_ = new QLineEdit(this);
  scaleField_->setMaxLength(1);
  scaleField_->setFixedWidth(40);
  scaleRow->addWidget(scaleLabel_);
  scaleRow->addWidget(scaleField_);
  scaleRow->addStretch();
  layout->addLayout(scaleRow);

  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::Box);
  auto* panelLayout = new QVBoxLayout(panel);
  // 80 px digits, smaller when the window is too narrow for the widest weight.
  display_ = new ui::WeightDisplay(80, panel);
  display_->setObjectName("weight");
  display_->setMinimumSize(24 * 16, 110);
  panelLayout->addWidget(display_);
  layout->addWidget(panel);

  auto* buttons = new QHBoxLayout;
  accept_ = new QPushButton(label("ยอมรับ"), this);
  cancel_ = new QPushButton(label("ยกเลิก"), this);
  buttons->addStretch();
  buttons->addWidget(accept_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);

  // The capture records the choice, draw shows the resulting state, and only then may closeIfAsked
  // end the dialog; the click itself never closes it.
  connect(accept_, &QPushButton::clicked, this, [this] {
    capture_->accept();
    draw();
    closeIfAsked();
  });
  connect(cancel_, &QPushButton::clicked, this, [this] {
    capture_->cancel();
    draw();
    closeIfAsked();
  });
  // The text is rewritten only when it holds lower-case letters, so an edit that needs no change
  // leaves the field as typed.
  connect(scaleField_, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (t != t.toUpper()) scaleField_->setText(t.toUpper());
  });
  connect(scaleField_, &QLineEdit::returnPressed, this, [this] {
    // A refused entry keeps the focus in the field.
    if (!capture_->chooseScale(scaleField_->text().toStdString())) scaleField_->selectAll();
    // Redraws whether the scale was taken or refused, so the display and the field's enabled state
    // follow the capture.
    draw();
  });
}

void WeightCaptureView::run(WeightCapture& capture) {
  capture_ = &capture;
  scaleLabel_->setVisible(capture.asksForScale());
  scaleField_->setVisible(capture.asksForScale());
  cancel_->setVisible(capture.hasCancel());
  draw();
  // Deferred to the first pass of the event loop that exec starts, so startReading and the focus
  // request act on a dialog that is already shown.
  QTimer::singleShot(0, this, [this] {
    capture_->startReading();
    if (capture_->asksForScale()) scaleField_->setFocus();
    draw();
  });
  // Blocks until done or reject ends the dialog; the timer is then stopped and the pointer
  // cleared, so a late tick or draw returns at its null check.
  exec();
  timer_.stop();
  capture_ = nullptr;
}

void WeightCaptureView::start(std::chrono::milliseconds interval) { timer_.start(static_cast<int>(interval.count())); }
void WeightCaptureView::stop() { timer_.stop(); }

void WeightCaptureView::tick() {
  if (!capture_) return;
  capture_->readStep();
  draw();
  closeIfAsked();
}

void WeightCaptureView::draw() {
  if (!capture_) return;
  DisplayColours c = capture_->colours();
  // The word starts as the no-signal word and is replaced for the three known states; a refusal
  // overrides the word of any state.
  const char* word = "ไม่มีสัญญาณ";
  switch (capture_->state()) {
    case CaptureState::WaitingZero: word = "รอค่าศูนย์"; break;
    case CaptureState::Moving: word = "ไม่นิ่ง"; break;
    case CaptureState::Stable: word = "นิ่ง"; break;
    default: break;
  }
  if (capture_->refused()) word = "ไม่รับน้ำหนักนี้";  // stable, but the scale's checks refused it
  display_->show(QString::fromStdString(capture_->weightText()), label(word), QColor(c.text.r, c.text.g, c.text.b),
                 QColor(c.background.r, c.background.g, c.background.b));
  scaleField_->setEnabled(capture_->scaleFieldEnabled());
}

void WeightCaptureView::closeIfAsked() {
  // done is called directly rather than reject, so requestClose is not asked a second time for a
  // close the capture already requested.
  if (capture_ && capture_->closing()) done(QDialog::Accepted);
}

void WeightCaptureView::closeEvent(QCloseEvent* e) {
  // The window closes only once the capture allows it, whatever asks it to close.
  if (capture_ && !capture_->requestClose()) e->ignore();
  else QDialog::closeEvent(e);
}

// Escape arrives here; with no capture bound the dialog closes as usual, otherwise only when
// requestClose agrees.
void WeightCaptureView::reject() {
  if (!capture_ || capture_->requestClose()) QDialog::reject();
}

}  // namespace kelvo
