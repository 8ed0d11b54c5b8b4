// A weigh-in on a site whose weighing index is damaged in a way the window's reads do not
// stumble on: the save is refused with an error naming the index and the remedy, before a
// ticket number is drawn, and no file of the site changes. Writing on would spread the
// damage (a page taken from a looping free list is still in the tree).
#include <gtest/gtest.h>

#include <functional>

#include "core/text.h"
#include "tests/weighing/window_site.h"

namespace kelvo::weighing {
namespace {

using test::readFile;
using test::WindowSite;
using test::writeFile;

void put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

TEST(DamagedIndex, AWeighInIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    const char* index;
    std::function<void(std::string&)> damage;
  };
  const Case cases[] = {
      {"last page cut", "WDATA.NTX", [](std::string& b) { b.append(500, '\0'); }},
      {"free list loops", "WDATA2.NTX", [](std::string& b) {
         // Two free pages at the end of the file, each naming the other as the next one.
         std::uint32_t p = static_cast<std::uint32_t>(b.size()), q = p + 1024;
         b.append(2048, '\0');
         put32(b, p, q);
         put32(b, q, p);
         put32(b, 8, p);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowSite s("[Misc]\r\nMethod=2\r\nProcess=123\r\n");
    s.add("TruckDT", {{"CODE", "70-1234"}, {"NAME", "70-1234"}, {"WEIGHT", "14520"}});
    auto file = [&](const std::string& name) { return s.rt().paths().resolve(s.dir.prefix() + name); };
    std::string bytes = readFile(file(c.index));
    c.damage(bytes);
    writeFile(file(c.index), bytes);
    std::vector<std::string> names = {"WDATA.DBF", "WDATA.NTX", "WDATA2.NTX", "CONSEC.DBF"};
    std::vector<std::string> before;
    for (const auto& n : names) before.push_back(readFile(file(n)));

    WeighingWindow win(s.rt(), s.session);
    ASSERT_TRUE(win.open());
    for (const char* line : {"two", "field CSAY01 70-1234", "field CSAY02 SAND", "field CSAY04 C01",
                             "field CSAY06 P01", "field CSAY07 S01", "tare 1"})
      ASSERT_TRUE(s.session.act(win, line)) << line;
    try {
      s.session.act(win, "save");
      ADD_FAILURE() << "the weigh-in was saved into a damaged index";
    } catch (const RuntimeError& e) {
      std::string text = errorMessage(e.description());
      EXPECT_EQ(e.description().genCode, gencode::kCorruption);
      EXPECT_NE(upperAscii(text).find(c.index), std::string::npos) << text;
      EXPECT_NE(text.find("reindex"), std::string::npos) << text;
      EXPECT_NE(text.find("repair"), std::string::npos) << text;
    }
    EXPECT_EQ(win.step(), 1);
    workAreas(s.rt()).closeAll();
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(readFile(file(names[i])), before[i]) << names[i];
  }
}

}  // namespace
}  // namespace kelvo::weighing
