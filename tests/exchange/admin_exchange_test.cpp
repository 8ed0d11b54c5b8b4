// The exchange commands of kelvo-admin, run as a site administrator runs them: a real
// process on a site that kelvo-admin init made.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "core/cp874.h"
#include "shell/profile_file.h"
#include "tests/exchange/exchange_site.h"

namespace kelvo {
namespace {

struct AdminRun {
  int code;
  std::string out;  // standard output
  std::string err;  // standard error
};

AdminRun admin(const std::string& args, const std::string& input = "") {
  test::TempDir tmp;
  test::writeFile(tmp / "in", input);
  std::string cmd = std::string(KELVO_ADMIN) + " " + args + " < " + (tmp / "in").string() + " 2>" +
                    (tmp / "err").string();
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 4096> buf;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, test::readFile(tmp / "err")};
}

// A site made by kelvo-admin init, with weighings put in by a workstation of the test.
struct AdminSite {
  test::TempDir tmp;
  std::filesystem::path dir = tmp / "site";
  AdminSite() { EXPECT_EQ(admin("init " + dir.string()).code, 0); }
  std::string path() const { return dir.string(); }
  void weighing(const std::string& ticket2) {
    test::TestWorkstation ws;
    installExpressions(ws.rt);
    std::string prefix = dir.string() + "/";
    ASSERT_TRUE(OPEN(ws.rt, prefix, "WData", "DTOS(DAYIN)+TMIN+TICKET1", false, "WData", "WData2", "WDATA"));
    WorkArea& w = workAreas(ws.rt).current();
    ASSERT_TRUE(ADD_REC(ws.rt, 0));
    w.setField("STAT", Value::text("2"));
    w.setField("TICKET1", Value::text("0000000012"));
    w.setField("TICKET2", Value::text(ticket2));
    w.setField("W1", Value::number(15000));
    w.commit();
    w.unlockAll();
  }
};

TEST(AdminExport, WritesTheExportOfOneWeighingAndNamesTheFile) {
  AdminSite site;
  site.weighing("0000000007");
  site.weighing("0000000008");
  std::filesystem::create_directories(site.dir / "out");
  ASSERT_TRUE(ProfileFile(site.dir / "KELVO.INI").set("Path", "Export", "out\\"));
  test::writeFile(site.dir / "out" / "Export.txt",
                  "FILE=CEXPORT + TRIM(TICKET2) + \".csv\"\r\nDATA=TICKET2 + \",\" + STR(W1, 6)\r\n");
  AdminRun r = admin("export " + site.path() + " --recno 2");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "out\\0000000008.csv\n");
  EXPECT_EQ(test::readFile(site.dir / "out" / "0000000008.csv"), "0000000008, 15000");
  EXPECT_NE(r.err.find("สร้าง out\\0000000008.csv"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(site.dir / "out" / "0000000007.csv"));

  struct Case {
    std::string args;
    int code;
  } refused[] = {{"--recno 3", 1}, {"--recno 0", 2}, {"--recno x", 2}, {"", 2}};
  for (const Case& c : refused) EXPECT_EQ(admin("export " + site.path() + " " + c.args).code, c.code) << c.args;
}

TEST(AdminExport, ASiteWithoutAnExportDirectoryHasNothingToExport) {
  AdminSite site;
  site.weighing("0000000007");
  AdminRun r = admin("export " + site.path() + " --recno 1");
  EXPECT_EQ(r.code, 3) << r.err;
}

TEST(AdminTransfer, LinePrintsTheTransferRecordOfOneRecord) {
  AdminSite site;
  site.weighing("0000000007");
  AdminRun r = admin("transfer line " + site.path() + " wdata --recno 1");
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.out.size(), 274u);
  EXPECT_EQ(r.out.substr(0, 3), " 12");
  EXPECT_EQ(r.out.substr(155, 10), "0000000012");
  EXPECT_EQ(r.out.substr(272), "\r\n");
  struct Case {
    std::string args;
    int code;
  } refused[] = {{"WData --recno 2", 1}, {"consec --recno 1", 2}, {"NoTable --recno 1", 2}, {"WData", 2}};
  for (const Case& c : refused)
    EXPECT_EQ(admin("transfer line " + site.path() + " " + c.args).code, c.code) << c.args;
}

}  // namespace
}  // namespace kelvo
