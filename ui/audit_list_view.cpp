/*
 * Shows the audit trail as a Qt dialog of kRows rows around the current record of the list's work
 * area, with buttons and a search field that call back into AuditList. QtAuditListView::run builds
 * the dialog on the stack and keeps pointers to it and to the list only while it is open, so
 * refresh, askPeriod and chooseSaveFile attach to it then. draw steps back from the current record
 * to keep it on the same screen row, fills rows forward, remembers each row's record number in
 * recnos_, then returns to the current record. Key presses and clicks move the work area and
 * redraw.
 */
#include "ui/audit_list_view.h"

#include <QDateEdit>
#include <QDialog>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/cp874.h"
#include "core/runtime.h"
#include "storage/work_area.h"
#include "ui/dialog_buttons.h"
#include "ui/qt_text.h"

namespace kelvo::ui {

namespace {
// Turns the UTF-8 literals, the Thai labels here, into QString.
QString u(const char* utf8) { return QString::fromUtf8(utf8); }
}  // namespace

// The list dialog: a grid of kRows rows around the current entry.
class AuditListDialog final : public QDialog {
 public:
  AuditListDialog(AuditList& list, QWidget* parent) : QDialog(parent), list_(list) {
    setObjectName("auditList");
    setWindowTitle(qs(AuditList::caption()));
    auto* layout = new QVBoxLayout(this);
    // The grid has a fixed 7 columns, so AuditList::columns() and each row from list_.row() must
    // hold at least 7 entries.
    grid_ = new QTableWidget(QtAuditListView::kRows, 7, this);
    grid_->setObjectName("grid");
    grid_->setStatusTip(u("รายการบันทึกการแก้ไขข้อมูล"));
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->verticalHeader()->hide();
    grid_->setShowGrid(true);
    grid_->horizontalHeader()->setStyleSheet(
        "QHeaderView::section { background-color: rgb(255,0,0); color: white; }");
    int total = 0;
    for (int c = 0; c < 7; ++c) {
      grid_->setHorizontalHeaderItem(c, new QTableWidgetItem(u(AuditList::columns()[static_cast<std::size_t>(c)].header)));
      grid_->setColumnWidth(c, AuditList::columns()[static_cast<std::size_t>(c)].width);
      total += AuditList::columns()[static_cast<std::size_t>(c)].width;
    }
    // The minimum width is the sum of the column widths plus 30 pixels.
    grid_->setMinimumWidth(total + 30);
    // The filter sends arrow, page, Home and End keys to eventFilter instead of the table's own
    // cell navigation.
    grid_->installEventFilter(this);
    connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int) { goToRow(row); });
    layout->addWidget(grid_);

    auto* buttons = new QHBoxLayout;
    // Status tip and tool tip share one text; the button is returned so that some can be disabled
    // below.
    auto button = [&](const char* name, const char* label, const char* status, auto action) {
      auto* b = new QPushButton(u(label), this);
      b->setObjectName(name);
      b->setStatusTip(u(status));
      b->setToolTip(u(status));
      connect(b, &QPushButton::clicked, this, action);
      buttons->addWidget(b);
      return b;
    };
    button("top", "&บนสุด", "ไปยังตำแหน่งข้อมูลแรกสุด", [this] { list_.top(); });
    button("bottom", "&ล่างสุด", "ไปยังตำแหน่งข้อมูลหลังสุด", [this] { list_.bottom(); });
    auto* print = button("print", "&พิมพ์", "ส่วนการพิมพ์รายงานการแก้ไขข้อมูล", [this] { list_.report(); });
    auto* copy = button("copy", "&สำเนา", "ทำสำเนาการบันทึกข้อมูลการแก้ไข", [this] { list_.save(); });
    auto* del = button("delete", "&ลบ", "ทำการลบบันทึกข้อมูลการแก้ไข", [this] { list_.remove(); });
    button("exit", "&ออก", "ออกจากส่วนบันทึกข้อมูลการแก้ไข", [this] { accept(); });
    // Maintenance rights are read once, when the dialog opens.
    for (QPushButton* b : {print, copy, del}) b->setEnabled(list_.maintenanceAllowed());
    layout->addLayout(buttons);

    auto* searchRow = new QHBoxLayout;
    search_ = new QLineEdit(this);
    search_->setObjectName("search");
    search_->setMaxLength(40);
    searchRow->addWidget(search_, 1);
    auto* find = new QPushButton(u("&ค้นหา"), this);
    find->setObjectName("find");
    find->setStatusTip(u("ส่วนทำการค้นหาข้อมูลบันทึกการแก้ไขข้อมูล"));
    find->setToolTip(find->statusTip());
    connect(find, &QPushButton::clicked, this, [this] {
      list_.find(fromQt(search_->text()));
      // Focus goes back to the grid so the arrow keys move through the list right after a search.
      grid_->setFocus();
    });
    searchRow->addWidget(find);
    layout->addLayout(searchRow);
    draw();
  }

  // Draws the rows around the current entry; the current one stays where it was on screen
  // when it can.
  void draw() {
    WorkArea& a = list_.table();
    grid_->clearContents();
    recnos_.assign(QtAuditListView::kRows, 0);
    // At end of file the last record is taken; if the table is still at end of file it is empty
    // and the grid stays cleared.
    if (a.eof()) a.goBottom();
    if (a.eof()) return;
    const std::uint32_t current = a.recno();
    int back = 0;
    // Steps back as many records as the current entry's screen row: with currentRow_ 5 but only 2
    // earlier entries, back stops at 2, the view starts at the top and the entry lands on row 2.
    while (back < currentRow_) {
      a.skip(-1);
      if (a.bof()) break;
      ++back;
    }
    if (a.bof()) a.goTop();
    if (back < currentRow_) {
      // Fewer entries before the current one than rows above it: start at the top.
      a.goTop();
    }
    int row = 0;
    for (; row < QtAuditListView::kRows && !a.eof(); ++row, a.skip()) {
      recnos_[static_cast<std::size_t>(row)] = a.recno();
      auto texts = list_.row();
      bool selected = a.recno() == current;
      // currentRow_ follows the row where the current entry actually landed, for the next draw and
      // key press.
      if (selected) currentRow_ = row;
      for (int c = 0; c < 7; ++c) {
        auto* item = new QTableWidgetItem(qs(texts[static_cast<std::size_t>(c)]));
        item->setForeground(a.deleted() ? QColor(255, 0, 0) : QColor(0, 0, 0));
        if (selected) item->setBackground(QColor(0, 255, 0));
        grid_->setItem(row, c, item);
      }
    }
    // Restores the record pointer moved by the fill, so later actions work on the current entry.
    a.goTo(current);
  }

  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == grid_ && e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      WorkArea& a = list_.table();
      long step = 0;
      switch (k->key()) {
        case Qt::Key_Down: step = 1; break;
        case Qt::Key_Up: step = -1; break;
        case Qt::Key_PageDown: step = QtAuditListView::kRows - 1; break;
        case Qt::Key_PageUp: step = -(QtAuditListView::kRows - 1); break;
        // Home and End are left to the list's own top and bottom.
        case Qt::Key_Home: list_.top(); return true;
        case Qt::Key_End: list_.bottom(); return true;
        default: return false;
      }
      const std::uint32_t was = a.recno();
      a.skip(step);
      // Skipping past either end goes back to the last or first record, so moving beyond the list
      // stops on its edge.
      if (a.eof() || a.bof()) {
        if (a.eof()) a.goBottom();
        if (a.bof()) a.goTop();
      }
      // Nothing is redrawn when the record did not change, e.g. Down on the last entry; the screen
      // row is clamped, so row 10 plus PageDown's 17 gives row 17.
      if (a.recno() != was) {
        currentRow_ = std::clamp<int>(currentRow_ + static_cast<int>(step), 0, QtAuditListView::kRows - 1);
        draw();
      }
      // Handled keys are consumed so the grid does not act on them too.
      return true;
    }
    return QDialog::eventFilter(o, e);
  }

 private:
  void goToRow(int row) {
    std::uint32_t r = recnos_.at(static_cast<std::size_t>(row));
    // Rows below the last entry hold record number 0, so clicking them does nothing.
    if (r == 0) return;
    list_.table().goTo(r);
    currentRow_ = row;
    draw();
  }

  AuditList& list_;
  QTableWidget* grid_;
  QLineEdit* search_;
  std::vector<std::uint32_t> recnos_;
  int currentRow_ = 0;
};

void QtAuditListView::run(AuditList& list) {
  // The dialog lives only for this call; the pointers are set before exec and cleared after it, so
  // nothing is left pointing to it once it closes.
  AuditListDialog dialog(list, parent_);
  list_ = &list;
  dialog_ = &dialog;
  dialog.exec();
  dialog_ = nullptr;
  list_ = nullptr;
}

void QtAuditListView::refresh() {
  // Does nothing when no dialog is open.
  if (dialog_) dialog_->draw();
}

bool QtAuditListView::askPeriod(const std::string& caption, Date& from, Date& to) {
  QDialog d(dialog_ ? static_cast<QWidget*>(dialog_) : parent_);
  d.setObjectName("period");
  d.setWindowTitle(qs(caption));
  auto* form = new QFormLayout(&d);
  // Builds a date field with a calendar, filled from the given Date, as a child of the period
  // dialog.
  auto edit = [&d](Date v, const char* name) {
    auto* e = new QDateEdit(QDate(v.year(), v.month(), v.day()), &d);
    e->setObjectName(name);
    e->setDisplayFormat("dd/MM/yyyy");
    e->setCalendarPopup(true);
    return e;
  };
  auto* f = edit(from, "from");
  auto* t = edit(to, "to");
  form->addRow(QString::fromUtf8("เ&ริ่มต้น"), f);
  form->addRow(QString::fromUtf8("&จนถึง"), t);
  OkCancel row = okCancelRow(&d);
  QObject::connect(row.ok, &QPushButton::clicked, &d, &QDialog::accept);
  form->addRow(row.row);
  // Anything but acceptance returns false and leaves from and to unchanged.
  if (d.exec() != QDialog::Accepted) return false;
  // A date that Date::fromYmd rejects becomes a default Date.
  auto date = [](const QDate& q) { return Date::fromYmd(q.year(), q.month(), q.day()).value_or(Date()); };
  from = date(f->date());
  to = date(t->date());
  return true;
}

std::optional<std::string> QtAuditListView::chooseSaveFile(const std::string& caption, const std::string& dir,
                                                          const std::string& filterName, const std::string& pattern) {
  // The dialog starts at the resolved directory joined with the pattern, and its filter reads
  // "name (pattern)".
  QString start = QString::fromStdString((rt_.paths().resolve(dir) / pattern).string());
  QString file = QFileDialog::getSaveFileName(dialog_ ? static_cast<QWidget*>(dialog_) : parent_, qs(caption), start,
                                              qs(filterName) + " (" + qs(pattern) + ")", nullptr,
                                              QFileDialog::DontConfirmOverwrite);
  // An empty name means the dialog was cancelled.
  if (file.isEmpty()) return std::nullopt;
  return fromQt(file);
}

}  // namespace kelvo::ui
