// The browse widget and the look-up opened from a field, on the offscreen platform.
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "tests/codetables/code_site.h"
#include "ui/browse_view.h"
#include "ui/code_table_views.h"
#include "ui/masked_field.h"

namespace kelvo {
namespace {

TEST(BrowseViewWidget, KeysDoubleClickRedRowsAndThumb) {
  test::CodeSite site;
  std::vector<std::pair<std::string, std::string>> rows;
  // ZERO(i, 3) gives the codes K000 to K099, so there are 100 ordinary rows.
  for (int i = 0; i < 100; ++i) rows.push_back({"K" + ZERO(i, 3), "Name"});
  site.add(1, rows);
  // The final argument adds "ZZ" as a marked row; End must land on it and show it in red.
  site.add(1, {{"ZZ", "Marked"}}, true);
  test::CodeStation ws(site.dir);
  ws.open(1);
  BrowseModel model(ws.rt(), "Company", browserColumns(1));
  ui::BrowseView view(model);
  // The height fits the header and exactly ten rows, which is why rowCount() is 10.
  view.resize(400, view.headerHeight() + 10 * view.rowHeight());
  view.show();
  model.top();
  view.redraw();
  EXPECT_EQ(model.rowCount(), 10);
  QTest::keyClick(&view, Qt::Key_Down);
  QTest::keyClick(&view, Qt::Key_PageDown);
  // Down moves one row and PageDown a further ten, giving position 11.
  EXPECT_EQ(model.position(), 11u);
  QTest::keyClick(&view, Qt::Key_End);
  EXPECT_EQ(model.rows()[static_cast<std::size_t>(model.currentRow())].textColour, browse_colours::kRed);
  // With 101 records in all, the thumb sits at 101 once End has been pressed.
  EXPECT_EQ(view.scrollBar()->value(), 101);
  int clicked = -1;
  QObject::connect(&view, &ui::BrowseView::doubleClicked, [&](int r) { clicked = r; });
  // Three pixels below the top of the third visible row, so the double-click must report row index
  // 2.
  QPoint row2(20, view.headerHeight() + 2 * view.rowHeight() + 3);
  QTest::mouseDClick(&view, Qt::LeftButton, {}, row2);
  EXPECT_EQ(clicked, 2);
  // Holding the slider down makes the emitted sliderMoved count as a thumb drag, which moves the
  // model straight to position 50.
  view.scrollBar()->setSliderDown(true);
  view.scrollBar()->triggerAction(QAbstractSlider::SliderMove);
  emit view.scrollBar()->sliderMoved(50);
  EXPECT_EQ(model.position(), 50u);
}

TEST(LookUpWindow, OpenedFromAFieldAndChosenByEnter) {
  test::CodeSite site;
  // Both codes start with "AB", so a look-up begun from "AB" lists both, with ABC first.
  site.add(1, {{"ABC", "Alpha"}, {"ABD", "Beta"}});
  test::CodeStation ws(site.dir);
  ws.open(1);
  ws.rt().vars().setPublic("cSay04", Value::text("AB"));
  ui::QtCodeTableWindows windows;
  ui::MaskedField field(MaskedEntry("@!", MaskedEntry::Kind::Text, 10));
  // The validator runs when the field is left; it opens the look-up from the field's text, and the
  // callback copies the chosen cSay04 back into the field.
  field.setValidator([&](ui::MaskedField& f) {
    return browseCodeTable(ws.rt(), windows, popcode_mode::kLookUp, 1, f.text874(),
                   [&] { f.setValue(ws.rt().vars().get("cSay04")); }, "cSay04", "Company");
  });
  // The 200 ms delay lets the modal browser open; Down moves from ABC to ABD and Return chooses
  // it.
  QTimer::singleShot(200, [] {
    auto* d = qobject_cast<ui::CodeBrowserDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(d);
    QTest::keyClick(d->list(), Qt::Key_Down);
    QTest::keyClick(d->list(), Qt::Key_Return);
  });
  field.setValue(Value::text("AB"));
  EXPECT_TRUE(field.leave());
  // The chosen code comes back padded to the field's width of 10.
  EXPECT_EQ(ws.rt().vars().text("cSay04"), padRight("ABD", 10));
  EXPECT_EQ(field.text874(), padRight("ABD", 10));
}

}  // namespace
}  // namespace kelvo
