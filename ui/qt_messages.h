// The four message boxes in Qt: information, alert, stop, and the yes/no question whose
// default answer is No.
#pragma once

#include <QWidget>

#include "core/services.h"

namespace kelvo::ui {

class QtMessages final : public MessageService {
 public:
  void setParent(QWidget* parent) { parent_ = parent; }
  void info(const std::string& text, const std::string& title) override;
  void alert(const std::string& text, const std::string& title) override;
  void stop(const std::string& text, const std::string& title) override;
  bool yesNo(const std::string& text, const std::string& title) override;

 private:
  QWidget* parent_ = nullptr;
};

}  // namespace kelvo::ui
