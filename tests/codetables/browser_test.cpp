// The browser's own operations in management mode: go to a code, find the next record
// with a text within the code prefix, toggle the deletion mark, the record counter, the
// rights that every changing operation checks, and the list's rows and thumb.
#include "tests/codetables/code_site.h"

namespace kelvo {
namespace {

using test::CodeSite;
using test::CodeStation;
using test::trimmed;

class Browser : public ::testing::Test {
 protected:
  void SetUp() override {
    site.add(2, {{"A1", "Sand fine"},
                 {"A2", "Gravel"},
                 {"A3", "Sand coarse"},
                 {"B1", "Sand white"},
                 {"B2", "Stone"},
                 {"C1", "Clay"}});
  }
  // Runs the management browser with `step` as the operator.
  void manage(CodeStation& ws, std::function<void(CodeBrowser&)> step) {
    ws.windows.browserSteps.push_back(std::move(step));
    EXPECT_FALSE(browseCodeTable(ws.rt(), ws.windows, popcode_mode::kManage, 2, ""));
    EXPECT_FALSE(ws.areas().find("Product")) << "management mode closes its tables";
  }
  static std::string code(CodeBrowser& b) { return trimmed(b.area().field("CODE")); }
  CodeSite site;
  CodeStation ws{site.dir};
};

TEST_F(Browser, SearchFindsTheNextMatchWithinThePrefixAndNeverWraps) {
  manage(ws, [&](CodeBrowser& b) {
    EXPECT_EQ(code(b), "A1");
    // An empty code text searches to the end of the table, from the record after the current one.
    std::vector<std::string> found;
    for (int i = 0; i < 4; ++i) {
      b.searchEntryLeft("sand");
      found.push_back(code(b));
    }
    EXPECT_EQ(found, (std::vector<std::string>{"A3", "B1", "B1", "B1"})) << "after the last match it stays there";
    EXPECT_EQ(ws.messageTexts(), (std::vector<std::string>{"ไม่พบข้อมูลที่ระบุ !", "ไม่พบข้อมูลที่ระบุ !"}));
    EXPECT_EQ(toUtf8(ws.ws.messages.shown.back().title), "  ส่วนทำการค้นหา");
    // Within the prefix A only.
    b.codeEntryLeft("a");
    EXPECT_EQ(std::string(rtrimBlanks(b.cGet1)), "A");
    b.searchEntryLeft("SAND");
    EXPECT_EQ(code(b), "A3");
    b.search();
    EXPECT_EQ(code(b), "A3") << "B1 lies beyond the prefix";
    b.searchEntryLeft("  ");
    EXPECT_EQ(code(b), "A3") << "an empty search text does nothing";
    // The name and the code are searched together.
    b.codeEntryLeft("");
    b.searchEntryLeft("c1");
    EXPECT_EQ(code(b), "C1");
    b.escape();
  });
}

TEST_F(Browser, GoingToACodeThatIsNotThereStaysWhereItWas) {
  manage(ws, [&](CodeBrowser& b) {
    b.codeEntryLeft("b2");
    EXPECT_EQ(code(b), "B2");
    EXPECT_TRUE(b.codeEntryLeft("Z")) << "the field can always be left";
    EXPECT_EQ(code(b), "B2");
    EXPECT_EQ(ws.messageTexts(), (std::vector<std::string>{"ไม่พบรหัสที่ระบุ"}));
    b.bottom();
    EXPECT_EQ(code(b), "C1");
    b.top();
    EXPECT_EQ(code(b), "A1");
  });
}

TEST_F(Browser, DeleteTogglesTheMarkAfterTheQuestionAndTheCounterCountsMarkedRecords) {
  manage(ws, [&](CodeBrowser& b) {
    EXPECT_EQ(b.counterText(), "Rec.=6");
    b.codeEntryLeft("A2");
    ws.ws.messages.answers = {false, true, true};
    b.remove();  // No: nothing changes
    EXPECT_FALSE(b.area().deleted());
    b.remove();
    EXPECT_TRUE(b.area().deleted());
    EXPECT_EQ(b.list().rows()[static_cast<std::size_t>(b.list().currentRow())].textColour, browse_colours::kRed);
    b.remove();
    EXPECT_FALSE(b.area().deleted());
    EXPECT_EQ(b.counterText(), "Rec.=6");
    EXPECT_EQ(ws.messageTexts(),
              (std::vector<std::string>{"สั่งทำเครื่องหมายลบ", "สั่งทำเครื่องหมายลบ", "ยกเลิกเครื่องหมายลบ"}));
    EXPECT_EQ(toUtf8(ws.ws.messages.shown[0].title), "กรุณายืนยันการทำงาน");
    EXPECT_EQ(ws.sound.played, (std::vector<std::string>(3, "TSound08.wav"))) << "sound 8 before each question";
  });
}

TEST_F(Browser, ChangingOperationsCheckTheRightsThemselves) {
  struct Case {
    int table;
    std::string trustee;
    bool mayChange;
  } cases[] = {
      {2, std::string(14, '\x02'), true},
      {2, std::string(3, '\x02') + " " + std::string(10, '\x02'), false},  // no right 4
      {7, std::string(13, '\x02') + " ", false},                           // users without right 14
      {7, std::string(14, '\x02'), true},
  };
  site.add(7, {{"ADMIN", "Administrator"}});
  for (const Case& c : cases) {
    CodeStation user(site.dir, c.trustee);
    user.ws.messages.answers = {true};
    user.windows.browserSteps.push_back([&](CodeBrowser& b) {
      EXPECT_EQ(b.changeButtonsEnabled(), c.mayChange);
      b.enter();  // in management mode Enter edits
      b.remove();
    });
    if (c.mayChange) user.windows.editorSteps.push_back([](CodeEditor& e) { e.cancel(); });
    browseCodeTable(user.rt(), user.windows, popcode_mode::kManage, c.table, "");
    user.open(c.table);
    EXPECT_EQ(user.areas().current().deleted(), c.mayChange) << c.table;
    if (c.mayChange) {
      EXPECT_EQ(user.windows.editorsShown, 1);
    } else {
      EXPECT_EQ(user.windows.editorsShown, 0);
      EXPECT_EQ(user.messageTexts(),
                (std::vector<std::string>{"คุณไม่มีอำนาจในงานส่วนนี้ !", "คุณไม่มีอำนาจในงานส่วนนี้ !"}));
    }
    user.areas().closeAll();
    CodeStation fix(site.dir);  // unmark again for the next case
    fix.open(c.table);
    if (fix.areas().current().deleted()) {
      REC_LOCK(fix.rt(), 0);
      fix.areas().current().setDeleted(false);
      fix.areas().current().commit();
    }
    fix.areas().closeAll();
  }
}

TEST_F(Browser, TheListShowsOnlyItsRowsAndTheThumbFollowsTheRecord) {
  std::vector<std::pair<std::string, std::string>> many;
  for (int i = 0; i < 200; ++i) many.push_back({"M" + ZERO(i, 3), "Many"});
  site.add(2, many);
  manage(ws, [&](CodeBrowser& b) {
    BrowseModel& list = b.list();
    list.setRowCount(5);
    list.top();
    ASSERT_EQ(list.rows().size(), 5u);
    EXPECT_EQ(list.currentRow(), 0);
    EXPECT_EQ(list.rows()[0].cells[0], padRight("A1", 10));
    list.pageDown();
    EXPECT_EQ(code(b), "B2");
    EXPECT_EQ(list.position(), 5u);
    EXPECT_EQ(list.count(), 206u);
    EXPECT_EQ(list.currentRow(), 0) << "the highlight keeps its screen row";
    list.down();
    EXPECT_EQ(code(b), "C1");
    EXPECT_EQ(list.currentRow(), 1);
    EXPECT_EQ(list.rows()[0].cells[0], padRight("B2", 10));
    for (int i = 0; i < 5; ++i) list.down();
    EXPECT_EQ(list.currentRow(), 4) << "the highlight stops on the last screen row";
    EXPECT_EQ(list.rows()[4].cells[0], padRight("M004", 10));
    list.thumbTo(106);
    EXPECT_EQ(code(b), "M099");
    EXPECT_EQ(list.position(), 106u);
    list.bottom();
    EXPECT_EQ(code(b), "M199");
    EXPECT_EQ(list.currentRow(), 4);
    EXPECT_EQ(list.rows()[0].cells[0], padRight("M195", 10)) << "the last page is full";
    list.down();
    EXPECT_EQ(code(b), "M199") << "the list does not move past its last record";
    list.selectRow(1);
    EXPECT_EQ(code(b), "M196");
    list.setKeyRange(std::string("B"));
    list.top();
    EXPECT_EQ(list.rows().size(), 2u);
    EXPECT_EQ(list.count(), 2u);
  });
}

TEST_F(Browser, BrowadjShowsTheRecordsBeforeTheCurrentOneAboveIt) {
  manage(ws, [&](CodeBrowser& b) {
    BrowseModel& list = b.list();
    list.setRowCount(4);
    b.codeEntryLeft("B1");
    list.placeCurrentAt(0);
    EXPECT_EQ(list.currentRow(), 1) << "the last page is filled from above";
    EXPECT_EQ(list.rows()[0].cells[0], padRight("A3", 10));
    showWithRecordsAbove(list);
    EXPECT_EQ(list.currentRow(), 3);
    EXPECT_EQ(list.rows()[0].cells[0], padRight("A1", 10));
    b.codeEntryLeft("A2");
    list.placeCurrentAt(0);
    showWithRecordsAbove(list);
    EXPECT_EQ(list.currentRow(), 1) << "only A1 comes before it";
  });
}

}  // namespace
}  // namespace kelvo
