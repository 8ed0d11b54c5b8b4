/*
 * Builds an audit table of thirty entries written a second apart, then opens the Qt audit list
 * over it as a modal dialog and drives it from a zero-delay timer. The timer callback checks the
 * first row and the highlighted current row, moves with the Down key and the bottom button, and
 * clicks exit so that runAuditList returns. `checked` shows that the callback really ran inside
 * the dialog's loop.
 */
#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/cp874.h"
#include "shell/audit_trail.h"
#include "storage/expr/expressions.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"
#include "tests/support/scripted_services.h"
#include "tests/support/temp_dir.h"
#include "ui/audit_list_view.h"
#include "ui/qt_text.h"

namespace kelvo {
namespace {

TEST(AuditListView, ShowsTheEntriesAroundTheCurrentOneAndMovesWithTheKeys) {
  test::TempDir dir;
  test::TestWorkstation ws;
  installExpressions(ws.rt);
  ws.rt.vars().setPublic("CDRV2", Value::text(dir.prefix()));
  ws.rt.vars().setPublic("CUSER", Value::text("OPER1"));
  ws.rt.vars().setPublic("CTRUSTEE", Value::text(std::string(2, ' ') + "\x02"));  // right 3, not 4
  createTable(ws.rt, *findTable("Audit"), dir.prefix());
  ASSERT_TRUE(OPEN(ws.rt, dir.prefix(), "Audit", "DTOS(DATE)+TIME", false, "Audit", "Audit"));
  // Advancing the clock one second before each entry gives every entry its own DATE and TIME, so
  // the index DTOS(DATE)+TIME keeps them in the order written: keys "1000" up to "1029".
  for (int i = 0; i < 30; ++i) {
    ws.clock.advance(std::chrono::seconds(1));
    recordAuditEntry(ws.rt, std::to_string(1000 + i), "a", "b", "x");
  }
  workAreas(ws.rt).closeAll();

  bool checked = false;
  // runAuditList blocks in the dialog's own event loop, so the checks are queued first and run
  // once that loop starts.
  QTimer::singleShot(0, [&] {
    QWidget* w = QApplication::activeModalWidget();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), ui::qs(AuditList::caption()));
    auto* grid = w->findChild<QTableWidget*>("grid");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->item(0, 2)->text().trimmed(), "1000");
    // Green marks the current row; on opening it is the first entry.
    EXPECT_EQ(grid->item(0, 0)->background().color(), QColor(0, 255, 0));
    EXPECT_FALSE(w->findChild<QPushButton*>("print")->isEnabled());
    EXPECT_FALSE(w->findChild<QPushButton*>("delete")->isEnabled());
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->item(2, 0)->background().color(), QColor(0, 255, 0));
    // After moving to the bottom, the row that holds "1029" is not at a fixed index, so every row
    // is scanned for it.
    w->findChild<QPushButton*>("bottom")->click();
    bool lastShown = false;
    for (int r = 0; r < grid->rowCount(); ++r)
      if (grid->item(r, 2) && grid->item(r, 2)->text().trimmed() == "1029") {
        lastShown = true;
        EXPECT_EQ(grid->item(r, 0)->background().color(), QColor(0, 255, 0));
      }
    EXPECT_TRUE(lastShown);
    checked = true;
    // Closing with exit ends the modal loop so that runAuditList can return true.
    w->findChild<QPushButton*>("exit")->click();
  });
  ui::QtAuditListView view(ws.rt, nullptr);
  ASSERT_TRUE(runAuditList(ws.rt, view));
  EXPECT_TRUE(checked);
}

}  // namespace
}  // namespace kelvo
