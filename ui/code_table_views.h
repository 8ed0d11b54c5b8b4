// The code table browser and editor windows in Qt, and the CodeTableWindows that the
// program hands to browseCodeTable. Thin: the presenters (codetables/) hold every rule; these draw
// them and forward the operator's actions.
#pragma once

#include <QDialog>

#include "codetables/code_browser.h"
#include "codetables/code_editor.h"

class QLabel;
class QPushButton;

namespace kelvo::ui {

class BrowseView;
class MaskedField;

class CodeBrowserDialog final : public QDialog {
  Q_OBJECT
 public:
  CodeBrowserDialog(CodeBrowser& browser, QWidget* parent = nullptr);
  BrowseView* list() const { return list_; }
  // Draws the presenter again and closes the window when it says so.
  void sync();

 protected:
  void reject() override;  // Escape and the close box: nothing accepted

 private:
  void act(const std::function<void()>& action);

  CodeBrowser& browser_;
  BrowseView* list_;
  MaskedField* code_;
  MaskedField* search_;
  QLabel* counter_;
};

class CodeEditorDialog final : public QDialog {
  Q_OBJECT
 public:
  CodeEditorDialog(CodeEditor& editor, QWidget* parent = nullptr);
  MaskedField* field(std::size_t i) const { return fields_[i]; }

 protected:
  void reject() override;

 private:
  CodeEditor& editor_;
  std::vector<MaskedField*> fields_;
};

class QtCodeTableWindows final : public CodeTableWindows {
 public:
  explicit QtCodeTableWindows(QWidget* parent = nullptr) : parent_(parent) {}
  void runBrowser(CodeBrowser& browser) override;
  void runEditor(CodeEditor& editor) override;
  void runPasswordDialog(PasswordChange& presenter) override;
  void runRightsDialog(RightsEditor& presenter) override;

 private:
  QWidget* parent_;
};

}  // namespace kelvo::ui
