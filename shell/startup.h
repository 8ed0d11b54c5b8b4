// The program's life from start to close-down: error handler, configuration, output-module
// reset, dialog font, log-in, main window, close-down. The toolkit's part (the font, the
// log-in dialog, the main window and its event loop) comes through ProgramUi, so the order
// of the steps is kept and tested here, without a display.
#pragma once

#include <optional>
#include <string_view>

namespace kelvo {

class Runtime;
class LoginView;
class MainWindow;

class ProgramUi {
 public:
  virtual ~ProgramUi() = default;
  // Makes the dialog font from CFONT0, CWIDTH0 and CHEIGHT0 (OFONT0).
  virtual void makeDialogFont() = 0;
  virtual LoginView& loginView() = 0;
  // Shows the main window maximised, plays sound 2 once it is on the screen, and runs the
  // event loop until the window has closed (through the exit confirmation).
  virtual void runMainWindow(MainWindow& window) = 0;
};

// Runs the program; returns the exit code (0 after a normal close-down or a cancelled
// log-in). The error handler must already be installed (installStandardErrorHandler); its
// Quit ends the program with code 1.
int runProgram(Runtime& rt, std::optional<std::string_view> configArgument, ProgramUi& ui);

// Tells the devices which Linux device each serial port is (section "Ports") and the
// scales' limits and frame flags (section "Scale").
void applySiteDevices(Runtime& rt);

// Sends the "Reset" pattern when an output module is configured (0 < CIOADDR < 255).
void resetOutputs(Runtime& rt);

}  // namespace kelvo
