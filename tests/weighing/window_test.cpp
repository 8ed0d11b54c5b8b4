// The weighing window driven by a scripted operator: weigh-in and weigh-out with their
// amounts, the checks of a save, the re-check under the record lock, edit, delete,
// navigation, search, and the mended faults of the entry.
#include <gtest/gtest.h>

#include "core/text.h"
#include "tests/weighing/window_site.h"

namespace kelvo::weighing {
namespace {

using test::linesWith;
using test::shown;
using test::WindowSite;

// The title that save messages carry; the window prints each message as "MSG ", the title, "|" and
// the text, and the tests compare whole lines built that way.
const std::string kSaveTitle = "  ส่วนบันทึกข้อมูลการชั่ง";

// A registered truck whose stored empty weight the T buttons take (method "2").
struct TareSite : WindowSite {
  // `method` becomes the site's Method setting (the tests use '2' and '3'), and `ini` is appended
  // after it so a case can add sections of its own.
  explicit TareSite(const std::string& ini = "", char method = '2')
      : WindowSite(std::string("[Misc]\r\nMethod=") + method + "\r\nProcess=123\r\n" + ini) {
    add("TruckDT", {{"CODE", "70-1234"}, {"NAME", "70-1234"}, {"WEIGHT", "14520"}});
  }
  // Rewrites the WEIGHT of the one registered truck between runs, so that the next tare button
  // reads a different weight for the same registration.
  void setTare(double w) { test::update(*this, "TruckDT", "70-1234", "WEIGHT", Value::number(w)); }
};

// "two" starts a two-weighing entry, the fields fill the registration and every code, "tare 1"
// takes the stored weight as the first weight, and the closing "show" prints the fields that
// `shown` reads.
const char* kWeighIn =
    "two\nfield CSAY01 70-1234\nfield CSAY02 SAND\nfield CSAY04 C01\nfield CSAY06 P01\nfield CSAY07 S01\n"
    "tare 1\nsave\nshow\n";
// Types only the registration; with a weighing of that truck still pending, the entry becomes its
// weigh-out, and "tare 2" supplies the second weight.
const char* kWeighOut = "two\nfield CSAY01 70-1234\ntare 2\nsave\nshow\n";

// The net weight is the difference either way: a truck that comes in loaded and leaves
// empty (a purchase), and one that comes in empty and leaves loaded (a sale).
TEST(WeighingWindow, WeighInThenWeighOutWithTheAmounts) {
  struct Case {
    const char* what;
    double in, out;
  } cases[] = {{"in loaded, out empty", 14520, 5230}, {"in empty, out loaded", 5230, 14520}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new site for each case, so the weighing is record 1 and both ticket counters start from 1
    // ("0000000001").
    TareSite s;
    s.setTare(c.in);
    std::string out = s.run(kWeighIn);
    EXPECT_TRUE(linesWith(out, "REFUSED").empty()) << out;
    EXPECT_EQ(s.records("WData"), 1u);
    EXPECT_EQ(s.wtext(1, "STAT"), "1");
    EXPECT_EQ(s.wtext(1, "TICKET1"), "0000000001");
    EXPECT_EQ(s.wtext(1, "TRUCK"), "70-1234");
    EXPECT_EQ(s.wtext(1, "CARTYPE"), "SAND");
    EXPECT_EQ(s.wtext(1, "FACTOR"), "2");  // the weighing type's basis
    EXPECT_EQ(s.wdata(1, "W1").num(), c.in);
    EXPECT_EQ(s.wdata(1, "PRICE").num(), 120);  // the product's price per ton
    EXPECT_EQ(s.wtext(1, "STAFF"), "OP1");
    EXPECT_EQ(s.wtext(1, "DAYIN"), "16/12/2026");
    EXPECT_EQ(shown(out, "CSSAY3"), "รอออก");
    EXPECT_EQ(shown(out, "CSAY15"), "1/1");
    EXPECT_EQ(shown(out, "NSTEP"), "0");
    // The net weight is the difference either way: 14520 and 5230 give 9290 in both cases.
    EXPECT_EQ(shown(out, "CSAY27"), "0");  // a weigh-in has no net weight
    EXPECT_FALSE(linesWith(out, "SOUND 10").empty());

    s.setTare(c.out);
    out = s.run(kWeighOut);
    EXPECT_TRUE(linesWith(out, "REFUSED").empty()) << out;
    EXPECT_EQ(s.records("WData"), 1u);
    EXPECT_EQ(s.wtext(1, "STAT"), "2");
    EXPECT_EQ(s.wtext(1, "TICKET2"), "0000000001");
    EXPECT_EQ(s.wdata(1, "W2").num(), c.out);
    EXPECT_EQ(shown(out, "CSSAY3"), "เสร็จ");
    EXPECT_EQ(shown(out, "CSAY27"), "9290");
    // The quantity 9 times the product's price 120 gives 1080.00; 75.60 is 7% of 1080.00, and
    // 1155.60 is their sum.
    EXPECT_EQ(shown(out, "CSAY29"), "9");
    EXPECT_EQ(shown(out, "CSAY32"), "1080.00");
    EXPECT_EQ(shown(out, "CSAY35"), "75.60");
    EXPECT_EQ(shown(out, "CSAY36"), "1155.60");
  }
}

// The scripted session shows a typed quantity adjustment in the quantity: 13 units (units
// rounded to whole numbers) and 0.25 typed are 13.25, and the amount is worked out from it.
TEST(WeighingWindow, ATypedQuantityAdjustmentShowsInTheQuantity) {
  // UnitDec=0 rounds the quantity to whole units before the typed adjustment is added.
  TareSite s("[Condition]\r\nUnitDec=0\r\n");
  s.add("Cartype", {{"CODE", "UNITS"}, {"NAME", "By the unit"}, {"FACTOR", "3"}});
  s.add("Product", {{"CODE", "P03"}, {"NAME", "Gravel"}, {"PRICE_Q", "560"}, {"RATE", "1000"}});
  s.setTare(18000);
  std::string out = s.run(
      "two\nfield CSAY01 70-1234\nfield CSAY02 UNITS\nfield CSAY04 C01\nfield CSAY06 P03\nfield CSAY07 S01\n"
      "tare 1\nsave\n");
  ASSERT_TRUE(linesWith(out, "REFUSED").empty()) << out;
  s.setTare(5000);
  // 18000 less 5000 is 13000; with RATE 1000 that is 13 units, plus the typed 0.25 gives 13.25,
  // and 13.25 at the price 560 gives 7420.00.
  out = s.run("two\nfield CSAY01 70-1234\ntare 2\nfield CSAY30 0.25\nshow\nsave\n");
  EXPECT_TRUE(linesWith(out, "REFUSED").empty()) << out;
  EXPECT_EQ(shown(out, "CSAY29"), "13");
  EXPECT_EQ(shown(out, "CSAY31"), "13.25");
  EXPECT_EQ(shown(out, "QTY"), "13.25");
  EXPECT_EQ(shown(out, "CSAY32"), "7420.00");
  EXPECT_EQ(s.wdata(1, "ADJ_W2").num(), 0.25);
}

TEST(WeighingWindow, SaveChecksCompletenessAndWeights) {
  struct Case {
    const char* what;
    const char* ini;
    std::string trustee;
    const char* script;
    const char* message;  // expected MSG text, "" for none
    const char* stat;     // record 1's STAT afterwards, "" when none
  } cases[] = {
      {"a weigh-in with blank codes is saved", "", test::trustee(), "two\nfield CSAY01 70-1234\ntare 1\nsave\n", "",
       "1"},
      {"a weigh-in of weight 0 is refused", "", test::trustee({14}), "two\nfield CSAY01 70-0000\ntare 1\nsave\n",
       "ค่าน้ำหนักผิดปกติ", ""},
      {"right 14 accepts it after the message", "", test::trustee(), "two\nfield CSAY01 70-0000\ntare 1\nsave\n",
       "ค่าน้ำหนักผิดปกติ", "1"},
      {"a single weighing needs every code", "3", test::trustee(),
       "single\nfield CSAY01 70-1234\ntare 1\ntare 2\nsave\nshow\n", "ยังระบุข้อมูลไม่ครบ", ""},
      {"per-type counters need the weighing type", "", test::trustee(),
       "two\nfield CSAY01 70-1234\ntare 1\nsave\nshow\n", "ยังระบุข้อมูลไม่ครบ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An ini of "3" does not go into the configuration: it selects Method 3, a single weighing,
    // with no extra lines.
    bool single = std::string(c.ini) == "3";
    TareSite s(single ? "" : c.ini, single ? '3' : '2');
    // A truck whose stored weight is 0, so that "tare 1" on it captures a weight of 0.
    s.add("TruckDT", {{"CODE", "70-0000"}, {"WEIGHT", "0"}});
    s.rt().vars().setPublic("CTRUSTEE", Value::text(c.trustee));
    // Only the per-type case opens consec for writing and sets CODE of its record 1 to "0" before
    // the window runs.
    if (std::string(c.what).find("per-type") != std::string::npos) {
      WorkAreas& w = workAreas(s.rt());
      w.select(0);
      ASSERT_TRUE(NET_USE(s.rt(), s.dir.prefix() + "consec", true, 0, "CONSEC"));
      w.current().goTo(1);
      w.current().setField("CODE", Value::text("0"));
      w.current().commit();
      w.current().close();
    }
    std::string out = s.run(c.script);
    SCOPED_TRACE(out);
    auto msgs = linesWith(out, "MSG ");
    // An empty expected message means no MSG line at all; otherwise exactly one line, with the
    // save title.
    if (*c.message) {
      ASSERT_EQ(msgs.size(), 1u) << out;
      EXPECT_EQ(msgs[0], "MSG " + kSaveTitle + "|" + c.message);
    } else {
      EXPECT_TRUE(msgs.empty()) << out;
    }
    // An empty expected STAT means WData must stay empty after the run.
    if (*c.stat) {
      EXPECT_EQ(s.records("WData"), 1u);
      EXPECT_EQ(s.wtext(1, "STAT"), c.stat);
    } else {
      EXPECT_EQ(s.records("WData"), 0u);
    }
    if (std::string(c.message) == "ยังระบุข้อมูลไม่ครบ") {
      EXPECT_NE(shown(out, "NSTEP"), "0");  // the entry stays open
      EXPECT_EQ(s.wdata(1, "STAT").isNil(), false);
    }
  }
}

TEST(WeighingWindow, AWeighOutWithoutAWeightLeavesThePendingWeighingUnchanged) {
  TareSite s;
  // Right 14 is denied, so the abnormal-weight message refuses the weigh-out rather than accepting
  // it.
  s.rt().vars().setPublic("CTRUSTEE", Value::text(test::trustee({14})));
  s.run(kWeighIn);
  s.setTare(0);  // a stored empty weight of 0 gives the weigh-out no weight
  std::string out = s.run("two\nfield CSAY01 70-1234\ntare 2\nsave\nshow\n");
  SCOPED_TRACE(out);
  ASSERT_FALSE(linesWith(out, "MSG ").empty());
  EXPECT_EQ(linesWith(out, "MSG ").at(0), "MSG " + kSaveTitle + "|ค่าน้ำหนักผิดปกติ");
  EXPECT_FALSE(linesWith(out, "SOUND 11").empty());
  EXPECT_EQ(shown(out, "NSTEP"), "0");  // the entry was cancelled
  // The pending weighing keeps STAT "1" and a blank TICKET2, so the refused weigh-out changed
  // nothing.
  EXPECT_EQ(s.wtext(1, "STAT"), "1");
  EXPECT_EQ(s.wtext(1, "TICKET2"), "");
}

TEST(WeighingWindow, APendingWeighingMarkedDeletedIsNotCompleted) {
  TareSite s;
  s.run(kWeighIn);
  // The key "170-1234" reaches the pending weighing through WData's first index; update asserts
  // that the seek succeeds before marking the record deleted.
  test::update(s, "WData", "170-1234", "DELETED", Value::logical(true));
  std::string out = s.run("two\nfield CSAY01 70-1234\nshow\n");
  EXPECT_EQ(shown(out, "NSTEP"), "1");  // a new weigh-in, not the weigh-out of the marked one
  EXPECT_EQ(shown(out, "CSAY22"), "0");
}

// Both workstations reach step 2 on the same pending weighing before either saves, so only the
// re-check made under the record lock can refuse the second save.
TEST(WeighingWindow, TwoWorkstationsRaceForTheSameWeighOut) {
  TareSite s;
  s.run(kWeighIn);
  s.setTare(5230);
  // A second workstation on the same site.
  std::istringstream in2;
  std::ostringstream out2;
  ScriptSession other(in2, out2);
  ManualClock clock2{ManualClock::at(2026, 12, 16, 8, 5, 0)};
  // The second Runtime shares the first's error dialog and launcher but has its own scripted
  // session and clock, and it works on the same site directory.
  Runtime rt2(Platform{&clock2, &other, &s.errorDialog, &s.launcher});
  installExpressions(rt2);
  registerStorageFunctions(rt2);
  loadConfiguration(rt2, (s.dir / "KELVO.INI").string());
  rt2.vars().setPublic("CUSER", Value::text("OP2"));
  rt2.vars().setPublic("CTRUSTEE", Value::text(test::trustee()));

  WeighingWindow a(s.rt(), s.session);
  WeighingWindow b(rt2, other);
  ASSERT_TRUE(a.open());
  ASSERT_TRUE(b.open());
  // Both windows go through the same three actions; the session is chosen to match the window.
  for (auto* pair : {&a, &b}) {
    ScriptSession& sess = pair == &a ? s.session : other;
    for (const char* line : {"two", "field CSAY01 70-1234", "tare 2"}) ASSERT_TRUE(sess.act(*pair, line)) << line;
    EXPECT_EQ(pair->step(), 2);
  }
  ASSERT_TRUE(s.session.act(a, "save"));
  // Workstation b's save must fail, its output must show one REFUSED save line, and b's window
  // must return to step 0.
  ASSERT_FALSE(other.act(b, "save")) << "the second save is refused";
  EXPECT_EQ(linesWith(out2.str(), "REFUSED save: ").size(), 1u) << out2.str();
  EXPECT_EQ(linesWith(out2.str(), "MSG ").at(0),
            "MSG " + kSaveTitle + "|ข้อมูลนี้ถูกเปลี่ยนแปลงจากเครื่องอื่นแล้ว ไม่ได้บันทึก");
  EXPECT_EQ(b.step(), 0);
  // Closes rt2's tables before the first workstation reads WData and consec.
  workAreas(rt2).closeAll();
  EXPECT_EQ(s.wtext(1, "STAFF"), "OP1");  // the first weigh-out stands
  EXPECT_EQ(s.wtext(1, "TICKET2"), "0000000001");
  EXPECT_EQ(s.records("WData"), 1u);
  // The second draw never happened: the next weigh-out number is still 2.
  WorkAreas& w = workAreas(s.rt());
  w.select(0);
  // Record 2 of consec holds the next weigh-out number; "2" means the refused save took no number.
  ASSERT_TRUE(NET_USE(s.rt(), s.dir.prefix() + "consec", false, 0, "C"));
  w.current().goTo(2);
  EXPECT_EQ(std::string(rtrimBlanks(w.current().field("CODE").asText())), "2");
  w.current().close();
}

TEST(WeighingWindow, DeleteAndUndeleteAskFirstAndAreAudited) {
  // Audit=Y makes the delete and the undelete each write an audit record, which gives the 2
  // checked below.
  TareSite s("[Misc]\r\nAudit=Y\r\n");
  s.run(kWeighIn);
  // With no "answer" line the question gets the default no; the record stays unmarked.
  std::string out = s.run("delete\n");  // the default answer is no
  EXPECT_EQ(linesWith(out, "ASK ").at(0), "ASK กรุณายืนยันการทำงาน|  สั่งทำเครื่องหมายลบข้อมูลนี้");
  EXPECT_EQ(linesWith(out, "TONE ").size(), 2u);
  EXPECT_FALSE(linesWith(out, "SOUND 8").empty());
  EXPECT_EQ(s.wdata(1, "DELETED").asLogical(), false);
  out = s.run("answer yes\ndelete\nshow\n");
  EXPECT_EQ(s.wdata(1, "DELETED").asLogical(), true);
  EXPECT_EQ(shown(out, "CSSAY3"), "สั่งลบ");
  out = s.run("edit\n");
  EXPECT_EQ(linesWith(out, "MSG ").at(0), "MSG   ส่วนแก้ไขปรับปรุงข้อมูล|ข้อมูลถูกทำเครื่องหมายลบ");
  // On a record already marked, "delete" asks the undelete question and clears the mark.
  out = s.run("answer yes\ndelete\n");
  EXPECT_EQ(linesWith(out, "ASK ").at(0), "ASK กรุณายืนยันการทำงาน|ยกเลิกการสั่งลบข้อมูลนี้");
  EXPECT_EQ(s.wdata(1, "DELETED").asLogical(), false);
  EXPECT_EQ(s.records("Audit"), 2u);
  // With right 12 denied, delete is refused with a message.
  s.rt().vars().setPublic("CTRUSTEE", Value::text(test::trustee({12})));
  out = s.run("delete\n");
  EXPECT_EQ(linesWith(out, "MSG ").at(0), "MSG   ส่วนบันทึกการชั่งรถบรรทุก|คุณไม่มีอำนาจในหัวข้อนี้");
}

TEST(WeighingWindow, EditOpensFieldsByRightsAndTheUnlockCode) {
  // `fact` is the Fact setting of the case; each case states which of the registration and the
  // first weight the edit may change.
  struct Case {
    const char* fact;
    std::string trustee;
    bool registrationOpen, weightOpen;
  } cases[] = {{"0", test::trustee(), false, true},
               {"7306", test::trustee({14}), true, false},
               {"7306", test::trustee(), true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fact);
    TareSite s(std::string("[Misc]\r\nAudit=Y\r\nFact=") + c.fact + "\r\n");
    s.run(kWeighIn);
    s.rt().vars().setPublic("CTRUSTEE", Value::text(c.trustee));
    // "15,000" is typed with a thousands separator and must be stored as 15000.
    std::string out = s.run("edit\nfield CSAY01 70-9999\nfield CSAY22 15,000\nfield CSAY08 LOT 7\nsave\n");
    EXPECT_EQ(linesWith(out, "REFUSED field CSAY01").size(), c.registrationOpen ? 0u : 1u) << out;
    EXPECT_EQ(linesWith(out, "REFUSED field CSAY22").size(), c.weightOpen ? 0u : 1u) << out;
    EXPECT_EQ(s.wtext(1, "TRUCK"), c.registrationOpen ? "70-9999" : "70-1234");
    EXPECT_EQ(s.wdata(1, "W1").num(), c.weightOpen ? 15000 : 14520);
    EXPECT_EQ(s.wtext(1, "REMARK1"), "LOT 7");
    // The expected audit count is one, plus one for each of the registration and the weight that
    // the case opens.
    EXPECT_EQ(s.records("Audit"), 1u + (c.registrationOpen ? 1 : 0) + (c.weightOpen ? 1 : 0));
  }
  TareSite s;  // the unlock code is a site setting
  // The unlock code is read from the [Weighing] section of KELVO.INI and is not left behind as a
  // public variable.
  test::writeFile(s.dir / "KELVO.INI", test::readFile(s.dir / "KELVO.INI") + "[Weighing]\r\nUnlockCode=4242\r\n");
  EXPECT_EQ(editUnlockCode(s.rt()), "4242");
  EXPECT_EQ(s.rt().vars().find("UnlockCode"), nullptr);
}

TEST(WeighingWindow, NavigationBeepsAtTheEnds) {
  TareSite s;
  // On an empty WData, two of the four moves must beep with TONE 900, and the position shows
  // "0/0".
  std::string out = s.run("next\nprev\nfirst\nlast\nshow\n");
  SCOPED_TRACE(out);
  EXPECT_EQ(linesWith(out, "TONE 900").size(), 2u);
  EXPECT_EQ(shown(out, "CSAY15"), "0/0");
  s.run(kWeighIn);
  s.add("TruckDT", {{"CODE", "80-5555"}, {"WEIGHT", "9000"}});
  s.run("two\nfield CSAY01 80-5555\ntare 1\nsave\n");
  // With two weighings, "prev" from the first record and the second "next" from the last are the
  // two moves that must beep.
  out = s.run("first\nprev\nshow\nnext\nnext\nshow\n");
  EXPECT_EQ(linesWith(out, "TONE 900").size(), 2u);
  auto pos = linesWith(out, "CSAY15=");
  ASSERT_EQ(pos.size(), 2u);
  // The first show comes after "prev" failed at the first record, so the position is still 1 of
  // the record count.
  EXPECT_EQ(pos[0], "CSAY15=1/" + std::to_string(s.records("WData")));
}

TEST(WeighingWindow, SearchFindsTheNextMatchAndAnEmptyTextNothing) {
  TareSite s;
  s.run(kWeighIn);
  s.add("TruckDT", {{"CODE", "80-5555"}, {"WEIGHT", "9000"}});
  s.run("two\nfield CSAY01 80-5555\ntare 1\nsave\n");
  std::string out = s.run("first\nsearch 80-55\nshow\n");
  EXPECT_EQ(shown(out, "CSAY01"), "80-5555");
  // The search from the last record finds no later match; the window stays on the record it
  // started from.
  out = s.run("last\nsearch 70-12\nshow\n");
  EXPECT_EQ(linesWith(out, "MSG ").at(0), "MSG   ส่วนค้นหาข้อมูลการชั่ง|ไม่พบข้อมูลที่ระบุ");
  EXPECT_EQ(shown(out, "CSAY01"), "80-5555");  // stays where it started
  // An empty search text gives one message and leaves the window on the first record.
  out = s.run("first\nsearch \nshow\n");
  EXPECT_EQ(linesWith(out, "MSG ").size(), 1u);
  EXPECT_EQ(shown(out, "CSAY01"), "70-1234");
}

TEST(WeighingWindow, PendingListPicksTheTruck) {
  TareSite s;
  // With no weighing pending, the pending list gives only a message.
  std::string out = s.run("two\npending\nshow\n");
  EXPECT_EQ(linesWith(out, "MSG ").at(0), "MSG   ส่วนบันทึกการชั่งรถบรรทุก|ไม่มีข้อมูลรถบรรทุกรอการชั่งออก");
  s.run(kWeighIn);
  // Picking entry 1 loads the pending weighing as a weigh-out: step 2, its first ticket and its
  // registration.
  out = s.run("two\npending\npick 1\nshow\n");
  EXPECT_EQ(shown(out, "NSTEP"), "2");
  EXPECT_EQ(shown(out, "CSAY19"), "0000000001");
  EXPECT_EQ(shown(out, "CSAY01"), "70-1234");
}

TEST(WeighingWindow, BusyCounterTableKeepsTheEntryOpenAndSavesNothing) {
  TareSite s;
  WorkAreas& w = workAreas(s.rt());
  WeighingWindow win(s.rt(), s.session);
  ASSERT_TRUE(win.open());
  for (const char* l : {"two", "field CSAY01 70-1234", "tare 1"}) ASSERT_TRUE(s.session.act(win, l));
  // Another workstation holds consec (its settings dialog).
  test::TestWorkstation holder;
  installExpressions(holder.rt);
  workAreas(holder.rt).select(0);
  ASSERT_TRUE(NET_USE(holder.rt, s.dir.prefix() + "consec", true, 0, "CONSEC"));
  s.out.str("");
  // The save is refused with a request to save again, and the entry stays at step 1 with
  // everything typed still in place.
  ASSERT_FALSE(s.session.act(win, "save"));
  EXPECT_EQ(linesWith(s.out.str(), "MSG ").at(0),
            "MSG " + kSaveTitle + "|แฟ้มเลขลำดับบัตรชั่งกำลังถูกใช้งานจากเครื่องอื่น กรุณาบันทึกใหม่อีกครั้ง");
  EXPECT_EQ(linesWith(s.out.str(), "REFUSED save: แฟ้มเลขลำดับบัตรชั่งกำลังถูกใช้งานจากเครื่องอื่น").size(), 1u);
  EXPECT_EQ(win.step(), 1);
  workAreas(holder.rt).closeAll();
  // Once the holder closes consec, the same entry saves without being retyped.
  ASSERT_TRUE(s.session.act(win, "save"));
  EXPECT_EQ(win.step(), 0);
  (void)w;
}

TEST(WeighingWindow, CloseIsIgnoredDuringAnEntryAndEndOfInputCancels) {
  TareSite s;
  // "close" is refused while the entry is open; when the script ends, the entry is cancelled, so
  // nothing is saved.
  std::string out = s.run("two\nclose\nfield CSAY01 70-1234\n");
  EXPECT_EQ(linesWith(out, "REFUSED close").size(), 1u);
  EXPECT_FALSE(linesWith(out, "SOUND 11").empty());  // the open entry was cancelled
  EXPECT_EQ(s.records("WData"), 0u);
}

TEST(WeighingWindow, ABadConditionStopsTheWindowBeforeAnyEntry) {
  // The Remark2 condition ends with a dangling "+"; the window throws RuntimeError before any
  // entry is made.
  TareSite s("[Condition]\r\nRemark2='x' +\r\n");
  EXPECT_THROW(s.run("two\n"), RuntimeError);
  EXPECT_EQ(s.records("WData"), 0u);
}

}  // namespace
}  // namespace kelvo::weighing

namespace kelvo::weighing {
namespace {

// A single weighing stores the scale numbers of both captures, and with "RecTare" "Y" the
// smaller weight becomes the truck's stored empty weight; "RealTime" "1" stamps the moment
// of saving.
TEST(WeighingWindow, SingleWeighingStoresBothScalesAndTheTare) {
  // Method 3 weighs in and out in one entry; RecTare and RealTime are switched on for this test.
  TareSite s("[Misc]\r\nRecTare=Y\r\nRealTime=1\r\n", '3');
  WeighingWindow win(s.rt(), s.session);
  ASSERT_TRUE(win.open());
  for (const char* l : {"single", "field CSAY01 70-1234", "field CSAY02 SAND", "field CSAY04 C01", "field CSAY06 P01",
                        "field CSAY07 S01"})
    ASSERT_TRUE(s.session.act(win, l)) << l;
  // After the codes the entry waits at step 4, where both weights come from scale captures and not
  // from the tare buttons.
  EXPECT_EQ(win.step(), 4);
  // The third argument of each capture comes back as SCALEIN (1) and SCALEOUT (2).
  win.captured(1, 14520, 1);
  win.captured(2, 5230, 2);
  // The clock moves from 08:00:00 to 08:07:00 before saving, and both times are stamped 08:07:00.
  s.clock.advance(std::chrono::minutes(7));
  ASSERT_TRUE(s.session.act(win, "save"));
  EXPECT_EQ(win.step(), 0);
  EXPECT_EQ(s.wtext(1, "STAT"), "2");
  EXPECT_EQ(s.wdata(1, "SCALEIN").num(), 1);
  EXPECT_EQ(s.wdata(1, "SCALEOUT").num(), 2);
  EXPECT_EQ(s.wtext(1, "TICKET1"), "0000000001");
  EXPECT_EQ(s.wtext(1, "TICKET2"), "0000000001");
  EXPECT_EQ(s.wtext(1, "TMIN"), "08:07:00");
  EXPECT_EQ(s.wtext(1, "TMOUT"), "08:07:00");
  WorkArea* truck = workAreas(s.rt()).find("TRUCKDT");
  // The TruckDT key is the registration padded to 20 characters; the smaller weight, 5230,
  // replaced the stored 14520.
  ASSERT_TRUE(truck->seek(padRight("70-1234", 20), false));
  EXPECT_EQ(truck->field("WEIGHT").num(), 5230);
}

}  // namespace
}  // namespace kelvo::weighing

namespace kelvo::weighing {
namespace {

// Leaving a remark runs the rules at that remark's level: a remark typed by the operator
// survives the later remarks, and a change of a code (level 0) applies its rule again.
TEST(WeighingWindow, ATypedRemarkSurvivesLaterFieldsAndYieldsToACode) {
  // Remark1's rule joins "AUTO " and the weighing type, so it reads "AUTO" while the type is blank
  // and "AUTO SAND" after SAND is typed.
  TareSite s("[Condition]\r\nRemark1='AUTO '+CSAY02\r\n");
  std::string out = s.run(
      "two\nfield CSAY01 70-1234\nshow\nfield CSAY08 BY HAND\nfield CSAY09 x\nfield CSAY10 y\nshow\n"
      "field CSAY02 SAND\nshow\n");
  // One CSAY08 line for each of the three shows: the rule's value, the typed remark kept past
  // CSAY09 and CSAY10, and the rule applied again after the code changes.
  auto remark = linesWith(out, "CSAY08=");
  ASSERT_EQ(remark.size(), 3u) << out;
  EXPECT_EQ(remark[0], "CSAY08=AUTO");
  EXPECT_EQ(remark[1], "CSAY08=BY HAND");
  EXPECT_EQ(remark[2], "CSAY08=AUTO SAND");
}

}  // namespace
}  // namespace kelvo::weighing
