// The commands the main window starts: each is a modal window of some subsystem, named by
// its operation, or a desktop program started by name. The main window only dispatches;
// a CommandRunner (the program's, or a test's) carries the command out.
#pragma once

#include <string>

namespace kelvo {

enum class CommandId {
  PROCESS, REPORT, INREPORT, CODREPORT, AUDITLIST, POPCODE, FGINDEX, FGBACKUP, FCBACKUP, FGDELETE, FGRESTORE,
  FCRESTORE, FSERVER, FCLIENT, DTSET, VARSET, PRNSET, FONTSEL, TEXTEDIT,
  Calc,     // start the desktop calculator
  Notepad,  // start the desktop text editor
  Exit,     // close the main window (through the exit confirmation)
};

struct Command {
  CommandId id = CommandId::Exit;
  int arg = 0;  // the code table of POPCODE (1-7), the font of FONTSEL (1-6)
  friend bool operator==(const Command&, const Command&) = default;
};

// The operation name as the error report and the status texts know it ("POPCODE").
std::string commandName(CommandId id);

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  virtual void run(const Command& c) = 0;
};

}  // namespace kelvo
