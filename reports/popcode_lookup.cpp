/*
 * Runs the code table browser for both look-ups, browse setting its flag; an accepted code is read
 * back from the table's current record.
 */
#include "reports/popcode_lookup.h"

#include "storage/work_areas.h"

namespace kelvo::reports {

bool PopcodeLookup::lookUp(Runtime& rt, int table, std::string& code) { return run(rt, table, code, false); }
bool PopcodeLookup::browse(Runtime& rt, int table, std::string& code) { return run(rt, table, code, true); }

bool PopcodeLookup::run(Runtime& rt, int table, std::string& code, bool browse) {
  // Tables outside 1..kCodeTableCount are refused; the alias current before goes to the browser as
  // `back`.
  if (table < 1 || table > kCodeTableCount) return false;
  WorkAreas& areas = workAreas(rt);
  const std::string back = areas.current().used() ? areas.current().alias() : std::string();
  if (!browseCodeTable(rt, windows_, popcode_mode::kLookUp, table, code, {}, {}, back, browse)) return false;
  if (WorkArea* a = areas.find(codeTableAlias(table)); a && !a->eof()) code = a->field("CODE").asText();
  return true;
}

}  // namespace kelvo::reports
