// The exit confirmation's dialog: the goodbye picture, the question and two buttons.
#pragma once

#include <QWidget>

#include "shell/main_window.h"

namespace kelvo {
class Runtime;
}

namespace kelvo::ui {

class ExitDialogView final : public ExitDialog {
 public:
  ExitDialogView(Runtime& rt, QWidget* parent) : rt_(rt), parent_(parent) {}
  bool confirm(const std::string& caption, const std::string& text, const std::string& picture) override;

 private:
  Runtime& rt_;
  QWidget* parent_;
};

}  // namespace kelvo::ui
