/*
 * Opens a table quietly: a missing DBF or a failed shared open returns 0; otherwise each index is
 * attached, built first when its NTX file is absent, and the area's number is returned.
 */
#include "exchange/quiet_open.h"

#include <filesystem>

#include "storage/table_access.h"
#include "storage/work_areas.h"

namespace kelvo::exchange {

int openQuietly(Runtime& rt, const TableDef& def, int order, int wait) {
  std::string dir = rt.vars().text(def.dirVariable);
  std::string base = dir + def.file;
  if (!rt.paths().exists(base + ".DBF")) return 0;
  WorkAreas& w = workAreas(rt);
  w.select(0);
  if (!NET_USE(rt, base, false, wait, def.alias)) return 0;
  WorkArea& a = w.current();
  for (const IndexDef& ix : def.indexes) {
    std::filesystem::path path = rt.paths().resolve(dir + ix.file + ".NTX");
    std::error_code ec;
    // An existence check that fails with an error counts as missing, so that index is rebuilt.
    if (!std::filesystem::exists(path, ec)) a.buildIndex(path, ix.key);
    a.attachIndex(path);
  }
  a.setOrder(order);
  a.unlockAll();
  return a.number();
}

}  // namespace kelvo::exchange
