/*
 * Loads a report definition text file into the user's definition table and reads its lines back.
 * The file is found through the table-file lookup; the per-user table is created when absent,
 * opened exclusively as RepPrn, emptied, filled from the text and then walked record by record
 * into numbered lines. The table stays open and current afterwards, and its area number is
 * returned for the report that follows.
 */
#include "reports/definition_table.h"

#include <filesystem>

#include "core/cp874.h"
#include "core/text.h"
#include "storage/dbf_file.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"
#include "tickets/table_files.h"

namespace kelvo::reports {

std::string titleReportMaking() { return tis("  ส่วนการจัดทำรายงาน"); }
std::string titleReportSection() { return tis("  ส่วนจัดทำรายงาน"); }
std::string messageDefinitionInUse() { return tis("แฟ้มรายงานกำลังถูกใช้งาน"); }

std::string definitionFileName(std::string_view reportCode) {
  // Only surrounding blanks are removed, so "  DAILY " gives "DAILY.txt" while inner blanks stay
  // in the name.
  return std::string(trimBlanks(reportCode)) + ".txt";
}

LoadedDefinition loadDefinition(Runtime& rt, std::string_view name) {
  LoadedDefinition out;
  // The configured path is filled in even when the lookup fails, and the result then stays
  // Missing.
  out.file = rt.vars().text("CDRV1") + std::string(name);
  // The name comes from a report code typed into a table: only files of the table
  // directory are read.
  const tickets::TableFile found = tickets::tableFile(rt, name);
  if (found.result != tickets::FileLookup::Found) return out;
  const std::filesystem::path source = found.path;
  std::error_code ec;

  const std::string base = rt.vars().text("CDRV4") + workTableName(rt, "R_", rt.vars().text("CUSER"));
  const std::filesystem::path dbf = rt.paths().resolve(base + ".DBF");
  WorkAreas& areas = workAreas(rt);
  // Any RepPrn area still open is closed before the exclusive reopen below.
  if (WorkArea* open = areas.find("REPPRN")) open->close();
  if (!std::filesystem::exists(dbf, ec)) {
    std::filesystem::create_directories(dbf.parent_path(), ec);
    DbfFile::create(dbf, scriptTableFields(), rt.clock().today());
  }
  areas.select(0);
  if (!NET_USE(rt, base, true, 5, "RepPrn")) {
    out.result = LoadResult::InUse;
    return out;
  }
  WorkArea& a = areas.current();
  // Emptied in place under the exclusive open: a file another workstation holds is never
  // replaced underneath it.
  if (a.reccount() > 0) a.table().truncateTo(0, rt.clock().today());
  a.appendFromText(source);
  a.commit();
  out.area = a.number();
  a.goTop();
  int n = 0;
  Value v;
  while (!a.eof()) {
    // Field 0 is the table's single Code field; a non-text value gives an empty line.
    a.readField(0, v);
    std::string text = v.isText() ? v.asText() : std::string();
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    out.lines.push_back({++n, std::move(text)});
    a.skip(1);
  }
  out.result = LoadResult::Loaded;
  return out;
}

}  // namespace kelvo::reports
