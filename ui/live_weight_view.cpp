/*
 * A widget with one WeightDisplay per scale reported by LiveWeight, redrawn on a timer. refresh
 * polls the reader and paints each scale in its state's colours. release stops the timer and the
 * reader; resume restarts both. With no scales the view hides itself and never starts the timer.
 */
#include "ui/live_weight_view.h"

#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "core/runtime.h"
#include "devices/devices.h"
#include "devices/weight_capture.h"
#include "ui/weight_display.h"

namespace kelvo::ui {

LiveWeightView::LiveWeightView(Runtime& rt, QWidget* parent) : QWidget(parent) {
  DeviceSettings s = DeviceSettings::fromVariables(rt.vars());
  live_ = std::make_unique<LiveWeight>(rt.component<Devices>(), s);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  for (const LiveWeight::Scale& sc : live_->scales()) {
    auto* caption = new QLabel(QString::fromUtf8("เครื่องชั่ง %1").arg(sc.port), this);
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet("color: white; background: blue;");
    layout->addWidget(caption);
    auto* d = new WeightDisplay(64, this);
    d->setObjectName(QString("scale%1").arg(sc.port));
    d->setMinimumSize(200, 90);
    layout->addWidget(d, 1);
    displays_.push_back(d);
  }
  layout->addStretch(0);
  setVisible(!displays_.empty());
  refresh();
  connect(&timer_, &QTimer::timeout, this, &LiveWeightView::refresh);
  // The interval is the configured timer but never below 50 ms, so a setting of 10 polls every 50
  // ms.
  if (!displays_.empty()) timer_.start(std::max(50, s.timerMs));
}

LiveWeightView::~LiveWeightView() = default;

void LiveWeightView::release() {
  timer_.stop();
  live_->release();
  // One refresh after release paints whatever the reader reports once released.
  refresh();
}

void LiveWeightView::resume() {
  live_->resume();
  // start with no argument reuses the interval set in the constructor.
  if (!displays_.empty()) timer_.start();
}

void LiveWeightView::refresh() {
  live_->poll();
  const auto& scales = live_->scales();
  // Scales and displays are paired by index, stopping at the shorter list.
  for (std::size_t i = 0; i < scales.size() && i < displays_.size(); ++i) {
    const LiveWeight::Scale& sc = scales[i];
    // The capture window's colours: black on green moving, red on green stable, white on
    // black without a signal.
    QColor text = Qt::white, background = Qt::black;
    if (sc.state == LiveWeight::State::Moving) text = Qt::black, background = QColor(0, 255, 0);
    if (sc.state == LiveWeight::State::Stable) text = QColor(255, 0, 0), background = QColor(0, 255, 0);
    bool reading = sc.state == LiveWeight::State::Moving || sc.state == LiveWeight::State::Stable;
    // Only a moving or stable scale shows a number; any other state shows a dash.
    QString weight = reading ? QString::fromStdString(weightDisplayText(sc.weight)) : QStringLiteral("-");
    displays_[i]->show(weight, QString::fromUtf8(liveStateWord(sc.state)), text, background);
  }
}

}  // namespace kelvo::ui
