// The seven record editors: labels and pictures from the settings, the field checks, the
// save cycle, and what two workstations editing at the same time must not do to each
// other.
#include "tests/codetables/code_site.h"

namespace kelvo {
namespace {

using test::CodeSite;
using test::CodeStation;
using test::trimmed;

std::size_t indexOf(const CodeEditor& e, const std::string& name) {
  for (std::size_t i = 0; i < e.fields().size(); ++i)
    if (e.fields()[i].name == name) return i;
  ADD_FAILURE() << "no field " << name;
  return 0;
}

// Runs the management browser on table n with the operator's browser and editor steps.
void manage(CodeStation& ws, int table, std::function<void(CodeBrowser&)> browse,
            std::vector<std::function<void(CodeEditor&)>> edits) {
  ws.windows.browserSteps.push_back(std::move(browse));
  for (auto& e : edits) ws.windows.editorSteps.push_back(std::move(e));
  browseCodeTable(ws.rt(), ws.windows, popcode_mode::kManage, table, "");
}

TEST(Editors, TitlesLabelsAndPicturesFollowTheSettings) {
  CodeSite site;
  CodeStation ws(site.dir);
  ws.rt().vars().setPublic("CUNIT", Value::text("Q"));
  ws.rt().vars().setPublic("CTABLE", Value::text("Zone"));
  site.add(2, {{"P1", "Sand"}});
  std::vector<std::string> labels;
  manage(ws, 2, [](CodeBrowser& b) { b.edit(); },
         {[&](CodeEditor& e) {
           EXPECT_EQ(toUtf8(e.title()), "  แก้ไขข้อมูลรหัสสินค้าเดิม");
           EXPECT_EQ(e.height(), 310);
           for (const EditorField& f : e.fields()) labels.push_back(toUtf8(f.label));
           EXPECT_EQ(e.fields()[indexOf(e, "PRICE_K")].picture, "999,999.99");
           EXPECT_EQ(e.fields()[indexOf(e, "RATE")].picture, "99,999.999");
           e.cancel();
         }});
  EXPECT_EQ(labels, (std::vector<std::string>{"รหัสสินค้า", "ชื่อสินค้า", "กก./Q", "ราคา/กก.", "ราคา/ตัน", "ราคา/Q",
                                              "ราคา/เที่ยว", "หมายเหตุ"}));
  manage(ws, 5, [](CodeBrowser& b) {
    EXPECT_EQ(toUtf8(b.title()), "  ส่วนจัดการตารางรหัสZone");
    b.add();
  },
         {[](CodeEditor& e) {
           EXPECT_EQ(toUtf8(e.title()), "  เพิ่มข้อมูลรหัสZone");
           EXPECT_EQ(toUtf8(e.fields()[0].label), "รหัสZone");
           EXPECT_EQ(toUtf8(e.fields()[1].label), "ชื่อZone");
           e.cancel();
         }});
}

TEST(Editors, FieldChecks) {
  CodeSite site;
  site.add(1, {{"C1", "One"}, {"C2", "Two"}});
  site.add(3, {{"T1", "Type"}});
  CodeStation ws(site.dir);
  struct Case {
    int table;
    const char* field;
    const char* typed;
    bool accepted;
  } cases[] = {
      {1, "CODE", "c2", false},   // another company's code
      {1, "CODE", "C1", true},    // unchanged
      {1, "CODE", "C3", true},
      {1, "CODE", "   ", false},  // empty
      {1, "NAME", "", false},
      {1, "NAME", "New name", true},
      {1, "ADDR1", "", true},
      {3, "FACTOR", "4", true},
      {3, "FACTOR", "5", false},
      {3, "FACTOR", " ", false},
      {3, "CODE", "A/B", false},  // weighing type codes name ticket script files
      {3, "CODE", "..", false},
      {3, "CODE", "A:B", false},
      {3, "CODE", "AB", true},
  };
  for (const Case& c : cases) {
    manage(ws, c.table, [](CodeBrowser& b) { b.edit(); },
           {[&](CodeEditor& e) {
             EXPECT_EQ(e.leave(indexOf(e, c.field), c.typed), c.accepted) << c.field << " " << c.typed;
             e.cancel();
           }});
  }
  EXPECT_EQ(toUtf8(ws.ws.messages.shown[0].text), "รหัสนี้มีในตารางข้อมูลแล้ว !");
  EXPECT_EQ(toUtf8(ws.ws.messages.shown[0].title), "คำเตือน");
}

TEST(Editors, TruckWeightIsEditableOnlyWithTruckHistory) {
  CodeSite site;
  site.add(4, {{"70-1234", "Truck"}});
  for (const char* setting : {"0", "1"}) {
    CodeStation ws(site.dir);
    ws.rt().vars().setPublic("CTRKHIS", Value::text(setting));
    manage(ws, 4, [](CodeBrowser& b) { b.edit(); },
           {[&](CodeEditor& e) {
             EXPECT_EQ(e.fields()[indexOf(e, "WEIGHT")].readOnly, std::string(setting) == "0");
             e.set(indexOf(e, "WEIGHT"), "12500");
             EXPECT_TRUE(e.save());
           }});
    ws.open(4);
    EXPECT_EQ(ws.areas().current().field("WEIGHT").num(), std::string(setting) == "0" ? 0 : 12500) << setting;
    ws.areas().closeAll();
  }
}

TEST(Editors, AddingSavesANewRecordShownAfterItsPredecessorsAndAnEmptyCodeSavesNothing) {
  CodeSite site;
  site.add(1, {{"A", "a"}, {"C", "c"}, {"E", "e"}});
  CodeStation ws(site.dir);
  manage(ws, 1,
         [](CodeBrowser& b) {
           b.list().setRowCount(5);
           b.add();
           EXPECT_EQ(trimmed(b.area().field("CODE")), "A") << "nothing written: back on the record";
           EXPECT_EQ(b.counterText(), "Rec.=3");
           b.add();
           EXPECT_EQ(trimmed(b.area().field("CODE")), "D");
           EXPECT_EQ(b.list().currentRow(), 2) << "A and C above it";
           EXPECT_EQ(b.counterText(), "Rec.=4");
         },
         {[](CodeEditor& e) {
            for (std::size_t i = 0; i < e.fields().size(); ++i) EXPECT_TRUE(e.value(i).isEmpty());
            EXPECT_TRUE(e.save());
            EXPECT_FALSE(e.saved());
          },
          [](CodeEditor& e) {
            EXPECT_TRUE(e.leave(0, "d"));
            EXPECT_TRUE(e.leave(1, "Delta"));
            e.set(2, "1 Road");
            EXPECT_TRUE(e.save());
          }});
  ws.open(1);
  ASSERT_TRUE(ws.areas().current().seek(padRight("D", 10), false));
  EXPECT_EQ(trimmed(ws.areas().current().field("ADDR1")), "1 Road");
}

TEST(Editors, TwoWorkstationsAddingTheSameCodeAtOnce) {
  CodeSite site;
  CodeStation a(site.dir), b(site.dir);
  bool bSaved = true;
  manage(a, 1, [](CodeBrowser& br) { br.add(); },
         {[&](CodeEditor& ea) {
           EXPECT_TRUE(ea.leave(0, "SAME"));
           EXPECT_TRUE(ea.leave(1, "From A"));
           // Meanwhile B has added the code and left its editor open.
           manage(b, 1, [](CodeBrowser& br) { br.add(); },
                  {[&](CodeEditor& eb) {
                    EXPECT_TRUE(eb.leave(0, "SAME")) << "not there yet when the field is left";
                    EXPECT_TRUE(eb.leave(1, "From B"));
                    EXPECT_TRUE(ea.save());
                    bSaved = eb.save();
                    EXPECT_FALSE(eb.closing()) << "the editor stays open with the message";
                    EXPECT_TRUE(eb.leave(0, "OTHER"));
                    EXPECT_TRUE(eb.save());
                  }});
         }});
  EXPECT_FALSE(bSaved);
  EXPECT_EQ(b.messageTexts(), (std::vector<std::string>{"ไม่พบรหัสที่ระบุ", "รหัสนี้มีในตารางข้อมูลแล้ว !"}))
      << "the empty table's browser said so first";
  a.open(1);
  std::vector<std::string> codes;
  for (a.areas().current().goTop(); !a.areas().current().eof(); a.areas().current().skip())
    codes.push_back(trimmed(a.areas().current().field("CODE")));
  EXPECT_EQ(codes, (std::vector<std::string>{"OTHER", "SAME"}));
}

TEST(Editors, AChangeWritesOnlyTheFieldsTheOperatorChanged) {
  CodeSite site;
  site.add(3, {{"T1", "Type one"}});
  CodeStation editor(site.dir), weighing(site.dir);
  manage(editor, 3, [](CodeBrowser& b) { b.edit(); },
         {[&](CodeEditor& e) {
           // A weighing draws the next numbers while the editor is open.
           WorkArea& w = weighing.open(3);
           ASSERT_TRUE(REC_LOCK(weighing.rt(), 0));
           w.setField("QIN", Value::number(41, 10, 0));
           w.setField("QOUT", Value::number(17, 10, 0));
           w.commit();
           w.unlockAll();
           EXPECT_TRUE(e.leave(indexOf(e, "NAME"), "Renamed"));
           EXPECT_TRUE(e.save());
         }});
  editor.open(3);
  WorkArea& w = editor.areas().current();
  EXPECT_EQ(trimmed(w.field("NAME")), "Renamed");
  EXPECT_EQ(w.field("QIN").num(), 41) << "the number drawn meanwhile is kept";
  EXPECT_EQ(w.field("QOUT").num(), 17);
}

TEST(Editors, TheUserEditorOffersPasswordAndRightsOnlyToAnAdministratorChangingAUser) {
  CodeSite site;
  site.add(7, {{"CLERK", "Clerk"}});
  struct Case {
    std::string trustee;
    bool adding;
    bool buttons;
  } cases[] = {
      {std::string(14, '\x02'), false, true},
      {std::string(14, '\x02'), true, false},
      {std::string(13, '\x02') + " ", false, false},
  };
  for (const Case& c : cases) {
    CodeStation ws(site.dir, std::string(14, '\x02'));
    ws.open(7);
    ws.rt().vars().setPublic("CTRUSTEE", Value::text(c.trustee));
    CodeEditor e(ws.rt(), ws.windows, 7, c.adding);
    EXPECT_EQ(e.hasPasswordButtons(), c.buttons);
    e.password();
    e.rights();
    EXPECT_EQ(ws.windows.passwordDialogs, c.buttons ? 1 : 0) << "refused by the operation itself too";
    EXPECT_EQ(ws.windows.rightsDialogs, c.buttons ? 1 : 0);
  }
}

}  // namespace
}  // namespace kelvo
