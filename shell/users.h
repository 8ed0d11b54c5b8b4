// Log-in and user accounts: the user check against the user table, the log-in dialog's
// logic, the password change and the rights editor. Each dialog's rules live here; the Qt
// views (ui/login_view, ui/users_view) only draw and forward.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "shell/trustee.h"

namespace kelvo {

class Runtime;

// The 14 rights as the rights editor labels them (code-page-874 bytes).
const std::array<std::string, Trustee::kRightCount>& rightLabels();

// What the user check found. OldPassword: the user's password is stored in the form of an
// earlier installation, which no typed password can be proven to match; an administrator
// must set it anew. NoTable: the user table could not be opened (the open has said why).
enum class UserCheck { Identified, Wrong, OldPassword, NoTable };

// The check behind identifyUser, telling why a log-in was refused.
UserCheck checkUser(Runtime& rt, std::string_view code, std::string_view password);

// identifyUser: true when code and password match a user; sets CUSER, CSTAFF and CTRUSTEE, or
// clears them on failure. False without a change when the user table cannot be opened (the
// open has said why).
bool identifyUser(Runtime& rt, std::string_view code, std::string_view password);

// The log-in dialog's logic.
class LoginPresenter {
 public:
  explicit LoginPresenter(Runtime& rt) : rt_(rt) {}
  static std::string caption();
  // OK pressed: true when the user was identified (the dialog closes); otherwise the
  // wrong-name box has been shown and the dialog stays.
  bool ok(std::string_view code, std::string_view password);
  // Before the dialog shows: sound 1.
  void opened();

 private:
  Runtime& rt_;
};

// What runLogIn needs of the toolkit: run the log-in dialog until OK succeeded (true) or it
// was cancelled (false).
class LoginView {
 public:
  virtual ~LoginView() = default;
  virtual bool run(LoginPresenter& presenter) = 0;
};

// runLogIn: the log-in. True when a user was identified.
bool runLogIn(Runtime& rt, LoginView& view);

// changePassword's logic, on the current record of the open user table.
class PasswordChange {
 public:
  explicit PasswordChange(Runtime& rt) : rt_(rt) {}
  std::string caption() const;  // "  " + code + " - " + name, both trimmed
  // A field may not be left blank.
  static bool fieldAccepts(std::string_view value);
  // OK pressed with the three fields; shows the outcome box. True when the password changed.
  bool ok(std::string_view oldPassword, std::string_view newPassword, std::string_view repeated);

 private:
  Runtime& rt_;
};

// editRights's logic, on the current record of the open user table.
class RightsEditor {
 public:
  explicit RightsEditor(Runtime& rt);
  std::string caption() const;  // "  รหัสผู้ใช้ : " + CODE
  bool ticked(int right) const { return ticks_[static_cast<std::size_t>(right - 1)]; }
  void setTicked(int right, bool on) { ticks_[static_cast<std::size_t>(right - 1)] = on; }
  // However the dialog closed: stores the ticks, and the current user's rights change at
  // once when the edited user is the current one.
  void closed();
  std::string trusteeText() const;

 private:
  Runtime& rt_;
  std::array<bool, Trustee::kRightCount> ticks_{};
};

// What changePassword and editRights need of the toolkit: each dialog run modally on its presenter
// until it closes. The rights dialog calls presenter.closed() however it closes.
class UserDialogs {
 public:
  virtual ~UserDialogs() = default;
  virtual void runPasswordDialog(PasswordChange& presenter) = 0;
  virtual void runRightsDialog(RightsEditor& presenter) = 0;
};

// changePassword and editRights: the password change and the rights editor of the current record
// of the open user table (the user editor's two buttons).
void changePassword(Runtime& rt, UserDialogs& dialogs);
void editRights(Runtime& rt, UserDialogs& dialogs);

}  // namespace kelvo

namespace kelvo {

// Creates the user `code` in the user table of the table directory `tableDir`, or gives an
// existing one a new password (and, when given, name and rights). For site set-up and for
// an administrator who is locked out; the program itself changes users through the editors.
// Throws RuntimeError when the table cannot be opened or its password field is too narrow
// for the hash form (kelvo-admin upgrade widens it).
void setUserAccount(Runtime& rt, const std::string& tableDir, std::string_view code, std::string_view password,
                    std::optional<std::string> name, std::optional<std::string> trustee);

// All 14 rights.
std::string allRights();

}  // namespace kelvo
