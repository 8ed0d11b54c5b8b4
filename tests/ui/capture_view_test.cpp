#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "devices/weight_capture.h"
#include "tests/support/pty_site.h"
#include "tools/scale_sim/frame_layout.h"
#include "ui/weight_capture_view.h"

namespace kelvo {
namespace {

// The real capture window reading an indicator on a pseudo-terminal: it runs its own timer,
// shows the weight and closes itself once the weight is stable.
TEST(CaptureView, ReadsUntilStableAndClosesWithTheWeight) {
  test::PtySite site;
  site.devices().setWaitMode(WaitMode::RealTime);
  site.setNumber("NINTERV", 40);
  sim::FrameLayout layout;
  WeightCaptureView view;
  WeightCapture capture(site.devices(), site.settings(), view.timer());
  QTimer indicator;
  QObject::connect(&indicator, &QTimer::timeout, [&] { site.com(1).send(layout.frame(14520)); });
  indicator.start(15);
  QTimer watchdog;  // a capture that never settles must not hang the suite
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] { view.done(0); });
  watchdog.start(10000);
  view.run(capture);
  EXPECT_TRUE(watchdog.isActive()) << "the capture did not close by itself";
  EXPECT_EQ(capture.state(), CaptureState::Stable);
  EXPECT_EQ(capture.weight(), 14520);
  EXPECT_EQ(capture.weightText(), "14,520 Kg.");
}

}  // namespace
}  // namespace kelvo
