// A weighing site for the window's tests: a KELVO.INI in a throw-away directory whose
// table, data and work directories are that directory, every table created, a few code
// table entries, and a workstation whose message service and window view is a scripted
// operator (ScriptSession). run() opens the weighing window, plays the script and returns
// what the operator saw and heard.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "core/cp874.h"
#include "core/text.h"
#include "shell/configuration.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"
#include "tests/support/scripted_services.h"
#include "tests/support/temp_dir.h"
#include "weighing/script_session.h"
#include "weighing/weighing_window.h"

namespace kelvo::test {

// Rights 1 to 14 all granted, or all but the ones listed.
inline std::string trustee(std::initializer_list<int> denied = {}) {
  std::string t(14, '\x02');
  for (int r : denied) t[static_cast<std::size_t>(r - 1)] = ' ';
  return t;
}

struct WindowSite {
  TempDir dir;
  std::istringstream in;
  std::ostringstream out;
  weighing::ScriptSession session{in, out};
  ManualClock clock{ManualClock::at(2026, 12, 16, 8, 0, 0)};
  ScriptedErrorDialog errorDialog;
  RecordingLauncher launcher;
  std::unique_ptr<Runtime> station;

  // `ini` adds lines to the configuration ("[Misc]\nMethod=2\n").
  explicit WindowSite(const std::string& ini = "", bool systemClock = false) {
    writeFile(dir / "KELVO.INI", "[Path]\r\nTable=" + dir.prefix() + "\r\nExe=" + dir.prefix() + "\r\nWork=" +
                                     dir.prefix() + "\r\n" + ini);
    station = std::make_unique<Runtime>(
        Platform{systemClock ? nullptr : &clock, &session, &errorDialog, &launcher});
    Runtime& r = rt();
    installExpressions(r);
    registerStorageFunctions(r);
    loadConfiguration(r, (dir / "KELVO.INI").string());
    for (const TableDef& d : persistentTables()) createTable(r, d, dir.prefix(), "1");
    r.vars().setPublic("CUSER", Value::text("OP1"));
    r.vars().setPublic("CTRUSTEE", Value::text(trustee()));
    add("Cartype", {{"CODE", "SAND"}, {"NAME", "Sand"}, {"FACTOR", "2"}});
    add("Company", {{"CODE", "C01"}, {"NAME", "Customer one"}});
    add("Product", {{"CODE", "P01"}, {"NAME", "River sand"}, {"PRICE_T", "120"}, {"RATE", "1"}});
    add("Subcon", {{"CODE", "S01"}, {"NAME", "Group one"}});
  }
  ~WindowSite() {
    workAreas(rt()).closeAll();
    station.reset();
  }
  Runtime& rt() { return *station; }

  // Appends a record to a table (fields as text; numbers and dates converted by type).
  void add(const std::string& table, const std::map<std::string, std::string>& fields) {
    const TableDef& d = *findTable(table);
    WorkAreas& w = workAreas(rt());
    int saved = w.currentArea();
    ASSERT_TRUE(OPEN(rt(), dir.prefix(), d.file, d.indexes[0].key, false, d.file, d.indexes[0].file, "ADDING"));
    WorkArea& a = w.current();
    ASSERT_TRUE(ADD_REC(rt(), 0));
    for (const auto& [name, value] : fields) {
      Value cur = a.field(name);
      if (cur.isNumber()) a.setField(name, Value::number(std::atof(value.c_str())));
      else if (cur.isDate()) a.setField(name, Value::date(Date::parseDtos(value)));
      else a.setField(name, Value::text(tis(value)));
    }
    a.commit();
    a.close();
    w.select(saved);
  }

  // Opens the window, plays `script` (UTF-8 lines), closes it; the operator's output.
  std::string run(const std::string& script) {
    in.clear();
    in.str(script);
    out.str("");
    weighing::runWeighingWindow(rt(), session);
    return out.str();
  }

  // A field of WData record `recno`, read afresh.
  Value wdata(std::uint32_t recno, const std::string& field) {
    WorkAreas& w = workAreas(rt());
    w.select(0);
    EXPECT_TRUE(NET_USE(rt(), dir.prefix() + "WData", false, 0, "CHECK"));
    WorkArea& a = w.current();
    a.goTo(recno);
    Value v = field == "DELETED" ? Value::logical(a.deleted()) : a.field(field);
    a.close();
    return v;
  }
  std::string wtext(std::uint32_t recno, const std::string& field) {
    Value v = wdata(recno, field);
    return v.isText() ? std::string(rtrimBlanks(v.asText())) : valueText(v);
  }
  std::uint32_t records(const std::string& table) {
    WorkAreas& w = workAreas(rt());
    w.select(0);
    EXPECT_TRUE(NET_USE(rt(), dir.prefix() + table, false, 0, "COUNT"));
    std::uint32_t n = w.current().reccount();
    w.current().close();
    return n;
  }
};

// Lines of `out` that begin with `prefix`.
inline std::vector<std::string> linesWith(const std::string& out, const std::string& prefix) {
  std::vector<std::string> v;
  std::istringstream s(out);
  std::string line;
  while (std::getline(s, line))
    if (line.rfind(prefix, 0) == 0) v.push_back(line);
  return v;
}

// The value `show` printed for NAME (the last show in `out`).
inline std::string shown(const std::string& out, const std::string& name) {
  std::string v;
  for (const std::string& l : linesWith(out, name + "=")) v = l.substr(name.size() + 1);
  return v;
}

}  // namespace kelvo::test

namespace kelvo::test {

// Sets one field of the record of `table` whose first index key is `code`.
inline void update(WindowSite& s, const std::string& table, const std::string& code, const std::string& field,
                   const Value& v) {
  const TableDef& d = *findTable(table);
  WorkAreas& w = workAreas(s.rt());
  int saved = w.currentArea();
  ASSERT_TRUE(OPEN(s.rt(), s.dir.prefix(), d.file, d.indexes[0].key, false, d.file, d.indexes[0].file, "UPDATING"));
  WorkArea& a = w.current();
  ASSERT_TRUE(a.seek(code, false)) << code;
  ASSERT_TRUE(REC_LOCK(s.rt(), 0));
  if (field == "DELETED") a.setDeleted(v.asLogical());
  else a.setField(field, v);
  a.commit();
  a.close();
  w.select(saved);
}

}  // namespace kelvo::test
