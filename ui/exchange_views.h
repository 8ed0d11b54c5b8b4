// The site transfer's windows in Qt: the server window (status line, cancel, the poll
// timer), the client's dialog with its fields and nine boxes, and the client's progress
// window. The rules are the presenters' (exchange/transfer_windows); these draw and forward.
#pragma once

#include <memory>

#include "exchange/transfer_windows.h"

class QWidget;
class QLabel;
class QTimer;

namespace kelvo::ui {

class QtServerWindow final : public exchange::ServerWindow, private exchange::PollTimer {
 public:
  explicit QtServerWindow(QWidget* parent = nullptr);
  ~QtServerWindow() override;
  exchange::PollTimer& timer() override { return *this; }
  void run(exchange::ServerWindowState& state) override;

 private:
  void start(std::chrono::milliseconds interval) override;
  void stop() override;
  QWidget* parent_;
  std::unique_ptr<QTimer> timer_;
};

class QtClientWindows final : public exchange::ClientWindows, private exchange::ClientProgressWindow {
 public:
  explicit QtClientWindows(QWidget* parent = nullptr);
  ~QtClientWindows() override;
  bool ask(exchange::ClientDialogState& dialog) override;
  exchange::ClientProgressWindow& progress() override { return *this; }

 private:
  void open(const std::string& title, const std::string& text) override;
  void show(const std::string& text) override;
  void close() override;
  QWidget* parent_;
  std::unique_ptr<QWidget> progress_;
  QLabel* progressText_ = nullptr;
};

}  // namespace kelvo::ui
