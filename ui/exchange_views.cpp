/*
 * Qt front ends for the site transfer. The server window is a modal dialog whose status line the
 * state redraws through a callback, and whose single-shot timer drives state.tick. The client
 * dialog asks for user, password, dates, phone and boxes, and copies the answers into the state
 * only on OK. One progress dialog is built on the first open and reused by open, show and close.
 */
#include "ui/exchange_views.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/dialog_buttons.h"
#include "ui/qt_text.h"

namespace kelvo::ui {

namespace {

// Shows a changed text at once, also while a call keeps the event loop from running.
void repaintNow(QLabel* label, const std::string& text) {
  label->setText(qs(text));
  label->repaint();
  // Processing events without user input lets pending paints through while the caller is busy,
  // without letting clicks or keys act in the middle of the caller's work.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QDate qdate(Date d) { return QDate(d.year(), d.month(), d.day()); }
Date date(const QDate& d) { return *Date::fromYmd(d.year(), d.month(), d.day()); }

}  // namespace

QtServerWindow::QtServerWindow(QWidget* parent) : parent_(parent), timer_(std::make_unique<QTimer>()) {
  timer_->setSingleShot(true);  // the window starts it again after each poll
}
QtServerWindow::~QtServerWindow() = default;

// The interval is narrowed to int milliseconds for QTimer.
void QtServerWindow::start(std::chrono::milliseconds interval) { timer_->start(static_cast<int>(interval.count())); }
void QtServerWindow::stop() { timer_->stop(); }

void QtServerWindow::run(exchange::ServerWindowState& state) {
  QDialog dialog(parent_);
  dialog.setModal(true);
  dialog.setWindowTitle(qs(state.title()));
  auto* layout = new QVBoxLayout(&dialog);
  auto* status = new QLabel(qs(state.statusText()), &dialog);
  status->setObjectName("status");
  status->setAlignment(Qt::AlignCenter);
  status->setMinimumWidth(360);
  layout->addWidget(status);
  auto* row = new QHBoxLayout;
  auto* cancel = new QPushButton(qs(state.cancelLabel()), &dialog);
  cancel->setObjectName("cancel");
  row->addStretch();
  row->addWidget(cancel);
  row->addStretch();
  layout->addLayout(row);

  // The callback refers to the local label and dialog, so it is cleared at the end of run before
  // they are destroyed.
  state.setRedraw([&] { repaintNow(status, state.statusText()); });
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  // The button, Escape and the close box all end the window.
  QObject::connect(&dialog, &QDialog::finished, &dialog, [&] { state.cancel(); });
  // Each timeout gives the state one poll step. If the step leaves the state closing, the dialog
  // rejects, which ends exec.
  QMetaObject::Connection poll = QObject::connect(timer_.get(), &QTimer::timeout, &dialog, [&] {
    state.tick();
    if (state.closing()) dialog.reject();
  });
  // Polling starts on the first event-loop turn inside exec, so the window is up before the first
  // poll.
  QTimer::singleShot(0, &dialog, [&] { state.startPolling(); });
  dialog.exec();
  // After exec the state is cancelled again, the timer connection is removed and the redraw is
  // emptied, so nothing from this run outlives the local dialog.
  state.cancel();
  QObject::disconnect(poll);
  state.setRedraw({});
}

QtClientWindows::QtClientWindows(QWidget* parent) : parent_(parent) {}
QtClientWindows::~QtClientWindows() = default;

bool QtClientWindows::ask(exchange::ClientDialogState& state) {
  using exchange::ClientDialogState;
  QDialog dialog(parent_);
  dialog.setWindowTitle(qs(ClientDialogState::title()));
  auto* layout = new QVBoxLayout(&dialog);
  auto* form = new QFormLayout;
  auto field = [&](const char* name, int width) {
    auto* e = new QLineEdit(&dialog);
    e->setObjectName(name);
    e->setMaxLength(width);
    return e;
  };
  // textEdited fires only for the user's edits, so the setText inside does not set it off again.
  // The cursor is restored because setText moves it to the end.
  auto upper = [](QLineEdit* e) {
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
      if (t != t.toUpper()) {
        int at = e->cursorPosition();
        e->setText(t.toUpper());
        e->setCursorPosition(at);
      }
    });
  };
  QLineEdit* user = field("user", static_cast<int>(ClientDialogState::kUserWidth));
  upper(user);
  user->setText(qs(state.user()));
  // The password starts empty each time, while user and phone are filled from the state.
  QLineEdit* password = field("password", static_cast<int>(ClientDialogState::kPasswordWidth));
  password->setEchoMode(QLineEdit::Password);
  upper(password);
  auto dateField = [&](const char* name, Date d) {
    auto* e = new QDateEdit(qdate(d), &dialog);
    e->setObjectName(name);
    e->setDisplayFormat("dd/MM/yyyy");
    e->setCalendarPopup(true);
    return e;
  };
  QDateEdit* from = dateField("from", state.from());
  QDateEdit* to = dateField("to", state.to());
  QLineEdit* phone = field("phone", static_cast<int>(ClientDialogState::kPhoneWidth));
  phone->setText(qs(state.phone()));
  // The phone field accepts only characters from phoneCharacters, escaped so each is taken
  // literally inside the character class; an empty field also passes.
  phone->setValidator(new QRegularExpressionValidator(
      QRegularExpression("[" + QRegularExpression::escape(qs(ClientDialogState::phoneCharacters())) + "]*"), phone));
  auto labelled = [&](const std::string& text, QWidget* buddy) {
    auto* l = new QLabel(qs(text), &dialog);
    l->setBuddy(buddy);
    form->addRow(l, buddy);
  };
  labelled(ClientDialogState::userLabel(), user);
  labelled(ClientDialogState::passwordLabel(), password);
  labelled(ClientDialogState::fromLabel(), from);
  labelled(ClientDialogState::toLabel(), to);
  labelled(ClientDialogState::phoneLabel(), phone);
  layout->addLayout(form);
  auto* grid = new QGridLayout;
  std::vector<QCheckBox*> boxes;
  for (int box = 1; box <= ClientDialogState::kBoxes; ++box) {
    auto* b = new QCheckBox(qs(state.boxLabels()[static_cast<std::size_t>(box - 1)]), &dialog);
    b->setObjectName(QString("box%1").arg(box));
    b->setChecked(state.ticked(box));
    // Boxes fill columns of five: boxes 1 to 5 go in column 0 and 6 to 10 in column 1. Box 7 lands
    // at row (7-1)%5 = 1, column (7-1)/5 = 1.
    grid->addWidget(b, (box - 1) % 5, (box - 1) / 5);
    boxes.push_back(b);
  }
  layout->addLayout(grid);
  OkCancel buttons = okCancelRow(&dialog);
  buttons.ok->setText(qs(ClientDialogState::okLabel()));
  buttons.cancel->setText(qs(ClientDialogState::cancelLabel()));
  layout->addLayout(buttons.row);
  QObject::connect(buttons.ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  // Cancel, Escape or the close box return false with the state untouched; only OK copies every
  // field back.
  if (dialog.exec() != QDialog::Accepted) return false;
  state.setUser(fromQt(user->text()));
  state.setPassword(fromQt(password->text()));
  state.setFrom(date(from->date()));
  state.setTo(date(to->date()));
  state.setPhone(fromQt(phone->text()));
  for (int box = 1; box <= ClientDialogState::kBoxes; ++box)
    state.setTicked(box, boxes[static_cast<std::size_t>(box - 1)]->isChecked());
  return true;
}

void QtClientWindows::open(const std::string& title, const std::string& text) {
  // The progress dialog is built once; later opens only retitle and show it.
  if (!progress_) {
    progress_ = std::make_unique<QDialog>(parent_);
    auto* layout = new QVBoxLayout(progress_.get());
    progressText_ = new QLabel(progress_.get());
    progressText_->setObjectName("text");
    progressText_->setAlignment(Qt::AlignCenter);
    progressText_->setMinimumWidth(320);
    layout->addWidget(progressText_);
  }
  progress_->setWindowTitle(qs(title));
  progress_->show();
  repaintNow(progressText_, text);
}

void QtClientWindows::show(const std::string& text) {
  // show before any open does nothing.
  if (progressText_) repaintNow(progressText_, text);
}

void QtClientWindows::close() {
  // close only hides the dialog, keeping it for the next open.
  if (progress_) progress_->hide();
}

}  // namespace kelvo::ui
