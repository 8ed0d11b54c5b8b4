// A workstation for the weighing tests: a Runtime with a test clock, scripted messages, the
// expression language and the storage functions, whose table and data directories are one
// throw-away site directory.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "storage/storage_functions.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"
#include "storage/expr/expressions.h"
#include "tests/support/scripted_services.h"
#include "tests/support/temp_dir.h"

namespace kelvo::test {

struct WeighingStation {
  TestWorkstation ws;
  explicit WeighingStation(const TempDir& dir) {
    installExpressions(ws.rt);
    registerStorageFunctions(ws.rt);
    ws.rt.vars().setPublic("CDRV1", Value::text(dir.prefix()));
    ws.rt.vars().setPublic("CDRV2", Value::text(dir.prefix()));
  }
  Runtime& rt() { return ws.rt; }
  WorkAreas& areas() { return workAreas(ws.rt); }
};

}  // namespace kelvo::test
