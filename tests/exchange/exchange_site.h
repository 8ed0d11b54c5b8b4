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

// A workstation whose clock the test chooses (the manual one by default).
struct Workstation {
  explicit Workstation(Clock* c) : rt{Platform{c ? c : &clock, &messages, &errorDialog, &launcher}} {}
  ManualClock clock{ManualClock::at(2026, 12, 16, 8, 0, 0)};
  ScriptedMessages messages;
  ScriptedErrorDialog errorDialog;
  RecordingLauncher launcher;
  Runtime rt;
};

// Real time that waits cost nothing of: now() runs with the system clock, and a pause
// moves this clock on at once. For two sites talking over a line in real time, where the
// protocol's fixed delays (5 seconds before the request, the hang-up) would only slow the
// tests down.
class QuickClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::system_clock::now() + skipped_; }
  void pause(std::chrono::milliseconds d) override { skipped_ += d; }

 private:
  std::chrono::milliseconds skipped_{0};
};

struct ExchangeSite {
  Workstation ws;
  TempDir dir;

  explicit ExchangeSite(Clock* clock = nullptr) : ws(clock) {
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

  // Opens `table` shared with all its indexes (the first controlling) in a free area and
  // makes it current.
  WorkArea& open(std::string_view table) {
    const TableDef* d = findTable(table);
    EXPECT_NE(d, nullptr) << table;
    EXPECT_TRUE(OPEN(ws.rt, dir.prefix(), d->file, d->indexes.front().key, false, d->file, d->indexes.front().file,
                     d->alias));
    WorkArea& a = areas().current();
    for (std::size_t i = 1; i < d->indexes.size(); ++i) a.attachIndex(dir / (d->indexes[i].file + ".NTX"));
    a.setOrder(1);
    return a;
  }
};

inline Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

}  // namespace kelvo::test
