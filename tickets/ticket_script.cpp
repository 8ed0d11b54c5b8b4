/*
 * Parses one ticket script line by its fixed columns into a ScriptLine. The command word decides
 * the kind and sets the font, alignment or pen. Four five-column number fields are then cut from
 * the same line, and, depending on the kind, an expression or a file name.
 */
#include "tickets/ticket_script.h"

#include "core/text.h"

namespace kelvo::tickets {

namespace {

// Columns from..to (1-based, inclusive) of `line`, as far as the line reaches.
std::string_view columns(std::string_view line, std::size_t from, std::size_t to) {
  // A line too short for the start column gives empty, and substr shortens the end. Columns
  // 19..200 of a 25-character line give 7 characters.
  if (line.size() < from) return {};
  return line.substr(from - 1, to - from + 1);
}

// Each number spans five columns; the row, for example, is columns 7-11.
double number(std::string_view line, std::size_t from) { return leadingNumber(columns(line, from, from + 4)); }

}  // namespace

ScriptLine parseScriptLine(std::string_view line) {
  if (line.size() > 200) line = line.substr(0, 200);
  ScriptLine out;
  std::string command = upperAscii(columns(line, 1, 5));
  // Text commands match on their first four letters, because the fifth is the font digit.
  std::string_view word = std::string_view(command).substr(0, std::min<std::size_t>(4, command.size()));
  if (word == "FONT" || word == "SAYR" || word == "SAYL" || word == "SAYC") {
    out.command = ScriptCommand::Text;
    // SAYL gives right alignment and SAYC gives centred; FONT and SAYR give left.
    out.align = word == "SAYL" ? printing::Align::Right
                : word == "SAYC" ? printing::Align::Center
                                 : printing::Align::Left;
    char digit = command.size() >= 5 ? command[4] : ' ';
    // Any fifth character other than 1 or 2, including none at all, selects font 3.
    out.font = digit == '1' ? 1 : digit == '2' ? 2 : 3;
  } else if (command == "LINE1" || command == "LINE2" || command == "LINE3") {
    out.command = ScriptCommand::Line;
    // Only LINE1..LINE3 reach this point, so the pen is 1, 2 or 3.
    out.pen = command[4] - '0';
  } else if (command == "PSIZE") {
    out.command = ScriptCommand::PaperSize;
  } else if (command == "WMFIM") {
    out.command = ScriptCommand::Metafile;
  } else if (command == "RAWIM") {
    out.command = ScriptCommand::Raw;
  } else if (command == "IMAGE") {
    out.command = ScriptCommand::Image;
  } else {
    // Unknown commands come back as Ignored with every other field at its default.
    return out;
  }
  out.row = number(line, 7);
  out.column = number(line, 13);
  out.row2 = number(line, 19);
  out.column2 = number(line, 25);
  if (out.command == ScriptCommand::Text || out.command == ScriptCommand::Image)
    out.expression = std::string(rtrimBlanks(columns(line, 19, 200)));
  if (out.command == ScriptCommand::Metafile || out.command == ScriptCommand::Raw)
    out.fileName = std::string(trimBlanks(columns(line, 7, 200)));
  return out;
}

}  // namespace kelvo::tickets
