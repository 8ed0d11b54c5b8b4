// The weighing window's live read-out: one large weight display per configured scale,
// refreshed every "Timer" milliseconds from a LiveWeight, which never waits on a port. The
// weighing window releases the ports before a capture and resumes afterwards.
#pragma once

#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "devices/live_weight.h"

namespace kelvo {
class Runtime;
}

namespace kelvo::ui {

class WeightDisplay;

class LiveWeightView final : public QWidget {
  Q_OBJECT
 public:
  LiveWeightView(Runtime& rt, QWidget* parent = nullptr);
  ~LiveWeightView() override;
  void release();
  void resume();
  // One refresh now (the timer's step).
  void refresh();
  const std::vector<WeightDisplay*>& displays() const { return displays_; }
  LiveWeight& reader() { return *live_; }

 private:
  std::unique_ptr<LiveWeight> live_;
  std::vector<WeightDisplay*> displays_;
  QTimer timer_;
};

}  // namespace kelvo::ui
