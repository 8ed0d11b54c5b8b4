// A small site for the reports' tests: every table of the system in the temporary
// directory, a few codes, and helpers that add weighings.
#pragma once

#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "tests/reports/report_fixture.h"

namespace kelvo::test {

// Describes one WDATA row for addWeighings. The default dayout is an empty date, which is stored
// as is in DAYOUT while DAYIN falls back to day 16.
struct Weighing {
  const char* stat = "2";
  const char* truck = "70-1234";
  const char* company = "C001";
  const char* ticket1 = "0000000001";
  const char* ticket2 = "0000000001";
  Date dayout;
  const char* tmout = "10:00:00";
  double w1 = 15000, w2 = 5000;
  bool deleted = false;
  const char* product = "P01";
  const char* cartype = "S";
  double price = 100;
  const char* factor = "2";
};

class SiteTest : public ReportTest {
 public:
  // Builds a date in 2026, in December unless m says otherwise, by dereferencing the optional from
  // fromYmd.
  static Date day(int d, int m = 12) { return *Date::fromYmd(2026, m, d); }

 protected:
  SiteTest() {
    // Creates every persistent table in the temporary directory before any codes are added to
    // them.
    for (const TableDef& d : persistentTables()) createTable(rt(), d, dir.prefix());
    // CTABLE is what the weighing report dialog shows as its fourth label.
    rt().vars().setPublic("CTABLE", Value::text("Project"));
    addCodes("Company", {{"C001", "North Co"}, {"C002", "South Co"}, {"C003", "East Co"}});
    addCodes("Product", {{"P01", "Stone"}, {"P02", "Sand"}});
    addCodes("Cartype", {{"B", "Buy"}, {"S", "Sell"}});
    addCodes("Subcon", {{"J01", "Road"}});
    addCodes("Userlist", {{"TEST", "Tester"}});
    // Replist holds the report codes the dialogs look up. COD02's name, "Companies", becomes the
    // code table report's name.
    addCodes("Replist", {{"DDAILY", "Daily by company"}, {"COD02", "Companies"}, {"DAILY", "Daily"}});
  }

  // Opens the table in area 0 under the alias FILL and attaches its first index so that the keys
  // follow each new record. It then adds one record per code. deleted lists 1-based positions of
  // records to mark deleted.
  void addCodes(const char* table, std::vector<std::pair<std::string, std::string>> codes, std::vector<int> deleted = {}) {
    const TableDef* def = findTable(table);
    workAreas(rt()).select(0);
    ASSERT_TRUE(NET_USE(rt(), dir.prefix() + def->file, false, 1, "FILL"));
    WorkArea& a = workAreas(rt()).current();
    a.attachIndex(rt().paths().resolve(dir.prefix() + def->indexes[0].file + ".NTX"));
    int n = 0;
    for (const auto& [code, name] : codes) {
      ASSERT_TRUE(ADD_REC(rt(), 0));
      a.setField("CODE", Value::text(code));
      a.setField("NAME", Value::text(name));
      // n counts from 1, so deleted = {2} marks the second code in the list.
      if (std::find(deleted.begin(), deleted.end(), ++n) != deleted.end()) a.setDeleted(true);
      a.commit();
      a.unlockAll();
    }
    // Closing the table leaves no area open, so each test starts from closed tables.
    a.close();
  }

  void addWeighings(const std::vector<Weighing>& list) {
    const TableDef* def = findTable("WData");
    workAreas(rt()).select(0);
    ASSERT_TRUE(NET_USE(rt(), dir.prefix() + def->file, false, 1, "FILL"));
    WorkArea& a = workAreas(rt()).current();
    // Attaches every WData index so each one is updated as the records are added.
    for (const IndexDef& ix : def->indexes) a.attachIndex(rt().paths().resolve(dir.prefix() + ix.file + ".NTX"));
    for (const Weighing& w : list) {
      ASSERT_TRUE(ADD_REC(rt(), 0));
      a.setField("STAT", Value::text(w.stat));
      a.setField("TRUCK", Value::text(w.truck));
      a.setField("COMPANY", Value::text(w.company));
      a.setField("PRODUCT", Value::text(w.product));
      a.setField("CARTYPE", Value::text(w.cartype));
      a.setField("SUBCON", Value::text("J01"));
      a.setField("TICKET1", Value::text(w.ticket1));
      a.setField("TICKET2", Value::text(w.ticket2));
      // A weighing with no out day still gets an in day, day 16.
      a.setField("DAYIN", Value::date(w.dayout.empty() ? day(16) : w.dayout));
      a.setField("TMIN", Value::text("08:00:00"));
      a.setField("DAYOUT", Value::date(w.dayout));
      a.setField("TMOUT", Value::text(w.tmout));
      a.setField("W1", Value::number(w.w1));
      a.setField("W2", Value::number(w.w2));
      a.setField("PRICE", Value::number(w.price));
      a.setField("RATE", Value::number(1000));
      a.setField("FACTOR", Value::text(w.factor));
      a.setField("VATCASE", Value::text("Y"));
      a.setField("VAT_R", Value::number(7));
      a.setField("STAFF", Value::text("TEST"));
      if (w.deleted) a.setDeleted(true);
      a.commit();
      a.unlockAll();
    }
    a.close();
  }
};

}  // namespace kelvo::test
