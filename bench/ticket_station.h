// The workstation the printing benchmarks print tickets from: expressions, the table and
// ticket functions, the site's folders under `prefix` (with its work folder), a user with
// every right, tickets straight to the printer, the three ticket fonts, and empty weighing
// and audit tables.
#pragma once

#include <string>

#include "core/runtime.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "tickets/ticket_functions.h"

namespace kelvo::bench {

inline void setUpTicketStation(Runtime& rt, const std::string& prefix) {
  installExpressions(rt);
  registerStorageFunctions(rt);
  tickets::registerTicketFunctions(rt);
  auto set = [&rt](const char* k, std::string v) { rt.vars().setPublic(k, Value::text(std::move(v))); };
  for (const char* k : {"CDRV1", "CDRV2", "CDRV3"}) set(k, prefix);
  set("CDRV4", prefix + "work/");
  set("CUSER", "BENCH");
  set("CTRUSTEE", std::string(14, '\x02'));
  set("CPRINTER", "Y");
  set("CSOUND", "N");
  for (int i = 4; i <= 6; ++i) {
    set(("CFONT" + std::to_string(i)).c_str(), "EucrosiaUPC");
    set(("CWIDTH" + std::to_string(i)).c_str(), std::to_string(8 * (i - 3)));
    set(("CHEIGHT" + std::to_string(i)).c_str(), std::to_string(30 * (i - 3)));
  }
  createTable(rt, *findTable("WData"), prefix);
  createTable(rt, *findTable("Audit"), prefix);
}

}  // namespace kelvo::bench
