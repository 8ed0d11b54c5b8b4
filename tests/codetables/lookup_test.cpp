// The look-up mode of browseCodeTable as a code field's validation uses it: an existing code goes
// through without a window, anything else opens the browser for the operator to choose.
#include "tests/codetables/code_site.h"

namespace kelvo {
namespace {

using test::CodeSite;
using test::CodeStation;
using test::trimmed;

class LookUp : public ::testing::Test {
 protected:
  void SetUp() override {
    site.add(1, {{"ABC", "Alpha"}, {"ABD", "Beta"}, {"XYZ", "Omega"}});
    site.add(1, {{"MARKED", "Gone"}}, true);
    ws.open(1);
    ASSERT_TRUE(NET_USE(ws.rt(), site.dir.prefix() + "Product", false, 10, "WDATA"));  // stands for the caller's table
  }
  // Runs a look-up of `code` into cSay04 the way the weighing entry does.
  bool lookUp(std::string_view code) {
    ws.rt().vars().setPublic("cSay04", Value::text(std::string(code)));
    redraws = 0;
    return browseCodeTable(ws.rt(), ws.windows, popcode_mode::kLookUp, 1, code, [this] { ++redraws; }, "cSay04", "Wdata");
  }
  std::string variable() { return ws.rt().vars().text("cSay04"); }
  std::string current() { return trimmed(ws.areas().find("Company")->field("CODE")); }

  CodeSite site;
  CodeStation ws{site.dir};
  int redraws = 0;
};

TEST_F(LookUp, AnExistingCodeIsAcceptedWithoutAWindow) {
  struct Case {
    const char* typed;
  } cases[] = {{"ABC"}, {"abc"}, {"ABC       "}, {"XYZ"}, {"MARKED"}};
  for (const Case& c : cases) {
    EXPECT_TRUE(lookUp(c.typed)) << c.typed;
    EXPECT_EQ(variable(), padRight(upperAscii(rtrimBlanks(c.typed)), 10)) << c.typed;
    EXPECT_EQ(current(), upperAscii(rtrimBlanks(c.typed)));
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(ws.areas().currentAlias(), "WDATA") << "the caller's table is current again";
  }
  EXPECT_EQ(ws.windows.browsersShown, 0);
}

TEST_F(LookUp, AnythingElseOpensTheBrowserOnTheNearestEntry) {
  struct Case {
    const char* typed;
    const char* shownOn;   // the record the list starts on
    const char* searchText;  // CGET1, trimmed
  } cases[] = {
      {"AB", "ABC", "AB"},          // a prefix is not a code: the operator chooses
      {"ab", "ABC", "AB"},
      {"ABD1", "ABC", ""},          // nothing begins with it: the first record
      {"", "ABC", ""},
      {"ABCDEFGHIJK", "ABC", ""},   // longer than the code: never a match by its first ten
      {"X", "XYZ", "X"},
  };
  for (const Case& c : cases) {
    std::string shown, search;
    ws.windows.browserSteps.push_back([&](CodeBrowser& b) {
      shown = trimmed(b.area().field("CODE"));
      search = std::string(rtrimBlanks(b.cGet1));
      b.ok();
    });
    EXPECT_TRUE(lookUp(c.typed)) << c.typed;
    EXPECT_EQ(ws.ws.messages.shown.size(), 0u) << c.typed;
    EXPECT_EQ(shown, c.shownOn) << c.typed;
    EXPECT_EQ(search, c.searchText) << c.typed;
    EXPECT_EQ(variable(), padRight(c.shownOn, 10)) << "the accepted code, blank-padded";
    EXPECT_EQ(current(), c.shownOn);
    EXPECT_EQ(ws.areas().currentAlias(), "WDATA");
  }
  EXPECT_EQ(ws.windows.browsersShown, 6);
  EXPECT_TRUE(ws.ws.messages.shown.empty());
}

TEST_F(LookUp, EscapeGivesTheFieldItsCodeBackAndRefuses) {
  ws.windows.browserSteps.push_back([](CodeBrowser& b) {
    b.list().down();  // the operator moved, then thought better of it
  });
  EXPECT_FALSE(lookUp("ab"));
  EXPECT_EQ(variable(), "ab");
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(ws.areas().currentAlias(), "WDATA");
}

TEST_F(LookUp, EnterAndDoubleClickChooseButRefuseAMarkedEntry) {
  ws.windows.browserSteps.push_back([](CodeBrowser& b) {
    b.codeEntryLeft("mar");
    ASSERT_EQ(b.list().currentRow(), 2);
    EXPECT_EQ(b.list().rows()[2].textColour, browse_colours::kRed) << "a marked record is drawn red";
    EXPECT_EQ(b.list().rows()[1].textColour, browse_colours::kBlack);
    b.enter();
    EXPECT_FALSE(b.closing()) << "a marked record is not chosen by Enter";
    b.doubleClick(b.list().currentRow());
    EXPECT_FALSE(b.closing());
    b.doubleClick(0);  // ABC
    EXPECT_TRUE(b.closing());
  });
  EXPECT_TRUE(lookUp("Q"));
  EXPECT_EQ(variable(), padRight("ABC", 10));
  EXPECT_EQ(ws.messageTexts(), (std::vector<std::string>{"ข้อมูลถูกทำเครื่องหมายลบ !", "ข้อมูลถูกทำเครื่องหมายลบ !"}));
}

TEST_F(LookUp, OkAcceptsAMarkedEntryAsItStands) {
  ws.windows.browserSteps.push_back([](CodeBrowser& b) {
    b.goToCode("MAR");
    b.ok();
  });
  EXPECT_TRUE(lookUp("M1"));
  EXPECT_EQ(variable(), padRight("MARKED", 10));
}

TEST(LookUpEmptyTable, TheBrowserSaysSoAndNothingIsAccepted) {
  CodeSite site;
  CodeStation ws{site.dir};
  ws.open(2);
  ws.rt().vars().setPublic("cSay06", Value::text(""));
  ws.windows.browserSteps.push_back([](CodeBrowser& b) {
    EXPECT_TRUE(b.list().rows().empty());
    b.ok();  // on the blank end position: refused
    EXPECT_FALSE(b.closing());
    b.enter();
    EXPECT_FALSE(b.closing());
  });
  EXPECT_FALSE(browseCodeTable(ws.rt(), ws.windows, popcode_mode::kLookUp, 2, "", {}, "cSay06", "Product"));
  EXPECT_EQ(ws.rt().vars().text("cSay06"), "") << "no blank code was accepted";
  EXPECT_EQ(ws.messageTexts(), (std::vector<std::string>{"ไม่พบรหัสที่ระบุ"}));
  EXPECT_EQ(ws.sound.tones, (std::vector<int>{900})) << "OK beeps";
}

}  // namespace
}  // namespace kelvo
