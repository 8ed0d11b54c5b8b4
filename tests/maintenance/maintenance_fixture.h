// A site for the maintenance tests: every table of the system created empty in one
// directory (table and data directory alike), a backup directory beside it, and as many
// workstations on it as a test needs. Weighings are added with the fields the tests read.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cp874.h"
#include "core/text.h"
#include "devices/devices.h"
#include "maintenance/maintenance_commands.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"
#include "tests/support/recording_devices.h"
#include "tests/support/scripted_services.h"
#include "tests/support/temp_dir.h"

namespace kelvo::test {

struct MaintenanceSite {
  TempDir dir;
  std::string tables() const { return dir.prefix() + "data/"; }
  std::string backup() const { return dir.prefix() + "backup/"; }
  MaintenanceSite() {
    std::filesystem::create_directories(dir / "data");
    std::filesystem::create_directories(dir / "backup");
  }
};

struct SiteStation {
  TestWorkstation ws;
  RecordingSound sound;
  explicit SiteStation(const MaintenanceSite& site) : SiteStation(site.tables(), site.backup()) {}
  // On a site of its own: `tables` and `backup` directories, each with a trailing separator.
  SiteStation(const std::string& tables, const std::string& backup) {
    installExpressions(ws.rt);
    registerStorageFunctions(ws.rt);
    ws.rt.vars().setPublic("CDRV1", Value::text(tables));
    ws.rt.vars().setPublic("CDRV2", Value::text(tables));
    ws.rt.vars().setPublic("CDRV3", Value::text(backup));
    ws.rt.vars().setPublic("CTABLE", Value::text(tis("ผู้รับเหมา")));
    ws.rt.component<Devices>().useSound(&sound);
  }
  Runtime& rt() { return ws.rt; }
  WorkAreas& areas() { return workAreas(ws.rt); }
};

// The dialogs of the maintenance commands, answered by the test: the period and the file it
// sets, every request noted in `asked`.
struct ScriptedWindows final : maintenance::MaintenanceWindows {
  std::optional<maintenance::Period> answer;
  std::optional<std::filesystem::path> file;
  std::vector<std::string> asked;
  std::optional<maintenance::Period> period(const std::string& title, Date today) override {
    asked.push_back("period " + title + " " + today.dtos());
    return answer;
  }
  std::optional<std::filesystem::path> chooseFile(const std::string& title, const std::filesystem::path& dir,
                                                  const std::string& description, const std::string& pattern,
                                                  bool create) override {
    asked.push_back("file " + title + " " + dir.filename().string() + " " + description + " " + pattern +
                    (create ? " create" : " open"));
    return file;
  }
  void progress(const std::string&, const std::string&) override {}
  void done() override {}
};

inline Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

struct StoredWeighing {
  std::string stat;
  std::string truck;
  Date dayin;
  std::string tmin;
  std::string ticket1;
  Date dayout;  // empty for a pending weighing
  double w1 = 0, w2 = 0;
  bool deleted = false;
};

inline void createSite(SiteStation& s, const MaintenanceSite& site) {
  for (const TableDef& d : persistentTables()) createTable(s.rt(), d, site.tables());
}

// Appends the weighings to WData through its two indexes, with print counts and scale numbers
// set, as a workstation would have saved them.
inline void addWeighings(SiteStation& s, const std::vector<StoredWeighing>& ws) {
  const TableDef& d = *findTable("WDATA");
  ASSERT_TRUE(OPEN(s.rt(), s.rt().vars().find("CDRV2")->asText(), d.file, d.indexes[0].key, false, "WData",
                   d.indexes[0].file));
  WorkArea& a = s.areas().current();
  a.attachIndex(s.rt().paths().resolve(s.rt().vars().find("CDRV2")->asText() + "WDATA2.NTX"));
  for (const StoredWeighing& w : ws) {
    ASSERT_TRUE(ADD_REC(s.rt(), 0));
    a.setField("STAT", Value::text(w.stat));
    a.setField("TRUCK", Value::text(w.truck));
    a.setField("DAYIN", Value::date(w.dayin));
    a.setField("TMIN", Value::text(w.tmin));
    a.setField("TICKET1", Value::text(w.ticket1));
    a.setField("DAYOUT", Value::date(w.dayout));
    a.setField("W1", Value::number(w.w1));
    a.setField("W2", Value::number(w.w2));
    a.setField("PRINT1", Value::number(2));
    a.setField("SCALEIN", Value::number(1));
    if (w.deleted) a.setDeleted(true);
    a.commit();
    a.unlockAll();
  }
  s.areas().closeAll();
}

// The tickets of the records of a table file in record order, "*" before a marked one.
inline std::vector<std::string> ticketsIn(SiteStation& s, const std::filesystem::path& file) {
  std::vector<std::string> out;
  WorkAreas& w = s.areas();
  w.select(w.lowestFree());
  WorkArea& a = w.current();
  EXPECT_TRUE(a.open(file, "PEEK", false));
  for (a.goTop(); !a.eof(); a.skip(1))
    out.push_back((a.deleted() ? "*" : "") + std::string(trimBlanks(a.field("TICKET1").asText())));
  a.close();
  return out;
}

}  // namespace kelvo::test
