// The error dialog: the error description in a framed box, the "Called from" list, and the
// buttons the error allows. "See Error.log file" opens the log in the desktop's text editor
// without closing the dialog.
#pragma once

#include <QDialog>

#include "core/services.h"

namespace kelvo::ui {

class QtErrorDialog final : public ErrorDialog {
 public:
  explicit QtErrorDialog(ProgramLauncher* editor = nullptr) : editor_(editor) {}
  void setEditor(ProgramLauncher* editor) { editor_ = editor; }
  Choice show(const std::string& descriptionLine, const std::vector<std::string>& stackLines, bool canRetry,
              bool canDefault, const std::string& logPath) override;

  // Which button is the default (Enter): Quit when it stands alone or with both others.
  static bool quitIsDefault(bool canRetry, bool canDefault) { return canRetry == canDefault; }

 private:
  ProgramLauncher* editor_;
};

}  // namespace kelvo::ui
