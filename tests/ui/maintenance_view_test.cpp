// The maintenance dialogs as Qt windows on the offscreen platform: the operator's ticks and
// the start button reach the presenter, and the period dialog hands back the dates typed.
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "tests/maintenance/maintenance_fixture.h"
#include "ui/maintenance_view.h"
#include "ui/qt_text.h"

namespace kelvo::test {
namespace {

// Runs `operate` on the modal dialog as soon as it is shown.
void whenModal(std::function<void(QWidget*)> operate) {
  // A zero-delay single shot runs only once an event loop turns, which here is the modal dialog's
  // own loop, so whenModal must be called before the call that opens the dialog.
  QTimer::singleShot(0, [operate] {
    QWidget* w = QApplication::activeModalWidget();
    ASSERT_NE(w, nullptr);
    operate(w);
  });
}

TEST(MaintenanceViews, OnlyTheWeighingBoxTickedPacksWDataAndShowsTheSecondIndexLast) {
  MaintenanceSite site;
  SiteStation s(site);
  createSite(s, site);
  addWeighings(s, {{"2", "70-1", Date::fromDays(20000), "08:00:00", "1", Date::fromDays(20000), 1, 1, true},
                   {"2", "70-2", Date::fromDays(20000), "09:00:00", "2", Date::fromDays(20000), 1, 1}});
  QString lastStatus;
  whenModal([&](QWidget* dialog) {
    EXPECT_EQ(dialog->windowTitle(), ui::qs(tis("  การบำรุงรักษาแฟ้มข้อมูล")));
    // Each click toggles its box, so which boxes end up ticked depends on how the dialog first set
    // all eight.
    for (int box = 1; box <= 8; ++box) dialog->findChild<QCheckBox*>(QString("box%1").arg(box))->click();
    dialog->findChild<QPushButton*>("start")->click();
    // The label is read after the start click returns, so it holds the last status the run showed.
    lastStatus = dialog->findChild<QLabel*>("status")->text();
  });
  ui::QtIndexRebuildWindow window;
  maintenance::runFileMaintenance(s.rt(), window);
  EXPECT_EQ(lastStatus, ui::qs(tis("แฟ้ม ข้อมูลการบันทึก")));
  EXPECT_EQ(s.sound.tones.size(), 2u) << "two lines of the weighing table, two ticks";
  // Of the two rows added above, packing leaves one record in the weighing table.
  EXPECT_EQ(DbfFile::open(s.rt().paths().resolve(site.tables() + "WDATA.DBF"))->recordCount(), 1u);
}

TEST(MaintenanceViews, PeriodDialogReturnsTheTypedDatesAndNothingWhenCancelled) {
  ui::QtMaintenanceWindows windows;
  whenModal([](QWidget* dialog) {
    dialog->findChild<QDateEdit*>("from")->setDate(QDate(2026, 12, 1));
    dialog->findChild<QPushButton*>("ok")->click();
  });
  // The date passed in fills both fields; the operator above changed only "from".
  auto p = windows.period(tis("  ส่วนทำสำเนาข้อมูล"), ymd(2026, 12, 16));
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->from, ymd(2026, 12, 1));
  EXPECT_EQ(p->to, ymd(2026, 12, 16)) << "the other field keeps today";

  // Cancel makes period return an empty optional rather than the dates shown.
  whenModal([](QWidget* dialog) { dialog->findChild<QPushButton*>("cancel")->click(); });
  EXPECT_FALSE(windows.period(tis("  ส่วนทำสำเนาข้อมูล"), ymd(2026, 12, 16)).has_value());
}

}  // namespace
}  // namespace kelvo::test
