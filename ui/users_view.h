// The password change and rights editor dialogs of the user editor. Both work on the
// current record of the open user table through their presenters.
#pragma once

#include <QDialog>

#include "shell/users.h"

class QCheckBox;
class QLineEdit;

namespace kelvo::ui {

class PasswordDialog final : public QDialog {
 public:
  PasswordDialog(PasswordChange& presenter, QWidget* parent = nullptr);

 private:
  PasswordChange& presenter_;
  QLineEdit* old_;
  QLineEdit* new_;
  QLineEdit* again_;
};

class RightsDialog final : public QDialog {
 public:
  RightsDialog(RightsEditor& presenter, QWidget* parent = nullptr);
  void done(int r) override;  // however it closes, the ticks are stored

 private:
  RightsEditor& presenter_;
  QCheckBox* boxes_[14];
  bool stored_ = false;
};

// The two dialogs as changePassword and editRights run them, over `parent`.
class QtUserDialogs final : public UserDialogs {
 public:
  explicit QtUserDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void runPasswordDialog(PasswordChange& presenter) override;
  void runRightsDialog(RightsEditor& presenter) override;

 private:
  QWidget* parent_;
};

}  // namespace kelvo::ui
