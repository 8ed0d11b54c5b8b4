// A workstation for the table engine's tests: a Runtime with a test clock, scripted
// messages, the expression compiler and the storage functions, and a site directory.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "storage/dbf_file.h"
#include "storage/storage_functions.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"
#include "storage/expr/expressions.h"
#include "tests/support/scripted_services.h"
#include "tests/support/temp_dir.h"

namespace kelvo::test {

struct Station {
  TestWorkstation ws;
  Station() {
    // The compiler is made before the work areas, so it outlives them: closing an area may
    // still evaluate keys.
    installExpressions(ws.rt);
    registerStorageFunctions(ws.rt);
  }
  Runtime& rt() { return ws.rt; }
  WorkAreas& areas() { return workAreas(ws.rt); }
  WorkArea& cur() { return areas().current(); }
};

inline Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

// A small table of codes: CODE C 10, NAME C 20, QTY N 6 0, DAY D.
inline const FieldList& codeFields() {
  static const FieldList f = {{"CODE", 'C', 10}, {"NAME", 'C', 20}, {"QTY", 'N', 6, 0}, {"DAY", 'D', 8}};
  return f;
}

// Appends records with the given codes (NAME "name of " + code, QTY = position) and commits.
inline void fill(Station& s, const std::vector<std::string>& codes) {
  WorkArea& a = s.cur();
  int i = 0;
  for (const std::string& c : codes) {
    EXPECT_TRUE(ADD_REC(s.rt(), 0));
    a.setField("CODE", Value::text(c));
    a.setField("NAME", Value::text("name of " + c));
    a.setField("QTY", Value::number(++i));
    a.commit();
    a.unlockAll();
  }
}

}  // namespace kelvo::test
