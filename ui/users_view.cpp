/*
 * Builds the two user-editor dialogs over their presenters. The password dialog takes three
 * upper-case fields and hands them to the presenter only when all three pass fieldAccepts. The
 * rights dialog keeps fourteen ticks in step with the presenter both ways and stores them once,
 * however it closes. A private event filter holds the focus in a field that fails fieldAccepts
 * while its window is active. QtUserDialogs runs each dialog modally, on the stack.
 */
#include "ui/users_view.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/cp874.h"
#include "ui/dialog_buttons.h"
#include "ui/login_view.h"
#include "ui/qt_text.h"

namespace kelvo::ui {

namespace {
// Keeps the focus in a field that may not be left blank.
class NotBlank final : public QObject {
 public:
  using QObject::QObject;

 protected:
  // The focus is set back through a queued call, after the focus change in progress has finished.
  // The visibility and active-window checks let the dialog be hidden or deactivated without the
  // field taking the focus back.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::FocusOut) {
      auto* field = static_cast<QLineEdit*>(watched);
      if (!PasswordChange::fieldAccepts(fromQt(field->text())) && field->window()->isVisible() &&
          field->window()->isActiveWindow())
        QMetaObject::invokeMethod(field, [field] { field->setFocus(); }, Qt::QueuedConnection);
    }
    // Returning false lets the focus event still reach the field as usual.
    return false;
  }
};
}  // namespace

PasswordDialog::PasswordDialog(PasswordChange& presenter, QWidget* parent) : QDialog(parent), presenter_(presenter) {
  setObjectName("passwordDialog");
  setWindowTitle(qs(presenter_.caption()));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto* guard = new NotBlank(this);
  old_ = upperCaseField(true);
  old_->setObjectName("old");
  new_ = upperCaseField(true);
  new_->setObjectName("new");
  again_ = upperCaseField(true);
  again_->setObjectName("again");
  for (QLineEdit* f : {old_, new_, again_}) f->installEventFilter(guard);
  form->addRow(qs(tis("รหัสเ&ดิม")), old_);
  form->addRow(qs(tis("รหัสใ&หม่")), new_);
  form->addRow(qs(tis("&ทวนรหัสใหม่")), again_);
  layout->addLayout(form);
  OkCancel buttons = okCancelRow(this);
  layout->addLayout(buttons.row);
  // The first field that fails takes the focus and nothing reaches the presenter. Once all three
  // pass, the dialog is accepted whatever the presenter did with the texts.
  connect(buttons.ok, &QPushButton::clicked, this, [this] {
    for (QLineEdit* f : {old_, new_, again_}) {
      if (!PasswordChange::fieldAccepts(fromQt(f->text()))) {
        f->setFocus();
        return;
      }
    }
    presenter_.ok(fromQt(old_->text()), fromQt(new_->text()), fromQt(again_->text()));
    accept();
  });
}

RightsDialog::RightsDialog(RightsEditor& presenter, QWidget* parent) : QDialog(parent), presenter_(presenter) {
  setObjectName("rightsDialog");
  setWindowTitle(qs(presenter_.caption()));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  // Rights are numbered 1 to 14 for the presenter but indexed 0 to 13 in rightLabels and boxes_.
  // Rights 1 to 7 fill the first column and 8 to 14 the second; for example, right 9 goes to row
  // 1, column 1.
  for (int r = 1; r <= 14; ++r) {
    auto* box = new QCheckBox(qs(rightLabels()[static_cast<std::size_t>(r - 1)]));
    box->setObjectName(QStringLiteral("right%1").arg(r));
    box->setChecked(presenter_.ticked(r));
    connect(box, &QCheckBox::toggled, this, [this, r](bool on) { presenter_.setTicked(r, on); });
    grid->addWidget(box, (r - 1) % 7, r <= 7 ? 0 : 1);
    boxes_[r - 1] = box;
  }
  layout->addLayout(grid);
  auto* ok = new QPushButton(qs(tis("&ตกลง")));
  ok->setObjectName("ok");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(ok, 0, Qt::AlignCenter);
}

// stored_ makes presenter_.closed run once only, even if done is reached more than once.
void RightsDialog::done(int r) {
  if (!stored_) {
    stored_ = true;
    presenter_.closed();
  }
  QDialog::done(r);
}

void QtUserDialogs::runPasswordDialog(PasswordChange& presenter) {
  PasswordDialog dlg(presenter, parent_);
  dlg.exec();
}

void QtUserDialogs::runRightsDialog(RightsEditor& presenter) {
  RightsDialog dlg(presenter, parent_);
  dlg.exec();
}

}  // namespace kelvo::ui
