// The main window's logic: the menu bar, button bar and picture areas as tables of entries,
// the rights test in front of every guarded command, and the exit confirmation. The Qt view
// (ui/main_window_view) draws these tables and forwards every choice here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/commands.h"

namespace kelvo {

class Runtime;

// Texts are code-page-874 bytes.
struct MenuEntry {
  std::string label;  // with "&" before the accelerator; empty for a separator
  std::string status;
  int right = 0;      // 0: no right needed
  std::optional<Command> command;  // none for a menu that opens children
  std::vector<MenuEntry> children;
  bool separator() const { return label.empty() && !command && children.empty(); }
};

struct ButtonEntry {
  std::string picture;  // file name in "bitmaps\" of the table directory
  std::string status;
  std::string tooltip;
  int right = 0;
  Command command;
  bool newGroup = false;
};

struct PictureArea {
  int x1, y1, x2, y2;  // inclusive, relative to the picture's top-left corner
  int right;
  Command command;
};

// What the exit confirmation needs of the toolkit: the modal dialog with its picture, text
// and two buttons. True when the operator confirmed.
class ExitDialog {
 public:
  virtual ~ExitDialog() = default;
  virtual bool confirm(const std::string& caption, const std::string& text, const std::string& picture) = 0;
};

class MainWindow {
 public:
  MainWindow(Runtime& rt, CommandRunner& runner);

  // Built once, at start-up: the window keeps the title and the fourth code table's entry
  // as they were then.
  const std::vector<MenuEntry>& menu() const { return menu_; }
  const std::vector<ButtonEntry>& buttons() const { return buttons_; }
  const std::vector<PictureArea>& pictureAreas() const { return areas_; }
  const std::string& title() const { return title_; }
  const std::string& banner() const { return banner_; }
  static std::string creditLine();
  static std::string updateText() { return "UPDATE 27/11/2012"; }  // drawn over the picture

  // True when the current user holds right n (1-14); right 0 is everyone's.
  bool granted(int right) const;
  // Runs the command when the right is held; otherwise the refusal box. Exit is run like
  // any other command: the program's runner closes the main window, which asks confirmExit().
  void choose(int right, const Command& c);
  // A click on the status bar's date or clock: the system's date and time settings
  // ("Control date/time") for a user with right 9, else the refusal box.
  void dateTimeSettings();
  // A left click on the main picture at (x, y).
  void clickPicture(int x, int y);
  // The exit confirmation; true when the window may close.
  bool confirmExit(ExitDialog& dialog);

 private:
  static constexpr int kDateTimeRight = 9;
  void refuse();

  Runtime& rt_;
  CommandRunner& runner_;
  std::vector<MenuEntry> menu_;
  std::vector<ButtonEntry> buttons_;
  std::vector<PictureArea> areas_;
  std::string title_;
  std::string banner_;
};

// The caption of a command's windows and boxes: its menu entry without the accelerator
// mark ("บันทึกการชั่ง"), or its operation name for a command no menu entry starts.
std::string commandCaption(const Command& c, const std::string& fourthTable);

}  // namespace kelvo
