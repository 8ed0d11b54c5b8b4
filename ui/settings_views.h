// The settings windows in Qt: the settings dialog with its five pages, the text editor, the
// font chooser and the date picker. The rules are the presenters' (shell/); these draw and
// forward.
#pragma once

#include "shell/font_choice.h"
#include "shell/settings_dialog.h"
#include "shell/system_date.h"
#include "shell/text_editor.h"

class QWidget;

namespace kelvo::ui {

// Sizes a dialog to its contents in its font, within the screen it is on.
void fitToScreen(QWidget& dialog);

class QtSettingsWindow final : public SettingsWindow {
 public:
  explicit QtSettingsWindow(QWidget* parent = nullptr) : parent_(parent) {}
  void run(SettingsDialog& dialog) override;

 private:
  QWidget* parent_;
};

class QtTextEditorWindow final : public TextEditorWindow {
 public:
  explicit QtTextEditorWindow(QWidget* parent = nullptr) : parent_(parent) {}
  std::optional<std::filesystem::path> chooseFile(const std::string& title, const std::filesystem::path& dir,
                                                  const std::string& filterName, const std::string& pattern) override;
  std::optional<std::string> edit(const std::string& caption, const std::string& text) override;

 private:
  QWidget* parent_;
};

class QtFontWindow final : public FontWindow {
 public:
  explicit QtFontWindow(QWidget* parent = nullptr) : parent_(parent) {}
  std::optional<FontChoice> choose(const FontChoice& preset) override;

 private:
  QWidget* parent_;
};

class QtDatePicker final : public DatePicker {
 public:
  explicit QtDatePicker(QWidget* parent = nullptr) : parent_(parent) {}
  Date pick(const std::string& caption, Date today) override;

 private:
  QWidget* parent_;
};

}  // namespace kelvo::ui
