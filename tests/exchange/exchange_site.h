// A site for the exchange tests: a workstation (test clock, scripted services, expressions
// and table functions) on a throw-away directory holding every table of the system, with
// the directory variables pointing into it and a logged-in user.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"
#include "tests/support/scripted_services.h"
#include "tests/support/temp_dir.h"

namespace kelvo::test {

struct ExchangeSite {
  TestWorkstation ws;
  TempDir dir;

  ExchangeSite() {
    installExpressions(ws.rt);
    registerStorageFunctions(ws.rt);
    std::filesystem::create_directories(dir / "work");
    std::filesystem::create_directories(dir / "export");
    set("CDRV1", dir.prefix());
    set("CDRV2", dir.prefix());
    set("CDRV4", (dir / "work").string() + "/");
    set("CEXPORT", (dir / "export").string() + "/");
    set("CUSER", "CLERK ");
    for (const TableDef& d : persistentTables()) createTable(ws.rt, d, dir.prefix());
  }
  Runtime& rt() { return ws.rt; }
  WorkAreas& areas() { return workAreas(ws.rt); }
  void set(std::string_view name, std::string text) { ws.rt.vars().setPublic(name, Value::text(std::move(text))); }

  // Opens `table` shared with its first index in a free area and makes it current.
  WorkArea& open(std::string_view table) {
    const TableDef* d = findTable(table);
    EXPECT_NE(d, nullptr) << table;
    EXPECT_TRUE(OPEN(ws.rt, dir.prefix(), d->file, d->indexes.front().key, false, d->file, d->indexes.front().file,
                     d->alias));
    return areas().current();
  }
};

inline Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

}  // namespace kelvo::test
