// The scale's limits at the real capture window, from the weighing window's keys: the
// indicator on a pseudo-terminal, the limits from [Scale] of the site's KELVO.INI, the
// operator's answers through the message service, the record and the audit trail read back.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

#include "core/cp874.h"
#include "devices/devices.h"
#include "devices/pseudo_terminal.h"
#include "shell/startup.h"
#include "tests/support/recording_devices.h"
#include "tests/weighing/window_site.h"
#include "tools/scale_sim/frame_layout.h"
#include "ui/weight_capture_view.h"
#include "ui/weighing_window_view.h"

namespace kelvo {
namespace {

// A weighing site whose KELVO.INI carries `scale` as its [Scale] section, with the
// indicator on COM1 sending `weight` every 15 ms, or what `next` says it sends now.
struct ScaleStation {
  test::WindowSite site;
  PseudoTerminal com1;
  test::RecordingSound sound;
  sim::FrameLayout layout;
  long weight = 14520;
  std::function<void()> next;  // called before each frame: may change the weight
  QTimer indicator;

  explicit ScaleStation(const std::string& scale, bool right14 = true)
      : site("[Scale]\r\n" + scale, /*systemClock=*/true) {
    applySiteDevices(site.rt());  // the limits, read from the file as the program does
    PortMap map;
    map.setDevice(1, com1.slavePath());
    devices().setPortMap(map);
    devices().useSound(&sound);
    site.rt().vars().setPublic("NINTERV", Value::number(40));
    if (!right14) site.rt().vars().setPublic("CTRUSTEE", Value::text(test::trustee({14})));
    QObject::connect(&indicator, &QTimer::timeout, [this] {
      if (next) next();
      com1.send(layout.frame(weight));
    });
    indicator.start(15);
  }
  Devices& devices() { return site.rt().component<Devices>(); }
  std::string out() const { return site.out.str(); }

  // Opens the weighing window and runs `operatorActs` in it; the window must close itself.
  void session(const std::function<void(ui::WeighingWindowView&)>& operatorActs) {
    ui::WeighingWindowView view(site.rt());
    QTimer::singleShot(0, &view, [&] {
      view.activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
      operatorActs(view);
      if (view.isVisible()) view.done(0);
    });
    QTimer watchdog;  // a window that never closes must not hang the suite
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      if (QWidget* m = QApplication::activeModalWidget(); m && m != &view) static_cast<QDialog*>(m)->done(0);
      view.done(0);
    });
    watchdog.start(30000);
    weighing::runWeighingWindow(site.rt(), view);
    EXPECT_TRUE(watchdog.isActive()) << "the window did not close";
  }

  // The Audit entries as "DESCRIP|OLDDATA|NEWDATA|TICKET", blanks trimmed.
  std::vector<std::string> audit() {
    std::vector<std::string> v;
    WorkAreas& w = workAreas(site.rt());
    w.select(0);
    EXPECT_TRUE(NET_USE(site.rt(), site.dir.prefix() + "Audit", false, 0, "AUDITREAD"));
    WorkArea& a = w.current();
    for (std::uint32_t r = 1; r <= a.reccount(); ++r) {
      a.goTo(r);
      auto f = [&](const char* name) { return toUtf8Lossy(trimBlanks(a.field(name).asText())); };
      v.push_back(f("DESCRIP") + "|" + f("OLDDATA") + "|" + f("NEWDATA") + "|" + f("TICKET"));
    }
    a.close();
    return v;
  }
};

QWidget* focused(QWidget& view) {
  QWidget* modal = QApplication::activeModalWidget();
  if (!view.isActiveWindow() && (!modal || modal == &view)) {
    view.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
  }
  QWidget* w = view.focusWidget();
  return w ? w : &view;
}
void key(QWidget& v, Qt::Key k) { QTest::keyClick(focused(v), k); }

// Once `ready` holds, Escape on the capture window (allowed once a weight was refused).
void leaveCaptureWhen(std::function<bool()> ready) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, ready] {
    auto* capture = qobject_cast<WeightCaptureView*>(QApplication::activeModalWidget());
    if (!capture || !ready()) return;
    QTest::keyClick(capture, Qt::Key_Escape);
    poll->deleteLater();
  });
  poll->start(20);
}

// F5, a registration, Tab, F7: the capture window reads the indicator.
void weighIn(ui::WeighingWindowView& v, const char* truck) {
  key(v, Qt::Key_F5);
  QTest::keyClicks(focused(v), truck);
  key(v, Qt::Key_Tab);
  key(v, Qt::Key_F7);
}

// Each check refuses a stable weight at the capture window: the operator without right 14
// reads why, is asked nothing, leaves the window with Escape, and no weight is taken.
TEST(ScaleSafetyView, EachCheckRefusesTheWeight) {
  struct Case {
    const char* scale;
    long weight;
    const char* says;
  } cases[] = {
      {"Capacity1=10000\r\n", 14520, "เครื่องชั่ง 1: น้ำหนัก 14,520 กก. เกินพิกัดเครื่องชั่ง 10,000 กก."},
      {"MinWeight1=20000\r\n", 14520, "เครื่องชั่ง 1: น้ำหนัก 14,520 กก. ต่ำกว่าน้ำหนักขั้นต่ำ 20,000 กก."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    ScaleStation st(c.scale, /*right14=*/false);
    st.weight = c.weight;
    st.session([&](ui::WeighingWindowView& v) {
      leaveCaptureWhen([&] { return st.out().find("MSG ") != std::string::npos; });
      weighIn(v, "70-1234");
    });
    std::vector<std::string> msgs = test::linesWith(st.out(), "MSG ");
    ASSERT_EQ(msgs.size(), 1u) << st.out();  // the refusal only, not "the reading was cancelled"
    EXPECT_NE(msgs[0].find(c.says), std::string::npos) << msgs[0];
    EXPECT_TRUE(test::linesWith(st.out(), "ASK " + std::string("  ส่วนการอ่านค่าน้ำหนัก")).empty()) << st.out();
    EXPECT_EQ(st.site.records("WData"), 0u);
    EXPECT_TRUE(st.audit().empty());
  }
}

// A user with right 14 is asked; yes takes the weight, saves it and writes one audit
// entry naming the check; no leaves the weight untaken and the trail empty.
TEST(ScaleSafetyView, RightFourteenOverridesAndTheTrailNamesTheCheck) {
  for (bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    ScaleStation st("Capacity1=10000\r\n");
    st.site.session.queueAnswer(yes);
    st.session([&](ui::WeighingWindowView& v) {
      if (!yes) leaveCaptureWhen([&] { return st.out().find("ASK ") != std::string::npos; });
      weighIn(v, "70-1234");
      if (yes) key(v, Qt::Key_F10);
    });
    std::vector<std::string> asked = test::linesWith(st.out(), "ASK ");
    ASSERT_EQ(asked.size(), 1u) << st.out();
    EXPECT_NE(asked[0].find("เกินพิกัดเครื่องชั่ง 10,000 กก. ยอมรับน้ำหนักนี้หรือไม่ ?"), std::string::npos);
    if (yes) {
      ASSERT_EQ(st.site.records("WData"), 1u) << st.out();
      EXPECT_EQ(st.site.wdata(1, "W1").num(), 14520);
      std::vector<std::string> trail = st.audit();
      ASSERT_EQ(trail.size(), 1u);
      EXPECT_EQ(trail[0], "เกินพิกัดเครื่องชั่ง|10000|14520|" + st.site.wtext(1, "TICKET1"));
    } else {
      EXPECT_EQ(st.site.records("WData"), 0u);
      EXPECT_TRUE(st.audit().empty());
    }
  }
}

// With a zero band, the truck after a weighing is refused while the scale has not read
// within the band since; once the scale has been empty, the next stable weight is taken
// in the same capture window.
TEST(ScaleSafetyView, TheNextTruckWaitsUntilTheScaleHasBeenEmpty) {
  ScaleStation st("ZeroBand1=50\r\n");
  st.session([&](ui::WeighingWindowView& v) {
    weighIn(v, "70-1234");  // the first truck: nothing weighed before it
    key(v, Qt::Key_F10);
  });
  ASSERT_EQ(st.site.records("WData"), 1u) << st.out();
  EXPECT_FALSE(st.devices().scaleSafety().clear(1));

  // The second truck's W pressed while the first still stands on the scale; the answer
  // No leaves the capture reading. Then the scale empties, and the second truck drives on.
  st.site.session.queueAnswer(false);
  bool emptied = false;
  st.next = [&] {
    if (st.out().find("ASK ") == std::string::npos) return;  // not refused yet
    if (!emptied) emptied = st.devices().scaleSafety().clear(1);
    st.weight = emptied ? 9000 : -20;  // a scale just emptied may read a little off zero
  };
  st.session([&](ui::WeighingWindowView& v) {
    weighIn(v, "80-5555");
    key(v, Qt::Key_F10);
  });
  std::vector<std::string> asked = test::linesWith(st.out(), "ASK ");
  ASSERT_EQ(asked.size(), 1u) << st.out();
  EXPECT_NE(asked[0].find("รถคันก่อนยังไม่ออกจากเครื่องชั่ง"), std::string::npos) << asked[0];
  ASSERT_EQ(st.site.records("WData"), 2u) << st.out();
  EXPECT_EQ(st.site.wtext(2, "TRUCK"), "80-5555");
  EXPECT_EQ(st.site.wdata(2, "W1").num(), 9000);
  EXPECT_TRUE(st.audit().empty());
}

// A flagged frame at the real capture window: Accept only beeps however long the flagged
// weight stands; the same weight without the flag closes the window with it.
TEST(ScaleSafetyView, AFlaggedFrameIsNeverStableAtTheWindow) {
  ScaleStation st("Motion1=2:US\r\n");
  st.layout.headerText = "US,G";
  WeightCaptureView view;
  WeightCapture capture(st.devices(), DeviceSettings::fromVariables(st.site.rt().vars()), view.timer());
  bool pressed = false, cleared = false;
  int beepsBefore = 0;
  QTimer operatorHand;
  QObject::connect(&operatorHand, &QTimer::timeout, [&] {
    if (!pressed && capture.readingCount() >= 12) {
      beepsBefore = static_cast<int>(st.sound.tones.size());
      for (QPushButton* b : view.findChildren<QPushButton*>())
        if (b->text() == QString::fromUtf8("ยอมรับ")) QTest::keyClick(b, Qt::Key_Space);
      pressed = true;
    } else if (pressed && !cleared && capture.readingCount() >= 16) {
      st.layout.headerText = "ST,G";  // the indicator says the weight has settled
      cleared = true;
    }
  });
  operatorHand.start(20);
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] { view.done(0); });
  watchdog.start(20000);
  view.run(capture);
  EXPECT_TRUE(watchdog.isActive()) << "the capture did not close by itself";
  EXPECT_TRUE(cleared) << "the capture closed on a flagged weight";
  EXPECT_EQ(static_cast<int>(st.sound.tones.size()), beepsBefore + 1) << "Accept on a moving weight beeps";
  EXPECT_EQ(capture.state(), CaptureState::Stable);
  EXPECT_EQ(capture.weight(), 14520);
}

}  // namespace
}  // namespace kelvo
