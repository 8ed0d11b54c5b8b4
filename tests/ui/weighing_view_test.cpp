#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "devices/devices.h"
#include "devices/pseudo_terminal.h"
#include "tests/weighing/window_site.h"
#include "tools/scale_sim/frame_layout.h"
#include "ui/weighing_window_view.h"

namespace kelvo {
namespace {

using weighing::Button;

// The real weighing window, offscreen, with an indicator on a pseudo-terminal as COM1: the
// operator clicks two-weighing, types the registration and the codes, reads the weight
// with W and saves; later the same truck weighs out. The record and its amounts are right.
TEST(WeighingView, WeighInAndOutWithTheIndicator) {
  test::WindowSite site("", /*systemClock=*/true);
  PseudoTerminal com1;
  PortMap map;
  map.setDevice(1, com1.slavePath());
  site.rt().component<Devices>().setPortMap(map);
  site.rt().vars().setPublic("NINTERV", Value::number(40));
  sim::FrameLayout layout;
  long weight = 14520;
  QTimer indicator;
  QObject::connect(&indicator, &QTimer::timeout, [&] { com1.send(layout.frame(weight)); });
  indicator.start(15);

  auto type = [](QLineEdit* f, const char* utf8) {
    ASSERT_NE(f, nullptr);
    ASSERT_FALSE(f->isReadOnly()) << f->objectName().toStdString();
    f->setFocus();
    f->selectAll();
    QTest::keyClicks(f, QString::fromUtf8(utf8));
    QTest::keyClick(f, Qt::Key_Return);
  };
  auto click = [](QAbstractButton* b) {
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled());
    b->click();
  };

  for (int pass = 0; pass < 2; ++pass) {
    ui::WeighingWindowView view(site.rt());
    bool done = false;
    QTimer::singleShot(0, &view, [&] {
      click(view.buttonWidget(Button::Two));
      type(view.fieldWidget("CSAY01"), "70-1234");
      if (pass == 0) {
        for (auto [field, code] : {std::pair{"CSAY02", "SAND"}, {"CSAY04", "C01"}, {"CSAY06", "P01"}, {"CSAY07", "S01"}})
          type(view.fieldWidget(field), code);
        click(view.buttonWidget(Button::WeighIn));  // the capture window runs until the weight is stable
      } else {
        EXPECT_TRUE(view.fieldWidget("CSAY28")->styleSheet().contains("255,200,200"));  // opened: pink
        EXPECT_TRUE(view.fieldWidget("CSAY01")->isReadOnly());
        click(view.buttonWidget(Button::WeighOut));
      }
      click(view.buttonWidget(Button::Save));
      EXPECT_FALSE(view.buttonWidget(Button::Save)->isEnabled());
      done = true;
      click(view.buttonWidget(Button::Exit));
    });
    QTimer watchdog;  // a window that never closes must not hang the suite
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] { view.done(0); });
    watchdog.start(20000);
    weighing::runWeighingWindow(site.rt(), view);
    EXPECT_TRUE(done);
    EXPECT_TRUE(watchdog.isActive()) << "the window did not close";
    weight = 5230;
  }
  EXPECT_EQ(site.records("WData"), 1u);
  EXPECT_EQ(site.wtext(1, "STAT"), "2");
  EXPECT_EQ(site.wdata(1, "W1").num(), 14520);
  EXPECT_EQ(site.wdata(1, "W2").num(), 5230);
  EXPECT_EQ(site.wdata(1, "SCALEIN").num(), 1);
  EXPECT_EQ(site.wdata(1, "SCALEOUT").num(), 1);
  EXPECT_EQ(site.wtext(1, "CARTYPE"), "SAND");
  EXPECT_EQ(site.wtext(1, "TICKET2"), "0000000001");
  EXPECT_TRUE(test::linesWith(site.out.str(), "MSG ").empty()) << site.out.str();
}

}  // namespace
}  // namespace kelvo
