// The weighing window as an operator who never touches the mouse uses it: real key presses
// on the real widgets (offscreen), the code table browser as the look-up, the indicator on
// a pseudo-terminal, and the stored record read back.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "devices/devices.h"
#include "devices/pseudo_terminal.h"
#include "tests/support/recording_devices.h"
#include "tests/ui/browser_steps.h"
#include "tests/weighing/window_site.h"
#include "tools/scale_sim/frame_layout.h"
#include "ui/browse_view.h"
#include "ui/code_table_views.h"
#include "ui/live_weight_view.h"
#include "ui/masked_field.h"
#include "ui/weight_capture_view.h"
#include "ui/weight_display.h"
#include "ui/weighing_window_view.h"

namespace kelvo {
namespace {

using weighing::Button;
using test::BrowserStep;
using test::browserKey;
using test::whenBrowserOpens;

// A weighing site with the indicator sending `weight` on COM1 and the sounds recorded.
struct Station {
  test::WindowSite site{"", /*systemClock=*/true};
  PseudoTerminal com1;
  test::RecordingSound sound;
  sim::FrameLayout layout;
  long weight = 14520;
  QTimer indicator;

  Station() {
    PortMap map;
    map.setDevice(1, com1.slavePath());
    site.rt().component<Devices>().setPortMap(map);
    site.rt().component<Devices>().useSound(&sound);
    site.rt().vars().setPublic("NINTERV", Value::number(40));
    site.add("Company", {{"CODE", "C005"}, {"NAME", "Customer five"}});
    site.add("Company", {{"CODE", "C02"}, {"NAME", "Customer two"}});
    site.add("Company", {{"CODE", "C09"}, {"NAME", "Gone"}});
    test::update(site, "Company", "C09", "DELETED", Value::logical(true));
    QObject::connect(&indicator, &QTimer::timeout, [this] { com1.send(layout.frame(weight)); });
    indicator.start(15);
  }
  int beeps() const {
    int n = 0;
    for (const std::string& t : sound.tones) n += t.rfind("900Hz", 0) == 0;
    return n;
  }

  // Opens the weighing window and runs `operatorActs` in it; the window must close itself.
  void session(const std::function<void(ui::WeighingWindowView&)>& operatorActs) {
    ui::WeighingWindowView view(site.rt());
    bool ran = false;
    QTimer::singleShot(0, &view, [&] {
      view.activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
      operatorActs(view);
      ran = true;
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
    EXPECT_TRUE(ran);
    EXPECT_TRUE(watchdog.isActive()) << "the window did not close";
  }
};

// The window the keys go to is active again (a modal browser or capture window on top of it
// has just closed), and the widget that has the focus in it.
QWidget* focused(QWidget& view) {
  // The offscreen platform has no window manager to hand the activation back to the window
  // when a dialog over it closes; the window's shortcuts work only while it is active.
  QWidget* modal = QApplication::activeModalWidget();
  if (!view.isActiveWindow() && (!modal || modal == &view)) {
    view.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
  }
  QWidget* w = view.focusWidget();
  return w ? w : &view;
}
std::string focusName(QWidget& view) {
  QWidget* w = focused(view);
  if (w == &view) return "(none)";
  // A widget without a name shows its class, so a failure says where the focus went.
  return w->objectName().isEmpty() ? std::string("<") + w->metaObject()->className() + ">" : w->objectName().toStdString();
}
std::string shown(ui::MaskedField* f) { return std::string(rtrimBlanks(f->text874())); }
std::string var(Station& s, const char* name) { return std::string(rtrimBlanks(s.site.rt().vars().text(name))); }

BrowserStep browserSearch(const char* text) {
  // A click into the search text, the text typed, and a click on the search button.
  return [text](ui::CodeBrowserDialog& b) {
    auto* search = b.findChild<ui::MaskedField*>("search");
    QTest::mouseClick(search, Qt::LeftButton, {}, QPoint(search->width() - 4, search->height() / 2));
    QTest::keyClicks(search, QString::fromUtf8(text));

    QTest::mouseClick(b.findChild<QPushButton*>("find"), Qt::LeftButton);
  };
}
BrowserStep browserGoTo(const char* code) {
  return [code](ui::CodeBrowserDialog& b) {
    auto* field = b.findChild<ui::MaskedField*>("code");
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(field, QString::fromUtf8(code));
    QTest::keyClick(field, Qt::Key_Tab);
  };
}

// A whole two-pass weighing typed from the keyboard: F5, the registration, Tab, the codes
// (the fourth from the look-up with F2), a remark, Enter through the open fields to W, the
// weight from the indicator, Enter on Save, Escape to leave; later the weigh-out with F7
// and F10. The stored record holds every code in its own field.
TEST(KeyboardEntry, TwoPassWeighingTypedFromTheKeyboard) {
  Station st;
  auto key = [](ui::WeighingWindowView& v, int k, Qt::KeyboardModifiers m = {}) {
    QTest::keyClick(focused(v), static_cast<Qt::Key>(k), m);
  };
  auto type = [](ui::WeighingWindowView& v, const char* s) { QTest::keyClicks(focused(v), QString::fromUtf8(s)); };

  st.session([&](ui::WeighingWindowView& v) {
    key(v, Qt::Key_F5);
    ASSERT_EQ(focusName(v), "CSAY01");
    type(v, "70-1234");
    key(v, Qt::Key_Tab);
    ASSERT_EQ(focusName(v), "CSAY02");
    type(v, "SAND");
    key(v, Qt::Key_Tab);
    ASSERT_EQ(focusName(v), "CSAY04");
    type(v, "C01");
    key(v, Qt::Key_Return);
    ASSERT_EQ(focusName(v), "CSAY06");
    type(v, "P01");
    key(v, Qt::Key_Tab);
    ASSERT_EQ(focusName(v), "CSAY07");
    bool opened = false;
    whenBrowserOpens({browserGoTo("S01"), browserKey(Qt::Key_Return)}, opened);
    key(v, Qt::Key_F2);
    EXPECT_TRUE(opened);
    ASSERT_EQ(focusName(v), "CSAY08");
    type(v, "INV-7788");
    for (int i = 0; i < 8 && focusName(v).rfind("CSAY", 0) == 0; ++i) key(v, Qt::Key_Return);
    ASSERT_EQ(focused(v), v.buttonWidget(Button::WeighIn)) << focusName(v);
    key(v, Qt::Key_Return);  // W: the capture window reads until the weight is stable
    ASSERT_EQ(focused(v), v.buttonWidget(Button::Save));
    key(v, Qt::Key_Return);
    EXPECT_FALSE(v.buttonWidget(Button::Save)->isEnabled());
    key(v, Qt::Key_Escape);
  });
  st.weight = 5230;
  st.session([&](ui::WeighingWindowView& v) {
    key(v, Qt::Key_F5);
    type(v, "70-1234");
    key(v, Qt::Key_Tab);
    EXPECT_EQ(st.site.rt().vars().number("NSTEP"), 2);  // the weigh-out of the pending weighing
    key(v, Qt::Key_F7);
    key(v, Qt::Key_F10);
    EXPECT_FALSE(v.buttonWidget(Button::Save)->isEnabled());
    key(v, Qt::Key_Escape);
  });

  test::WindowSite& s = st.site;
  ASSERT_EQ(s.records("WData"), 1u);
  EXPECT_EQ(s.wtext(1, "STAT"), "2") << s.out.str();
  EXPECT_EQ(s.wtext(1, "TRUCK"), "70-1234");
  EXPECT_EQ(s.wtext(1, "CARTYPE"), "SAND");
  EXPECT_EQ(s.wtext(1, "COMPANY"), "C01");
  EXPECT_EQ(s.wtext(1, "PRODUCT"), "P01");
  EXPECT_EQ(s.wtext(1, "SUBCON"), "S01");
  EXPECT_EQ(s.wtext(1, "REMARK1"), "INV-7788");
  EXPECT_EQ(s.wdata(1, "W1").num(), 14520);
  EXPECT_EQ(s.wdata(1, "W2").num(), 5230);
  EXPECT_TRUE(test::linesWith(s.out.str(), "MSG ").empty()) << s.out.str();
}

// One step of a keystroke case: text typed, a key, a click at the right end of a field, or
// steps in the browser that the next key opens.
struct Step {
  enum Kind { Type, Key, Click, Browser } kind;
  std::string text;
  int key = 0;
  std::deque<BrowserStep> browser{};
};
Step typed(const char* s) { return {Step::Type, s}; }
Step press(int k) { return {Step::Key, "", k}; }
Step clickInto(const char* field) { return {Step::Click, field}; }
Step inBrowser(std::deque<BrowserStep> s) { return {Step::Browser, "", 0, std::move(s)}; }

struct KeyCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::pair<const char*, const char*>> fields;  // field widget text afterwards
  std::vector<std::pair<const char*, const char*>> vars;    // form variable afterwards
  const char* focus;                                         // object name of the focus
  int beeps = 0;
  bool browserOpens = false;
  const char* message = nullptr;                             // a message shown, UTF-8
};

// Each case starts a weigh-in (F5, registration, Tab): the focus is in the weighing type.
TEST(KeyboardEntry, KeystrokeCases) {
  const std::vector<KeyCase> cases = {
      {"a code, Tab, the next code goes into the next field",
       {typed("S"), inBrowser({browserKey(Qt::Key_Return)}), press(Qt::Key_Tab), typed("C005"), press(Qt::Key_Tab)},
       {},
       {{"CSAY02", "SAND"}, {"CSAY04", "C005"}, {"CSAY12", "Customer five"}},
       "CSAY06", 0, true},
      {"Shift+Tab goes back to the field before",
       {typed("SAND"), press(Qt::Key_Tab), press(Qt::Key_Backtab)}, {}, {{"CSAY02", "SAND"}}, "CSAY02"},
      {"a remark typed after a click is kept",
       {clickInto("CSAY08"), typed("INV-7788"), press(Qt::Key_Tab)}, {}, {{"CSAY08", "INV-7788"}}, "CSAY16"},
      {"a code typed after a click is looked up",
       {clickInto("CSAY04"), typed("c01"), press(Qt::Key_Tab)}, {}, {{"CSAY04", "C01"}, {"CSAY12", "Customer one"}},
       "CSAY06"},
      {"typing past the width is refused with a beep",
       {typed("ABCDEFGHIJKL")}, {{"CSAY02", "ABCDEFGHIJ"}}, {}, "CSAY02", 2},
      {"a remark past its width is refused, not cut",
       {clickInto("CSAY08"), typed("1234567890123456789012")}, {{"CSAY08", "12345678901234567890"}}, {}, "CSAY08", 2},
      {"Escape in the look-up keeps the typed code and the focus",
       {press(Qt::Key_Tab), typed("ZZ"), inBrowser({browserKey(Qt::Key_Escape)}), press(Qt::Key_Tab)},
       {{"CSAY04", "ZZ"}}, {{"CSAY04", "ZZ"}, {"CSAY12", ""}}, "CSAY04", 0, true},
      {"F2 on an empty field opens the look-up on the first code",
       {inBrowser({browserKey(Qt::Key_Return)}), press(Qt::Key_F2)}, {}, {{"CSAY02", "SAND"}, {"CSAY11", "Sand"}},
       "CSAY04", 0, true},
      {"the look-up's search finds within the table, once per press",
       {press(Qt::Key_Tab), inBrowser({browserSearch("TWO"), browserKey(Qt::Key_Return)}), press(Qt::Key_F2)}, {},
       {{"CSAY04", "C02"}, {"CSAY12", "Customer two"}}, "CSAY06", 0, true},
      {"a marked code is refused in the look-up",
       {press(Qt::Key_Tab),
        inBrowser({browserGoTo("C09"), browserKey(Qt::Key_Return), browserKey(Qt::Key_Escape)}),
        press(Qt::Key_F2)},
       {}, {{"CSAY04", ""}}, "CSAY04", 0, true, "ข้อมูลถูกทำเครื่องหมายลบ !"},
      {"Enter on the last open field goes to the weight button",
       {clickInto("CSAY18"), press(Qt::Key_Return)}, {}, {}, "W"},
  };

  Station st;
  st.session([&](ui::WeighingWindowView& v) {
    for (const KeyCase& c : cases) {
      SCOPED_TRACE(c.name);
      if (v.buttonWidget(Button::Cancel)->isEnabled()) QTest::mouseClick(v.buttonWidget(Button::Cancel), Qt::LeftButton);
      QTest::keyClick(focused(v), Qt::Key_F5);
      QTest::keyClicks(focused(v), "70-1234");
      QTest::keyClick(focused(v), Qt::Key_Tab);
      ASSERT_EQ(focusName(v), "CSAY02");
      int beepsBefore = st.beeps();
      std::size_t outBefore = st.site.out.str().size();
      bool opened = false;
      std::deque<BrowserStep> pending;
      for (const Step& s : c.steps) {
        switch (s.kind) {
          case Step::Type: QTest::keyClicks(focused(v), QString::fromUtf8(s.text.c_str())); break;
          case Step::Browser: pending = s.browser; break;
          case Step::Click: {
            ui::MaskedField* f = v.fieldWidget(s.text);
            QTest::mouseClick(f, Qt::LeftButton, {}, QPoint(f->width() - 3, f->height() / 2));
            break;
          }
          case Step::Key:
            if (!pending.empty()) whenBrowserOpens(std::move(pending), opened);
            pending.clear();
            QTest::keyClick(focused(v), static_cast<Qt::Key>(s.key));
            break;
        }
      }
      EXPECT_EQ(opened, c.browserOpens);
      for (auto [field, text] : c.fields) EXPECT_EQ(shown(v.fieldWidget(field)), text) << field;
      for (auto [name, value] : c.vars) EXPECT_EQ(var(st, name), value) << name;
      std::string focus = focused(v) == v.buttonWidget(Button::WeighIn) ? "W" : focusName(v);
      EXPECT_EQ(focus, c.focus);
      EXPECT_EQ(st.beeps() - beepsBefore, c.beeps);
      std::string said = st.site.out.str().substr(outBefore);
      if (c.message) {
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
      }
    }
    QTest::mouseClick(v.buttonWidget(Button::Cancel), Qt::LeftButton);
    QTest::keyClick(focused(v), Qt::Key_Escape);
  });
}

// Escape during an entry asks first (default No keeps the entry); Escape while browsing
// closes the window.
TEST(KeyboardEntry, EscapeAsksDuringAnEntry) {
  Station st;
  bool stillOpen = false;
  st.session([&](ui::WeighingWindowView& v) {
    QTest::keyClick(focused(v), Qt::Key_F5);
    QTest::keyClick(focused(v), Qt::Key_Escape);  // the scripted operator answers No
    stillOpen = v.isVisible() && v.buttonWidget(Button::Cancel)->isEnabled();
    QTest::mouseClick(v.buttonWidget(Button::Cancel), Qt::LeftButton);
    QTest::keyClick(focused(v), Qt::Key_Escape);
  });
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(test::linesWith(st.site.out.str(), "ASK ").size(), 1u) << st.site.out.str();
}

// The widest weight an indicator can send fits the weight window's box at the smallest and
// a large screen, and in the live read-out's smallest box.
TEST(WeightWindow, WidestWeightFitsItsBox) {
  struct Size {
    int w, h;
  };
  for (Size s : {Size{1024, 600}, Size{1920, 1080}, Size{0, 0}}) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    WeightCaptureView view;
    view.show();
    if (s.w > 0) view.resize(s.w, s.h);
    else view.resize(view.minimumSizeHint());  // as small as the window lets itself be
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ui::WeightDisplay* d = view.display();
    d->show(ui::WeightDisplay::widestWeight(), QString::fromUtf8("นิ่ง"), Qt::red, Qt::green);
    QApplication::processEvents();
    QFontMetrics m(d->digitsFont());
    QRect box = d->contentsRect();
    EXPECT_LE(m.horizontalAdvance(ui::WeightDisplay::widestWeight()), box.width());
    EXPECT_GE(d->digitsFont().pixelSize(), 24) << "the digits are still large";
    // The state word right under the digits, read from as far: both inside the box.
    EXPECT_TRUE(box.contains(d->digitsRect())) << "digits outside the box";
    EXPECT_TRUE(box.contains(d->wordRect())) << "word outside the box";
    EXPECT_EQ(d->wordRect().top(), d->digitsRect().bottom() + 1);
    EXPECT_GE(d->wordFont().pixelSize() * 5, d->digitsFont().pixelSize() * 2);
    EXPECT_LE(QFontMetrics(d->wordFont()).horizontalAdvance(QString::fromUtf8("ไม่มีสัญญาณ")), box.width());
  }
}


// The live read-out beside the form: the weight the indicator sends now and, as a word as
// well as by colour, whether it has settled; it never waits on the port.
TEST(LiveWeight, ShowsTheWeightAndWhetherItSettled) {
  test::WindowSite site{"", /*systemClock=*/true};
  PseudoTerminal com1;
  PortMap map;
  map.setDevice(1, com1.slavePath());
  site.rt().component<Devices>().setPortMap(map);
  sim::FrameLayout layout;

  ui::LiveWeightView live(site.rt());
  ASSERT_EQ(live.displays().size(), 1u);
  EXPECT_TRUE(live.reader().holdsPorts());
  ui::WeightDisplay* d = live.displays()[0];
  live.refresh();  // nothing sent yet: no reading, and refresh returns at once
  EXPECT_EQ(d->weightText().toStdString(), "-");
  EXPECT_EQ(d->word().toStdString(), "ไม่มีสัญญาณ");

  auto frame = [&](long w) {
    com1.send(layout.frame(w));
    ASSERT_TRUE(com1.settle());
    live.refresh();
  };
  frame(13980);
  EXPECT_EQ(d->weightText().toStdString(), "13,980 Kg.");
  EXPECT_EQ(d->word().toStdString(), "ไม่นิ่ง");
  // The same weight in as many more frames as "Stable" asks for: settled.
  for (int i = 0; i < 4; ++i) frame(14520);
  EXPECT_EQ(d->weightText().toStdString(), "14,520 Kg.");
  EXPECT_EQ(d->word().toStdString(), "นิ่ง");
  frame(14540);
  EXPECT_EQ(d->word().toStdString(), "ไม่นิ่ง");
  // Several frames between two looks: the newest counts.
  com1.send(layout.frame(9000) + layout.frame(9100) + layout.frame(-250));
  ASSERT_TRUE(com1.settle());
  live.refresh();
  EXPECT_EQ(d->weightText().toStdString(), "-250 Kg.");
}

// W in the weighing window: the capture window reads the port (which takes it exclusively)
// while the read-out has let go of it; afterwards the read-out reads again.
TEST(LiveWeight, LetsGoOfThePortDuringACapture) {
  Station st;
  bool captureOpen = false, heldDuringCapture = true, heldAfter = false;
  std::string wordAfter;
  st.session([&](ui::WeighingWindowView& v) {
    ASSERT_NE(v.liveWeight(), nullptr);
    EXPECT_TRUE(v.liveWeight()->reader().holdsPorts());
    QTest::keyClick(focused(v), Qt::Key_F5);
    QTest::keyClicks(focused(v), "70-1234");
    QTest::keyClick(focused(v), Qt::Key_Tab);
    QTimer::singleShot(0, [&] {
      captureOpen = qobject_cast<WeightCaptureView*>(QApplication::activeModalWidget()) != nullptr;
      heldDuringCapture = v.liveWeight()->reader().holdsPorts();
    });
    QTest::keyClick(focused(v), Qt::Key_F7);  // the capture closes itself on a stable weight
    heldAfter = v.liveWeight()->reader().holdsPorts();
    for (int i = 0; i < 100 && v.liveWeight()->displays()[0]->word() != QString::fromUtf8("นิ่ง"); ++i) {
      QTest::qWait(20);
      v.liveWeight()->refresh();
    }
    wordAfter = v.liveWeight()->displays()[0]->word().toStdString();
    QTest::keyClick(focused(v), Qt::Key_F10);
    QTest::keyClick(focused(v), Qt::Key_Escape);
  });
  EXPECT_TRUE(captureOpen);
  EXPECT_FALSE(heldDuringCapture);
  EXPECT_TRUE(heldAfter);
  EXPECT_EQ(wordAfter, "นิ่ง");
  ASSERT_EQ(st.site.records("WData"), 1u) << st.site.out.str();
  EXPECT_EQ(st.site.wdata(1, "W1").num(), 14520);
}

}  // namespace
}  // namespace kelvo
