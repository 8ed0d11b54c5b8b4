// One line of a ticket script, read by its fixed columns (counted from 1; a line is cut at
// 200 characters):
//   1-5 command (case ignored; the fifth character of a text command is its font digit),
//   7-11 row, 13-17 column, 19-23 second row, 25-29 second column, in hundredths of an inch,
//   19-200 the expression of a text command or IMAGE, trailing blanks removed,
//   7-200 the file name of WMFIM and RAWIM, blanks removed at both ends.
// A number field reads as the number its leading characters spell (leading blanks and
// zeros allowed), 0 when they spell none.
#pragma once

#include <string>
#include <string_view>

#include "printing/document.h"

namespace kelvo::tickets {

enum class ScriptCommand { Ignored, Text, Line, PaperSize, Metafile, Raw, Image };

struct ScriptLine {
  ScriptCommand command = ScriptCommand::Ignored;
  printing::Align align = printing::Align::Left;  // text commands
  int font = 3;                                   // text commands: ticket font 1, 2 or 3
  int pen = 1;                                    // LINE1 .. LINE3
  double row = 0, column = 0, row2 = 0, column2 = 0;
  std::string expression;  // text commands and IMAGE
  std::string fileName;    // WMFIM, RAWIM
};

ScriptLine parseScriptLine(std::string_view line);

}  // namespace kelvo::tickets
