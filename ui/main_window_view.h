// The main window in Qt: menu bar, button bar of 34 x 34 picture buttons, the banner, the
// main picture with its click areas, the credit line and the status bar with its status
// texts, key indicators, date and running clock. Everything it shows comes from the
// MainWindow presenter, and every choice goes back to it.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QTimer>

#include "shell/main_window.h"
#include "ui/exit_dialog_view.h"

namespace kelvo::ui {

class MainCanvas;

class MainWindowView final : public QMainWindow {
 public:
  MainWindowView(Runtime& rt, MainWindow& presenter, QWidget* parent = nullptr);

  // Closes without asking again (after the exit confirmation or when the program must end).
  void closeConfirmed();
  QRect pictureRect() const;  // in the central widget's coordinates

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  template <class Q>
  void addEntries(Q* into, const std::vector<MenuEntry>& entries);
  void buildButtons();
  void buildStatusBar();
  void refreshIndicators();

  Runtime& rt_;
  MainWindow& presenter_;
  ExitDialogView exitDialog_;
  MainCanvas* canvas_ = nullptr;
  QLabel* num_ = nullptr;
  QLabel* caps_ = nullptr;
  QLabel* ins_ = nullptr;
  QLabel* date_ = nullptr;
  QLabel* clock_ = nullptr;
  QTimer tick_;
  bool numOn_ = true;
  bool capsOn_ = false;
  bool insOn_ = true;
  bool confirmed_ = false;
};

}  // namespace kelvo::ui
