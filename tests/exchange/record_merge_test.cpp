// Received records merged by key into the receiver's tables: new, changed,
// deleted at the receiver, and the fields a receiver keeps.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>

#include "core/cp874.h"
#include "core/text.h"
#include "exchange/record_merge.h"
#include "exchange/transfer_record.h"
#include "tests/support/fault_env.h"
#include "tests/exchange/exchange_site.h"

namespace kelvo {
namespace {

using namespace exchange;
using test::ymd;
using Fields = std::map<std::string, Value>;

constexpr std::string_view kAll = "111111111";

Value text(std::string s) { return Value::text(std::move(s)); }
Value num(double v) { return Value::number(v); }

// A sending site: each record is written to its table, sent as a line and read back as the
// receiver reads it.
struct Sender : test::ExchangeSite {
  TransferRecord record(int type, const Fields& fields) {
    WorkArea& a = open(recordLayout(type).table);
    EXPECT_TRUE(ADD_REC(rt(), 0));
    for (const auto& [name, v] : fields) a.setField(name, v);
    a.commit();
    a.unlockAll();
    std::string line = transferRecord(type, a);
    a.close();
    ReadLine r = readTransferRecord(line, kAll);
    EXPECT_EQ(r.kind, LineKind::Record) << r.why;
    return r.record;
  }
};

struct Receiver : test::ExchangeSite {
  // Puts a record straight into the receiver's table.
  void put(int type, const Fields& fields, bool deleted = false) {
    WorkArea& a = open(recordLayout(type).table);
    EXPECT_TRUE(ADD_REC(rt(), 0));
    for (const auto& [name, v] : fields) a.setField(name, v);
    a.setDeleted(deleted);
    a.commit();
    a.unlockAll();
    a.close();
  }
  // Every record of a type's table in record order: deletion mark, then the named fields.
  std::vector<std::string> rows(int type, const std::vector<std::string>& names) {
    WorkArea& a = open(recordLayout(type).table);
    a.setOrder(0);
    std::vector<std::string> out;
    for (a.goTop(); !a.eof(); a.skip(1)) {
      std::string row = a.deleted() ? "*" : " ";
      for (const std::string& n : names) row += "|" + std::string(rtrimBlanks(valueText(a.field(n))));
      out.push_back(row);
    }
    a.close();
    return out;
  }
};

TEST(RecordMerge, ACodeIsAddedWhenNewAndOverwrittenWhenKnownEvenIfDeleted) {
  Sender from;
  Receiver to;
  to.put(3, {{"CODE", text("KNOWN")}, {"NAME", text("old name")}, {"ADDR1", text("old address")}});
  to.put(3, {{"CODE", text("GONE")}, {"NAME", text("old")}}, /*deleted=*/true);
  to.put(3, {{"CODE", text("LOCAL")}, {"NAME", text("only here")}});
  RecordMerge merge(to.rt());
  ASSERT_TRUE(merge.open("  1      "));

  MergeResult known = merge.mergeRecord(from.record(3, {{"CODE", text("KNOWN")}, {"NAME", text("new name")}}));
  EXPECT_TRUE(known.stored);
  EXPECT_FALSE(known.added);
  MergeResult gone = merge.mergeRecord(from.record(3, {{"CODE", text("GONE")}, {"NAME", text(tis("กลับมา"))}}));
  EXPECT_TRUE(gone.undeleted);
  MergeResult fresh = merge.mergeRecord(from.record(3, {{"CODE", text("NEW")}, {"NAME", text("new")}, {"PLACE2", text("p2")}}));
  EXPECT_TRUE(fresh.added);
  merge.close();

  EXPECT_EQ(to.rows(3, {"CODE", "NAME", "ADDR1", "PLACE2"}),
            (std::vector<std::string>{" |KNOWN|new name||", " |GONE|" + tis("กลับมา") + "||", " |LOCAL|only here||",
                                      " |NEW|new||p2"}));
  // The index finds the added code.
  WorkArea& a = to.open("Company");
  EXPECT_TRUE(a.seek(padRight("NEW", 10), false));
}

TEST(RecordMerge, AWeighingSentPendingAndAgainCompletedIsOneCompletedWeighing) {
  Sender from;
  Receiver to;
  Fields pending = {{"STAT", text("1")},       {"TRUCK", text("70-1234")}, {"TICKET1", text("0000000012")},
                    {"DAYIN", Value::date(ymd(2026, 12, 16))}, {"TMIN", text("07:55:10")}, {"W1", num(15000)}};
  Fields completed = pending;
  completed["STAT"] = text("2");
  completed["TICKET2"] = text("0000000007");
  completed["DAYOUT"] = Value::date(ymd(2026, 12, 17));
  completed["W2"] = num(5000);
  completed["PRICE"] = num(123456.0);
  RecordMerge merge(to.rt());
  ASSERT_TRUE(merge.open("11       "));
  EXPECT_TRUE(merge.mergeRecord(from.record(1, pending)).added);
  // An audit record between two weighings.
  EXPECT_TRUE(merge.mergeRecord(from.record(2, {{"DATE", Value::date(ymd(2026, 12, 16))}, {"TIME", text("09:00:00")}})).added);
  MergeResult second = merge.mergeRecord(from.record(1, completed));
  EXPECT_TRUE(second.stored);
  EXPECT_FALSE(second.added);
  merge.close();
  EXPECT_EQ(to.rows(1, {"STAT", "TICKET1", "TICKET2", "DAYOUT", "W2", "PRICE"}),
            (std::vector<std::string>{" |2|0000000012|0000000007|17/12/2026|5000|123456.0000"}));
  // Both indexes of WData follow the change: the first (STAT+TRUCK) finds it completed.
  WorkArea& a = to.open("WData");
  EXPECT_TRUE(a.seek("2" + padRight("70-1234", 20), false));
  EXPECT_FALSE(a.seek("1" + padRight("70-1234", 20), false));
}

TEST(RecordMerge, AuditEntriesOfOneMomentAreAllKeptAndARepeatedEntryOnce) {
  Sender from;
  Receiver to;
  auto entry = [&](const char* descrip) {
    return from.record(2, {{"DATE", Value::date(ymd(2026, 12, 16))},
                           {"TIME", text("10:00:00")},
                           {"TICKET", text("0000000012")},
                           {"DESCRIP", text(descrip)},
                           {"OLDDATA", text("1")},
                           {"NEWDATA", text("2")}});
  };
  RecordMerge merge(to.rt());
  ASSERT_TRUE(merge.open(" 1       "));
  TransferRecord truck = entry("TRUCK"), weight = entry("W1");
  EXPECT_TRUE(merge.mergeRecord(truck).added);
  EXPECT_TRUE(merge.mergeRecord(weight).added);
  EXPECT_FALSE(merge.mergeRecord(truck).added);  // sent again: nothing new
  merge.close();
  EXPECT_EQ(to.rows(2, {"TIME", "DESCRIP"}), (std::vector<std::string>{" |10:00:00|TRUCK", " |10:00:00|W1"}));
}

// A weighing type the receiver has keeps its own ticket counters; one new here starts from
// the sender's, so its numbers are not given twice. Users take the sender's rights, never a
// password: an existing user keeps theirs, a new one arrives without and is named.
TEST(RecordMerge, CountersOfKnownTypesAndPasswordsStayRightsAndNewTypesCountersArrive) {
  Sender from;
  Receiver to;
  to.put(5, {{"CODE", text("01")}, {"NAME", text("old")}, {"QIN", num(120)}, {"QOUT", num(80)}});
  to.put(8, {{"CODE", text("CLERK")}, {"NAME", text("old")}, {"TRUSTEE", text("\x02")}, {"PASS_W", text("$hash$")}});
  RecordMerge merge(to.rt());
  ASSERT_TRUE(merge.open("    1  1 "));
  EXPECT_FALSE(merge.mergeRecord(from.record(5, {{"CODE", text("01")}, {"NAME", text("In")}, {"QIN", num(5)}, {"QOUT", num(6)}}))
                   .added);
  EXPECT_TRUE(merge.mergeRecord(from.record(5, {{"CODE", text("02")}, {"NAME", text("Out")}, {"QIN", num(57)}, {"QOUT", num(41)}}))
                  .added);
  MergeResult clerk = merge.mergeRecord(from.record(8, {{"CODE", text("CLERK")}, {"NAME", text("Clerk")},
                                                     {"TRUSTEE", text("\x02\x02\x02")}, {"PASS_W", text("$their-hash$")},
                                                     {"REMARKS", text("r")}}));
  MergeResult newbie = merge.mergeRecord(from.record(8, {{"CODE", text("NEWBIE")}, {"NAME", text("New")},
                                                      {"TRUSTEE", text("\x02 \x02")}, {"PASS_W", text("$their-hash$")}}));
  merge.close();
  EXPECT_FALSE(clerk.withoutPassword);
  EXPECT_TRUE(newbie.withoutPassword);
  EXPECT_EQ(to.rows(5, {"CODE", "NAME", "QIN", "QOUT"}), (std::vector<std::string>{" |01|In|120|80", " |02|Out|57|41"}));
  EXPECT_EQ(to.rows(8, {"CODE", "NAME", "TRUSTEE", "PASS_W", "REMARKS"}),
            (std::vector<std::string>{" |CLERK|Clerk|\x02\x02\x02|$hash$|r", " |NEWBIE|New|\x02 \x02||"}));
}

// Codes of weighing types, reports and users become file names (ticket layouts, report
// definitions, work tables): one that cannot be a file name in the table directory is
// refused whole, and the sound records around it are stored. Other tables take any code.
TEST(RecordMerge, ACodeThatCannotNameAFileIsRefusedWholeWhereCodesNameFiles) {
  Sender from;
  Receiver to;
  to.put(5, {{"CODE", text("S")}, {"NAME", text("sale")}});
  RecordMerge merge(to.rt());
  ASSERT_TRUE(merge.open("  1 1  11"));
  struct Case {
    int type;
    const char* code;
    bool refused;
  } cases[] = {
      {5, "../../EV", true}, {5, "/ETC", true},  {5, "..", true},     {5, "A:B", true},   {9, "../R", true},
      {8, "..", true},       {8, "X/Y", true},   {5, "S", false},     {5, "NEW", false},  {9, "DAILY", false},
      {3, "../C", false},  // a customer's code names no file
  };
  for (const Case& c : cases) {
    MergeResult m = merge.mergeRecord(from.record(c.type, {{"CODE", text(c.code)}, {"NAME", text("arrived")}}));
    EXPECT_EQ(m.refused, c.refused) << c.type << " " << c.code;
    EXPECT_EQ(m.stored, !c.refused) << c.type << " " << c.code;
  }
  merge.close();
  EXPECT_EQ(to.rows(5, {"CODE", "NAME"}), (std::vector<std::string>{" |S|arrived", " |NEW|arrived"}));
  EXPECT_EQ(to.rows(9, {"CODE"}), (std::vector<std::string>{" |DAILY"}));
  EXPECT_TRUE(to.rows(8, {"CODE"}).empty());
  EXPECT_EQ(to.rows(3, {"CODE"}), (std::vector<std::string>{" |../C"}));
}

TEST(RecordMerge, AFieldThatArrivedAsAsterisksOrDoesNotFitKeepsTheStoredValue) {
  Sender from;
  Receiver to;
  to.put(6, {{"CODE", text("T1")}, {"WEIGHT", num(12000)}});
  to.put(6, {{"CODE", text("T2")}, {"WEIGHT", num(13000)}});
  RecordMerge merge(to.rt());
  ASSERT_TRUE(merge.open("     1   "));
  // 1,234,567 fits the 10 places of the wire but not the receiver's 6.
  TransferRecord tooWide = from.record(6, {{"CODE", text("T1")}, {"NAME", text("n1")}});
  tooWide.values[3] = Value::number(1234567, 10, 0);
  MergeResult wide = merge.mergeRecord(tooWide);
  EXPECT_EQ(wide.kept, std::vector<std::string>{"WEIGHT"});
  TransferRecord stars = from.record(6, {{"CODE", text("T2")}, {"NAME", text("n2")}});
  stars.values[3].reset();  // as asterisks arrive
  EXPECT_EQ(merge.mergeRecord(stars).kept, std::vector<std::string>{"WEIGHT"});
  merge.close();
  EXPECT_EQ(to.rows(6, {"CODE", "NAME", "WEIGHT"}), (std::vector<std::string>{" |T1|n1|12000", " |T2|n2|13000"}));
}

TEST(RecordMerge, ARecordLockedElsewhereIsNotStoredAndTheWaitIsBounded) {
  Sender from;
  Receiver to;
  to.put(9, {{"CODE", text("R01")}, {"NAME", text("old")}});
  // Another workstation of the receiving site holds the record.
  test::TestWorkstation other;
  installExpressions(other.rt);
  other.rt.vars().setPublic("CDRV1", Value::text(to.dir.prefix()));
  ASSERT_TRUE(OPEN(other.rt, to.dir.prefix(), "Replist", "CODE", false, "Replist", "Replist"));
  ASSERT_TRUE(REC_LOCK(other.rt, 1));

  RecordMerge merge(to.rt());
  ASSERT_TRUE(merge.open("        1"));
  auto before = to.ws.clock.now();
  MergeResult r = merge.mergeRecord(from.record(9, {{"CODE", text("R01")}, {"NAME", text("new")}}));
  EXPECT_FALSE(r.stored);
  // The manual clock counts the merge's pauses: it waited its whole bound, and no longer.
  EXPECT_GE(to.ws.clock.now() - before, std::chrono::seconds(RecordMerge::kLockWait));
  EXPECT_LE(to.ws.clock.now() - before, std::chrono::seconds(RecordMerge::kLockWait + 1));
  workAreas(other.rt).unlockAll();
  EXPECT_TRUE(merge.mergeRecord(from.record(9, {{"CODE", text("R01")}, {"NAME", text("new")}})).stored);
  merge.close();
  EXPECT_EQ(to.rows(9, {"CODE", "NAME"}), (std::vector<std::string>{" |R01|new"}));
}

TEST(RecordMerge, OpeningFailsQuietlyAndWholeWhenATableIsMissing) {
  Receiver to;
  std::filesystem::remove(to.dir / "Subcon.DBF");
  RecordMerge merge(to.rt());
  std::string failed;
  EXPECT_FALSE(merge.open("111111111", &failed));
  EXPECT_EQ(failed, "Subcon.DBF");
  EXPECT_TRUE(to.ws.messages.shown.empty());
  EXPECT_EQ(to.areas().find("WDATA"), nullptr) << "the tables opened before are closed again";
}

// The receiving tables closed with a change still unwritten while the disk is full: close()
// closes every table and raises the failure; the destructor closes them without throwing
// and logs it; left by an error, the destructor gives the change up and writes nothing.
TEST(RecordMerge, AFailureToCloseIsRaisedOrLoggedAndEveryTableIsClosedAllTheSame) {
  enum class Way { Close, Destructor, Unwinding };
  const std::string noRoom = std::strerror(ENOSPC);
  for (Way way : {Way::Close, Way::Destructor, Way::Unwinding}) {
    SCOPED_TRACE(static_cast<int>(way));
    Receiver to;
    to.put(3, {{"CODE", text("KNOWN")}, {"NAME", text("old")}});
    std::vector<std::string>& logged = to.rt().component<UnreportedErrors>().lines;
    logged.clear();
    test::FaultEnv env;
    to.rt().attachEnv(&env);
    bool raised = false;
    try {
      RecordMerge merge(to.rt());
      ASSERT_TRUE(merge.open("  1     1"));
      WorkArea* company = to.areas().find("COMPANY");
      ASSERT_NE(company, nullptr);
      company->goTop();
      ASSERT_TRUE(company->tryLockRecord());
      company->setField("NAME", text("unwritten"));
      env.diskFullFrom(1);
      if (way == Way::Close) {
        try {
          merge.close();
        } catch (const RuntimeError& e) {
          raised = true;
          EXPECT_NE(errorMessage(e.description()).find(noRoom), std::string::npos) << errorMessage(e.description());
        }
      }
      if (way == Way::Unwinding) throw std::runtime_error("the call ended");
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(way, Way::Unwinding) << e.what();
    }
    env.clearFaults();
    to.rt().attachEnv(nullptr);
    EXPECT_EQ(raised, way == Way::Close);
    EXPECT_EQ(to.areas().find("COMPANY"), nullptr);
    EXPECT_EQ(to.areas().find("REPLIST"), nullptr);
    if (way == Way::Destructor) {
      ASSERT_EQ(logged.size(), 1u);
      EXPECT_NE(logged[0].find(noRoom), std::string::npos) << logged[0];
    } else {
      EXPECT_TRUE(logged.empty());
    }
    EXPECT_EQ(to.rows(3, {"CODE", "NAME"}), (std::vector<std::string>{" |KNOWN|old"}));
  }
}

}  // namespace
}  // namespace kelvo
