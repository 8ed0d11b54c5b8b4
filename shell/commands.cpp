/*
 * Maps each CommandId to the operation name that error reports and status texts use. For Calc and
 * Notepad the same name is the program the dispatcher starts.
 */
#include "shell/commands.h"

namespace kelvo {

std::string commandName(CommandId id) {
  switch (id) {
    case CommandId::PROCESS: return "PROCESS";
    case CommandId::REPORT: return "REPORT";
    case CommandId::INREPORT: return "INREPORT";
    case CommandId::CODREPORT: return "CODREPORT";
    case CommandId::AUDITLIST: return "AUDITLIST";
    case CommandId::POPCODE: return "POPCODE";
    case CommandId::FGINDEX: return "FGINDEX";
    case CommandId::FGBACKUP: return "FGBACKUP";
    case CommandId::FCBACKUP: return "FCBACKUP";
    case CommandId::FGDELETE: return "FGDELETE";
    case CommandId::FGRESTORE: return "FGRESTORE";
    case CommandId::FCRESTORE: return "FCRESTORE";
    case CommandId::FSERVER: return "FSERVER";
    case CommandId::FCLIENT: return "FCLIENT";
    case CommandId::DTSET: return "DTSET";
    case CommandId::VARSET: return "VARSET";
    case CommandId::PRNSET: return "PRNSET";
    case CommandId::FONTSEL: return "FONTSEL";
    case CommandId::TEXTEDIT: return "TEXTEDIT";
    case CommandId::Calc: return "Calc";
    case CommandId::Notepad: return "notepad";
    // Exit is known as FINISH, not EXIT.
    case CommandId::Exit: return "FINISH";
  }
  // Reached only for a value outside the enumerators, such as an integer cast to CommandId.
  return "?";
}

}  // namespace kelvo
