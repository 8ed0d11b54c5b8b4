/*
 * Covers the audit trail: single entries, field-by-field edit entries, deletion marks, two
 * workstations writing one table, and CSV export of a date range. The fixture gives each test the
 * same starting point. It sets the public variables the recorder reads: data folder, user, the
 * CAUDITR switch and the configured table names. It then creates and opens the Audit table. After
 * the recorder runs, entries() reads every row back in index order. Each test compares those rows
 * with what the recorder should have written.
 */
#include "shell/audit_trail.h"

#include <gtest/gtest.h>

#include <map>

#include "core/cp874.h"
#include "core/text.h"
#include "storage/expr/expressions.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"
#include "tests/support/scripted_services.h"
#include "tests/support/temp_dir.h"

namespace kelvo {
namespace {

// One audit row as text. oldData and newData stay untrimmed so tests can check the padding to the
// field's 20 characters.
struct Entry {
  std::string date, time, ticket, staff, descrip, oldData, newData;
};

// CAUDITR "Y" switches recording on. Each configured name becomes "Name of X", so a description
// taken from a setting shows which variable it came from.
void setUp(Runtime& rt, const test::TempDir& dir, const char* user) {
  installExpressions(rt);
  rt.vars().setPublic("CDRV2", Value::text(dir.prefix()));
  rt.vars().setPublic("CUSER", Value::text(user));
  rt.vars().setPublic("CAUDITR", Value::text("Y"));
  for (const char* v : {"CTABLE", "CREMARK1", "CREMARK2", "CREMARK3", "CDISC1", "CDISC2", "CDISC3"})
    rt.vars().setPublic(v, Value::text(std::string("Name of ") + v));
}

bool openAudit(Runtime& rt, const test::TempDir& dir) {
  // The index on DTOS(DATE)+TIME makes entries() walk the rows oldest first.
  return OPEN(rt, dir.prefix(), "Audit", "DTOS(DATE)+TIME", false, "Audit", "Audit");
}

class AuditTrail : public ::testing::Test {
 protected:
  AuditTrail() {
    setUp(ws.rt, dir, "OPER1");
    createTable(ws.rt, *findTable("Audit"), dir.prefix());
    EXPECT_TRUE(openAudit(ws.rt, dir));
  }
  std::vector<Entry> entries() {
    WorkArea* a = workAreas(ws.rt).find("AUDIT");
    std::vector<Entry> out;
    // Trailing blanks are stripped from the fixed-width fields, but OLDDATA and NEWDATA are
    // returned as stored.
    auto text = [&](const char* f) { return std::string(rtrimBlanks(a->field(f).asText())); };
    for (a->goTop(); !a->eof(); a->skip())
      out.push_back({a->field("DATE").asDate().display(), text("TIME"), text("TICKET"), text("STAFF"),
                     text("DESCRIP"), a->field("OLDDATA").asText(), a->field("NEWDATA").asText()});
    return out;
  }

  test::TempDir dir;
  test::TestWorkstation ws;
};

// The first call has equal old and new values, so it writes nothing. That is why only two rows are
// expected.
TEST_F(AuditTrail, RecordsWhoWhenAndWhatAndNothingWhenUnchanged) {
  // The caller's own table stays selected.
  workAreas(ws.rt).select(0);
  // Kept so the test can check that recording selects the audit table only for its own work.
  int caller = workAreas(ws.rt).currentArea();
  recordAuditEntry(ws.rt, "0000000007", "same", "same", "nothing");
  recordAuditEntry(ws.rt, "0000000007", "old", "new", tis("รหัสบริษัท"));
  // 65 seconds after the first entry's time of 08:00:00 gives the 08:01:05 checked below.
  ws.clock.advance(std::chrono::seconds(65));
  recordAuditEntry(ws.rt, "0000000008", "A description longer than twenty", "x",
           "Configured name of 25 ch");
  EXPECT_EQ(workAreas(ws.rt).currentArea(), caller);
  auto e = entries();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].date, "16/12/2026");
  EXPECT_EQ(e[0].time, "08:00:00");
  EXPECT_EQ(e[0].ticket, "0000000007");
  EXPECT_EQ(e[0].staff, "OPER1");
  EXPECT_EQ(e[0].descrip, tis("รหัสบริษัท"));
  EXPECT_EQ(e[0].oldData, padRight("old", 20));
  EXPECT_EQ(e[1].time, "08:01:05");
  EXPECT_EQ(e[1].oldData, "A description longer");  // cut to the field's 20 characters
  // The description field also holds 20 characters, so the 24-character name loses its last four.
  EXPECT_EQ(e[1].descrip, "Configured name of 2");
}

// Fields are numbered, and a call records only the changed fields whose numbers lie in its
// from..to range. Numbers are written right-aligned in 15 characters with their decimals, then
// padded to the 20-character field.
TEST_F(AuditTrail, AnEditRecordsEachChangedFieldInOrderWithNumbersIn15Characters) {
  std::map<std::string, Value> before = {
      {"TRUCK", Value::text("80-1234")},  {"PRICE", Value::number(12.5, 12, 4)},
      {"SUBCON", Value::text("J01")},     {"DAYIN", Value::date(*Date::fromYmd(2026, 12, 1))},
      {"W2", Value::number(30000, 6, 0)}, {"ADJ_M", Value::number(0, 12, 4)}};
  std::map<std::string, Value> after = before;
  after["PRICE"] = Value::number(13, 12, 4);
  after["SUBCON"] = Value::text("J02");
  after["DAYIN"] = Value::date(*Date::fromYmd(2026, 12, 2));
  after["W2"] = Value::number(29990, 6, 0);
  // Builds a lookup over one map. A missing field reads as empty text. The inner lambda holds the
  // map by reference, so the map must outlive the call.
  auto get = [](std::map<std::string, Value>& m) {
    return [&m](std::string_view f) {
      auto it = m.find(std::string(f));
      return it == m.end() ? Value::text("") : it->second;
    };
  };
  auditEditedFields(ws.rt, "0000000001", get(before), get(after), 1, 17);
  auto e = entries();
  ASSERT_EQ(e.size(), 3u);  // 7 SUBCON, 11 PRICE, 15 DAYIN; W2 is field 21
  EXPECT_EQ(e[0].descrip, "Name of CTABLE");
  EXPECT_EQ(e[1].descrip, tis("ราคาสินค้า"));
  // 12.5 with 4 decimals gives "12.5000", which is 7 characters, so 8 blanks lead it to fill 15.
  EXPECT_EQ(e[1].oldData, padRight("        12.5000", 20));
  EXPECT_EQ(e[1].newData, padRight("        13.0000", 20));
  EXPECT_EQ(e[2].oldData, padRight("01/12/2026", 20));
  // The second range covers W2 (field 21), which the first call left out.
  auditEditedFields(ws.rt, "0000000001", get(before), get(after), 18, 24);
  e = entries();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[3].descrip, tis("น้ำหนักชั่งออก"));
  EXPECT_EQ(e[3].oldData, padRight("          30000", 20));

  // No field changed: nothing; the setting off: nothing either.
  auditEditedFields(ws.rt, "0000000001", get(before), get(before), 1, 24);
  // With the switch off, neither edits nor deletion marks reach the table.
  ws.rt.vars().setPublic("CAUDITR", Value::text("N"));
  auditEditedFields(ws.rt, "0000000001", get(before), get(after), 1, 24);
  auditDeletionMark(ws.rt, "0000000001", true);
  EXPECT_EQ(entries().size(), 4u);
}

TEST_F(AuditTrail, DeletionMarksRecordTheTicketAndTwentyBlanks) {
  // Marking puts the ticket in the old value and blanks in the new value. Unmarking below swaps
  // them.
  auditDeletionMark(ws.rt, "0000000042", true);
  ws.clock.advance(std::chrono::seconds(1));
  auditDeletionMark(ws.rt, "0000000042", false);
  auto e = entries();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].descrip, tis("สั่งลบข้อมูล"));
  EXPECT_EQ(e[0].oldData, padRight("0000000042", 20));
  EXPECT_EQ(e[0].newData, std::string(20, ' '));
  EXPECT_EQ(e[1].descrip, tis("ยกเลิกการสั่งลบ"));
  EXPECT_EQ(e[1].oldData, std::string(20, ' '));
  EXPECT_EQ(e[1].newData, padRight("0000000042", 20));
}

// Both runtimes open the same file in the shared folder, so their interleaved entries all land in
// one table.
TEST_F(AuditTrail, TwoWorkstationsRecordIntoTheSameTable) {
  test::TestWorkstation other;
  setUp(other.rt, dir, "OPER2");
  ASSERT_TRUE(openAudit(other.rt, dir));
  for (int i = 0; i < 5; ++i) {
    recordAuditEntry(ws.rt, "1", "a", std::to_string(i), "one");
    recordAuditEntry(other.rt, "2", "b", std::to_string(i), "two");
  }
  auto e = entries();
  ASSERT_EQ(e.size(), 10u);
  int fromOther = 0;
  for (const auto& x : e) fromOther += x.staff == "OPER2";
  EXPECT_EQ(fromOther, 5);
}

// With no audit area open, a changed entry throws RuntimeError.
TEST_F(AuditTrail, WithoutTheAuditTableOpenItIsAnError) {
  workAreas(ws.rt).closeAll();
  EXPECT_THROW(recordAuditEntry(ws.rt, "1", "a", "b", "c"), RuntimeError);
  // Equal values return before the table is looked up, so this call does not throw.
  recordAuditEntry(ws.rt, "1", "a", "a", "c");  // unchanged: nothing asked of the table
}

}  // namespace
}  // namespace kelvo

#include "shell/audit_export.h"

namespace kelvo {
namespace {

// Export writes the date as unquoted yyyymmdd. Every other field is quoted, with inner quotes
// doubled. Each line ends with CR LF, and the text ends with one 0x1A byte. Both range ends are
// inclusive, so the second and third entries match and n is 2.
TEST_F(AuditTrail, CsvBytesOfAPeriod) {
  // Moves the clock to the given day and hour, always at minute 30 second 5, so times read
  // hh:30:05.
  auto day = [&](int d, int h) { ws.clock.set(ManualClock::at(2026, 12, d, h, 30, 5)); };
  day(14, 9);
  recordAuditEntry(ws.rt, "0000000001", "a", "b", "before");
  day(15, 23);
  recordAuditEntry(ws.rt, "0000000002", "say \"hi\"", "     12.5000", tis("ราคา"));
  day(16, 7);
  recordAuditEntry(ws.rt, "0000000003", "", "x,y", "Adj.W.");
  day(17, 0);
  recordAuditEntry(ws.rt, "0000000004", "c", "d", "after");
  WorkArea& a = *workAreas(ws.rt).find("AUDIT");
  std::size_t n = 0;
  std::string bytes = auditCsv(a, *Date::fromYmd(2026, 12, 15), *Date::fromYmd(2026, 12, 16), &n);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(bytes,
            "20261215,\"23:30:05\",\"0000000002\",\"OPER1\",\"" + tis("ราคา") +
                "\",\"say \"\"hi\"\"\",\"     12.5000\"\r\n"
                "20261216,\"07:30:05\",\"0000000003\",\"OPER1\",\"Adj.W.\",\"\",\"x,y\"\r\n\x1a");
  // A range the wrong way round selects nothing; a single day includes its whole day.
  EXPECT_EQ(auditCsv(a, *Date::fromYmd(2026, 12, 16), *Date::fromYmd(2026, 12, 15)), "\x1a");
  // The last entry was made at hour 0, which shows that a one-day range starts at the very start
  // of that day.
  EXPECT_EQ(auditCsv(a, *Date::fromYmd(2026, 12, 17), *Date::fromYmd(2026, 12, 17), &n).substr(0, 9), "20261217,");
  EXPECT_EQ(n, 1u);
  // The file is written whole.
  auto file = dir / "16122026.TXT";
  // A range over the whole month takes all four entries. The file gets one LF per row and the
  // closing 0x1A.
  EXPECT_EQ(writeAuditCsv(a, *Date::fromYmd(2026, 12, 1), *Date::fromYmd(2026, 12, 31), file), 4u);
  std::string all = test::readFile(file);
  EXPECT_EQ(all.back(), '\x1a');
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 4);
}

}  // namespace
}  // namespace kelvo
