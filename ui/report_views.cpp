/*
 * Builds and runs modal Qt dialogs for the report presenters: the weighing report's selection
 * form, the code table report's form and the line programs' input box. Each form is made of masked
 * entries whose leave checks call the presenter, which may refuse a value (the focus then stays)
 * or rewrite it. Accepted text goes back into the presenter's selection through references. OK
 * hands the run to the presenter with a progress bar fed by BarProgress.
 */
#include "ui/report_views.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QMenu>
#include <QShortcut>
#include <QToolButton>
#include <QWidgetAction>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/cp874.h"
#include "core/text.h"
#include "ui/masked_field.h"
#include "ui/qt_text.h"

namespace kelvo::ui {

namespace {

// An empty Date maps to today's date.
QDate qdate(Date d) { return d.empty() ? QDate::currentDate() : QDate(d.year(), d.month(), d.day()); }
// A date that Date::fromYmd cannot make comes back as an empty Date.
Date fromQDate(const QDate& d) {
  auto x = Date::fromYmd(d.year(), d.month(), d.day());
  return x ? *x : Date();
}

// An entry of the dialog: upper-cased free text of `width` characters in the masked field
// (a click lands at the end of the text, typing past the width is refused with a beep);
// `accept` runs when the operator leaves it, and a refusal keeps the focus there.
MaskedField* entry(QWidget* parent, const std::string& value, int width, std::function<bool(MaskedField&)> accept) {
  auto* e = new MaskedField(MaskedEntry("@!", MaskedEntry::Kind::Text, width), parent);
  e->setText874(trimBlanks(value));
  e->setValidator(std::move(accept));
  return e;
}

// The look-up key (F2) on a code entry, a blank one too: `browse` opens the code table from
// the entry's text; a code picked there is put in the entry, and the focus moves on through
// the entry's check, as Tab does. Escape in the table leaves the entry as it was.
void addLookUpKey(MaskedField* field, std::function<bool(std::string&)> browse) {
  field->setToolTip(QString::fromUtf8("F2: เปิดตารางรหัส"));
  field->setLookUp([browse](MaskedField& f) {
    // browse gets the entry's text as typed, untrimmed, and writes the picked code back into it.
    std::string code = f.text874();
    if (!browse(code)) return;
    f.setText874(trimBlanks(code));
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(&f, &tab);
  });
}

// Feeds a report's percentages into the dialog's bar; it lives on the OK handler's stack for one
// run only.
class BarProgress final : public reports::ReportProgress {
 public:
  explicit BarProgress(QProgressBar* bar) : bar_(bar) {}
  void progress(int percent) override {
    // An unchanged percentage costs no repaint or event pass; last_ starts at -1, so even a first
    // 0 paints.
    if (percent == last_) return;
    last_ = percent;
    bar_->setValue(percent);
    // Lets the bar repaint while the report runs on this thread, without letting the operator
    // click or type meanwhile.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }

 private:
  QProgressBar* bar_;
  int last_ = -1;
};

}  // namespace

// label puts its caption in column 0 of the current row and the range entries take columns 1 and
// 2; row advances only when a row is complete.
void QtReportWindow::run(reports::ReportDialog& dialog) {
  QDialog d(parent_);
  d.setWindowTitle(qs(reports::ReportDialog::title()));
  d.setMinimumWidth(520);  // the layout sizes the rest to its contents in the dialog font
  auto* grid = new QGridLayout;
  reports::WeighingSelection& s = dialog.selection();
  int row = 0;
  auto label = [&](const std::string& cp874) {
    auto* l = new QLabel(qs(cp874), &d);
    grid->addWidget(l, row, 0);
    return l;
  };
  // A plain entry accepts anything and writes it straight into the selection field it was made
  // from, through a reference into the presenter's selection.
  auto text = [&](std::string& target, int width) {
    return entry(&d, target, width, [&target](MaskedField& e) {
      target = e.text874();
      return true;
    });
  };
  // The presenter judges the code for the given table and may rewrite it; only an accepted code
  // reaches the selection, shown trimmed.
  auto code = [&](std::string& target, int table) {
    MaskedField* field = entry(&d, target, 20, [&dialog, &target, table](MaskedField& e) {
      std::string c = e.text874();
      if (!dialog.codeLeft(table, c)) return false;
      target = c;
      e.setText874(trimBlanks(c));
      return true;
    });
    addLookUpKey(field, [&dialog, table](std::string& c) { return dialog.codeLookUpKey(table, c); });
    return field;
  };
  QLabel* reportLabel = label(tis("&รายงาน"));
  // The report code is only checked here, not stored by this entry; OK runs the same check again.
  auto* report = entry(&d, s.reportCode, 8, [&dialog](MaskedField& e) { return dialog.reportCodeLeft(e.text874()); });
  reportLabel->setBuddy(report);  // a label shows its "&" as an underline only with a buddy
  report->setObjectName("report");
  addLookUpKey(report, [&dialog](std::string& c) { return dialog.codeLookUpKey(6, c); });
  grid->addWidget(report, row, 1);
  auto* eject = entry(&d, s.eject ? "Y" : "N", 1, [&dialog](MaskedField& e) { return dialog.ejectLeft(e.text874()); });
  eject->setObjectName("eject");
  auto* ejectLabel = new QLabel(qs(tis("&ขึ้นหน้าใหม่")), &d);
  ejectLabel->setBuddy(eject);
  auto* ejectRow = new QHBoxLayout;
  ejectRow->addWidget(ejectLabel);
  ejectRow->addWidget(eject);
  // The eject pair sits in column 2 of the report's row, and only then does the row advance.
  grid->addLayout(ejectRow, row++, 2);
  // Tab follows the form row by row, whatever order the entries were made in.
  std::vector<QWidget*> tabOrder{report, eject};
  // Caption with `from` as its buddy in column 0, `from` in column 1, `to` in column 2, then the
  // next row; both join the tab order.
  auto pair = [&](const char* utf8, QWidget* from, QWidget* to) {
    label(tis(utf8))->setBuddy(from);
    grid->addWidget(from, row, 1);
    grid->addWidget(to, row++, 2);
    tabOrder.insert(tabOrder.end(), {from, to});
  };
  pair("ลำดับเ&ข้า", text(s.numBeg, 10), text(s.numEnd, 10));
  pair("ลำดับ&ออก", text(s.ticBeg, 10), text(s.ticEnd, 10));
  auto dateEntry = [&](Date initial, const char* name) {
    // Typed as dd/mm/yyyy; the calendar button beside it is an extra.
    auto* box = new QWidget(&d);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    auto* f = new ui::MaskedField(MaskedEntry("", MaskedEntry::Kind::Date, 8), box);
    f->setObjectName(name);
    f->setValue(Value::date(initial.empty() ? fromQDate(QDate::currentDate()) : initial));
    f->setValidator([](ui::MaskedField& m) { return m.value().has_value(); });  // 31/02 is no date
    auto* pick = new QToolButton(box);
    pick->setText("...");
    pick->setFocusPolicy(Qt::NoFocus);
    auto* menu = new QMenu(pick);
    auto* calendar = new QCalendarWidget(menu);
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(calendar);
    menu->addAction(action);
    pick->setMenu(menu);
    pick->setPopupMode(QToolButton::InstantPopup);
    // Opening the calendar selects the entry's date when it holds a valid one; otherwise the
    // calendar keeps what it last showed.
    QObject::connect(menu, &QMenu::aboutToShow, calendar, [f, calendar] {
      if (auto v = f->value(); v && v->isDate()) calendar->setSelectedDate(qdate(v->asDate()));
    });
    QObject::connect(calendar, &QCalendarWidget::clicked, f, [f, menu](const QDate& q) {
      f->setValue(Value::date(fromQDate(q)));
      menu->close();
    });
    h->addWidget(f, 1);
    h->addWidget(pick);
    // The focus proxy lets the caption's buddy and the tab order, which hold the box, land in the
    // date entry.
    box->setFocusProxy(f);
    return std::pair{box, f};
  };
  auto [dayBegBox, dayBeg] = dateEntry(s.dayBeg, "dayBeg");
  auto [dayEndBox, dayEnd] = dateEntry(s.dayEnd, "dayEnd");
  pair("&วันที่", dayBegBox, dayEndBox);
  pair("เ&วลา", text(s.timBeg, 8), text(s.timEnd, 8));
  auto named = [](MaskedField* e, const char* name) {
    e->setObjectName(name);
    return e;
  };
  pair("&ประเภท", named(code(s.typBeg, 3), "typBeg"), named(code(s.typEnd, 3), "typEnd"));
  pair("&บริษัท", named(code(s.comBeg, 1), "comBeg"), named(code(s.comEnd, 1), "comEnd"));
  pair("&สินค้า", named(code(s.proBeg, 2), "proBeg"), named(code(s.proEnd, 2), "proEnd"));
  // This row's caption comes from the presenter, so the row is placed by hand instead of through
  // pair.
  QLabel* fourth = label(dialog.fourthLabel());
  MaskedField* tabBeg = named(code(s.tabBeg, 5), "tabBeg");
  MaskedField* tabEnd = named(code(s.tabEnd, 5), "tabEnd");
  fourth->setBuddy(tabBeg);
  grid->addWidget(tabBeg, row, 1);
  grid->addWidget(tabEnd, row++, 2);
  tabOrder.insert(tabOrder.end(), {tabBeg, tabEnd});
  pair("&ทะเบียนรถ", text(s.truBeg, 20), text(s.truEnd, 20));
  auto* bar = new QProgressBar(&d);
  bar->setRange(0, 100);
  bar->setValue(0);
  auto* printer = new QPushButton(qs(tis("การ&พิมพ์")), &d);
  auto* ok = new QPushButton(qs(tis("&ตกลง")), &d);
  auto* cancel = new QPushButton(qs(tis("&ยกเลิก")), &d);
  ok->setObjectName("ok");
  cancel->setObjectName("cancel");
  ok->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(printer);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(&d);
  layout->addLayout(grid);
  layout->addWidget(bar);
  layout->addLayout(buttons);
  tabOrder.insert(tabOrder.end(), {printer, ok, cancel});
  // Chained pairwise along the list: report to eject, eject to the first numBeg entry, and so on
  // down to Cancel.
  for (std::size_t i = 1; i < tabOrder.size(); ++i) QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
  QObject::connect(printer, &QPushButton::clicked, &d, [&dialog] { dialog.printerSetup(); });
  QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
  QObject::connect(ok, &QPushButton::clicked, &d, [&] {
    // Checked again because OK can be pressed, or Enter taken by the default button, without ever
    // leaving the report entry.
    if (!dialog.reportCodeLeft(report->text874())) {
      report->setFocus();
      return;
    }
    for (ui::MaskedField* f : {dayBeg, dayEnd}) {
      if (!f->value()) {  // an impossible date keeps the dialog open on it
        f->setFocus();
        return;
      }
    }
    // The dates are taken only here, and the loop above has shown both valid; the other entries
    // wrote their fields when left.
    s.dayBeg = dayBeg->value()->asDate();
    s.dayEnd = dayEnd->value()->asDate();
    BarProgress progress(bar);
    ok->setEnabled(false);
    // dialog.ok runs the whole report on this thread with the bar fed by progress; the dialog
    // closes only once it returns.
    dialog.ok(&progress);
    d.accept();
  });
  d.exec();
}

// beg and end start null because the report entry's check fills them; range sets both before the
// dialog runs, so the check never sees them null.
void QtCodeReportWindow::run(reports::CodeReportDialog& dialog) {
  QDialog d(parent_);
  d.setWindowTitle(qs(reports::CodeReportDialog::title()));
  d.setMinimumWidth(420);  // sized to its contents in the dialog font
  reports::CodeReportChoice& c = dialog.choice();
  MaskedField* beg = nullptr;
  MaskedField* end = nullptr;
  auto* report = entry(&d, c.reportCode, 8, [&](MaskedField& e) {
    // When the presenter does not let the report change, leaving the entry accepts whatever it
    // shows.
    if (!dialog.reportEditable()) return true;
    if (!dialog.reportCodeLeft(e.text874())) {
      e.setText874("");
      return false;
    }
    // On acceptance the entry shows the presenter's report code and turns read-only, and the range
    // entries show the codes the presenter put into c, the same choice object.
    e.setText874(trimBlanks(dialog.choice().reportCode));
    e.setReadOnly(true);
    beg->setText874(trimBlanks(c.codeBeg));
    end->setText874(trimBlanks(c.codeEnd));
    return true;
  });
  report->setObjectName("report");
  addLookUpKey(report, [&dialog](std::string& code) { return dialog.reportLookUpKey(code); });
  auto range = [&](std::string& target, const char* name) {
    // codeLeft takes no table number here; an accepted code is stored and shown trimmed, a refused
    // one keeps the focus.
    MaskedField* field = entry(&d, target, 20, [&dialog, &target](MaskedField& e) {
      std::string v = e.text874();
      if (!dialog.codeLeft(v)) return false;
      target = v;
      e.setText874(trimBlanks(v));
      return true;
    });
    field->setObjectName(name);
    addLookUpKey(field, [&dialog](std::string& code) { return dialog.codeLookUpKey(code); });
    return field;
  };
  beg = range(c.codeBeg, "codeBeg");
  end = range(c.codeEnd, "codeEnd");
  auto* grid = new QGridLayout;
  auto* reportLabel = new QLabel(qs(tis("&รายงาน")), &d);
  reportLabel->setBuddy(report);
  grid->addWidget(reportLabel, 0, 0);
  grid->addWidget(report, 0, 1);
  auto* codeLabel = new QLabel(qs(tis("&รหัส")), &d);
  codeLabel->setBuddy(beg);
  grid->addWidget(codeLabel, 1, 0);
  grid->addWidget(beg, 1, 1);
  grid->addWidget(end, 1, 2);
  auto* bar = new QProgressBar(&d);
  bar->setRange(0, 100);
  auto* printer = new QPushButton(qs(tis("การ&พิมพ์")), &d);
  auto* ok = new QPushButton(qs(tis("&ตกลง")), &d);
  auto* cancel = new QPushButton(qs(tis("&ยกเลิก")), &d);
  ok->setObjectName("ok");
  cancel->setObjectName("cancel");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(printer);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(&d);
  layout->addLayout(grid);
  layout->addWidget(bar);
  layout->addLayout(buttons);
  QObject::connect(printer, &QPushButton::clicked, &d, [&dialog] { dialog.printerSetup(); });
  QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
  QObject::connect(ok, &QPushButton::clicked, &d, [&] {
    // OK runs the report straight away with the choice as the entries left it.
    BarProgress progress(bar);
    ok->setEnabled(false);
    dialog.ok(&progress);
    d.accept();
  });
  d.exec();
}

std::string QtInputBox::ask(const std::string& title, const std::string& prompt, const std::string& defaultValue) {
  QDialog d(parent_ ? parent_ : QApplication::activeWindow());
  d.setWindowTitle(qs("  " + title));
  d.resize(300, 100);
  auto* layout = new QVBoxLayout(&d);
  layout->addWidget(new QLabel(qs(prompt), &d));
  auto* e = new QLineEdit(qs(defaultValue), &d);
  e->setMaxLength(40);
  e->setObjectName("answer");
  layout->addWidget(e);
  auto* ok = new QPushButton(qs(tis("&ตกลง")), &d);
  ok->setObjectName("ok");
  ok->setDefault(true);
  layout->addWidget(ok, 0, Qt::AlignRight);
  QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
  d.exec();
  // The entry's text also when the box was closed another way.
  std::string answer = fromQt(e->text());
  // The answer is always exactly 40 bytes long: "AB" comes back as AB and 38 spaces, and anything
  // fromQt produced beyond 40 is cut.
  answer.resize(40, ' ');
  return answer;
}

}  // namespace kelvo::ui
