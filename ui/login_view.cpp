/*
 * The login dialog: the welcome picture, a user code and a masked password, both limited to six
 * characters and upper-cased as typed. OK passes both texts to the LoginPresenter and accepts only
 * when it agrees; cancel rejects. QtLoginView::run reports whether the dialog was accepted.
 */
#include "ui/login_view.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/cp874.h"
#include "ui/bitmaps.h"
#include "ui/dialog_buttons.h"
#include "ui/qt_text.h"

namespace kelvo::ui {

// textEdited fires only for typing, so the setText inside does not set it off again. The cursor is
// put back because setText moves it to the end.
QLineEdit* upperCaseField(bool masked) {
  auto* f = new QLineEdit;
  f->setMaxLength(6);
  if (masked) f->setEchoMode(QLineEdit::Password);
  QObject::connect(f, &QLineEdit::textEdited, f, [f](const QString& t) {
    QString up = t.toUpper();
    if (up != t) {
      int pos = f->cursorPosition();
      f->setText(up);
      f->setCursorPosition(pos);
    }
  });
  return f;
}

LoginDialog::LoginDialog(Runtime& rt, LoginPresenter& presenter, QWidget* parent)
    : QDialog(parent), presenter_(presenter) {
  setObjectName("loginDialog");
  setWindowTitle(qs(LoginPresenter::caption()));
  auto* layout = new QVBoxLayout(this);
  auto* pic = new QLabel;
  pic->setPixmap(sitePicture(rt, "Bitmaps\\welcome.bmp"));
  pic->setAlignment(Qt::AlignCenter);
  pic->setCursor(Qt::PointingHandCursor);
  layout->addWidget(pic);
  auto* form = new QFormLayout;
  code_ = upperCaseField(false);
  code_->setObjectName("code");
  password_ = upperCaseField(true);
  password_->setObjectName("password");
  form->addRow(qs(tis("ผู้ใช้โปรแกรม")), code_);
  form->addRow(qs(tis("รหัสผ่าน")), password_);
  layout->addLayout(form);
  OkCancel buttons = okCancelRow(this);
  // OK is the default button, so Enter in either field tries the login.
  buttons.ok->setDefault(true);
  layout->addLayout(buttons.row);
  connect(buttons.ok, &QPushButton::clicked, this, [this] {
    // A refused login leaves the dialog open with the fields as typed.
    if (presenter_.ok(fromQt(code_->text()), fromQt(password_->text()))) accept();
  });
}

bool QtLoginView::run(LoginPresenter& presenter) {
  LoginDialog dlg(rt_, presenter);
  return dlg.exec() == QDialog::Accepted;
}

}  // namespace kelvo::ui
