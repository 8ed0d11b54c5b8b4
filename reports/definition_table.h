// Loading a report definition file into the user's definition table: the work directory's
// "R_" + user code, one field Code C 200, alias RepPrn, opened exclusively so that two
// workstations logged in with the same code cannot overwrite each other's definition.
// The table stays open (and current) for the report that loaded it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/runtime.h"

namespace kelvo::reports {

// One line of a definition as the table holds it: 1-based line number, text without
// trailing blanks (cut at 200 characters).
struct DefinitionLine {
  int number = 0;
  std::string text;
};

enum class LoadResult { Loaded, Missing, InUse };

struct LoadedDefinition {
  LoadResult result = LoadResult::Missing;
  std::string file;  // the definition file as configured (table directory + name)
  std::vector<DefinitionLine> lines;
  int area = 0;  // the work area of RepPrn when loaded
};

// The definition file `name` (for example "DAILY.txt") of the table directory CDRV1. When
// it exists, (re)fills the definition table of the user CUSER in CDRV4 from it, waiting up
// to 5 seconds for the exclusive open, and reads the lines back.
LoadedDefinition loadDefinition(Runtime& rt, std::string_view name);

// The definition file name of a report code: the code without surrounding blanks + ".txt".
std::string definitionFileName(std::string_view reportCode);

// The report messages' titles and the messages shared by the reports.
std::string titleReportMaking();   // "  ส่วนการจัดทำรายงาน"
std::string titleReportSection();  // "  ส่วนจัดทำรายงาน"
std::string messageDefinitionInUse();  // "แฟ้มรายงานกำลังถูกใช้งาน"

}  // namespace kelvo::reports
