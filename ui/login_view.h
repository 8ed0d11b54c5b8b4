// The log-in dialog: the welcome picture, the user code and the masked password (6
// characters each, letters turned to upper case as typed), OK and Cancel.
#pragma once

#include <QDialog>

#include "shell/users.h"

class QLineEdit;

namespace kelvo::ui {

// A 6-character field that turns letters to upper case as they are typed.
QLineEdit* upperCaseField(bool masked);

class LoginDialog final : public QDialog {
 public:
  LoginDialog(Runtime& rt, LoginPresenter& presenter, QWidget* parent = nullptr);

 private:
  LoginPresenter& presenter_;
  QLineEdit* code_;
  QLineEdit* password_;
};

class QtLoginView final : public LoginView {
 public:
  explicit QtLoginView(Runtime& rt) : rt_(rt) {}
  bool run(LoginPresenter& presenter) override;

 private:
  Runtime& rt_;
};

}  // namespace kelvo::ui
