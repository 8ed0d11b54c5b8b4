// Every file maintenance command of the program, and kelvo-admin's purge and backups, run on
// a demo site while another workstation has the weighing window open. That workstation is kelvo-admin weigh: the real
// window, logged in, in a process of its own. A command that needs a table the window holds
// says so and changes nothing; the others do their work; once the window is closed,
// kelvo-admin check finds the site sound.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "maintenance/index_rebuild.h"
#include "maintenance/maintenance_commands.h"
#include "storage/dbf_file.h"
#include "tests/maintenance/maintenance_fixture.h"
#include "tests/support/process.h"

namespace kelvo::test {
namespace {

using namespace kelvo::maintenance;
namespace fs = std::filesystem;

// The weighing window of another workstation, open from construction until finish().
class WindowElsewhere {
 public:
  WindowElsewhere(const fs::path& site, const std::string& user, const std::string& password) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      for (int fd : {in[0], in[1], out[0], out[1], null}) ::close(fd);
      ::execl(KELVO_ADMIN, KELVO_ADMIN, "weigh", site.c_str(), "--user", user.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
    // The password, then "show": the window prints its variables once it is open.
    std::string lines = password + "\nshow\n";
    if (::write(in_, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) return;
    open_ = waitFor("CSAY01=");
  }
  ~WindowElsewhere() {
    if (pid_ > 0) finish();
  }
  WindowElsewhere(const WindowElsewhere&) = delete;
  WindowElsewhere& operator=(const WindowElsewhere&) = delete;

  bool open() const { return open_; }
  const std::string& shown() const { return shown_; }

  // Closes the window (the end of its input) and returns the exit code of its program.
  int finish() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
    waitFor("\x01");  // everything until the program closes its output
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    ::close(out_);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  // Reads the window's output until `text` has appeared, the output ends, or 30 s pass.
  bool waitFor(const std::string& text) {
    for (int waited = 0; waited < 300;) {
      if (shown_.find(text) != std::string::npos) return true;
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 100) == 0) {
        ++waited;
        continue;
      }
      char buf[4096];
      ssize_t n = ::read(out_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      shown_.append(buf, static_cast<std::size_t>(n));
    }
    return false;
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  bool open_ = false;
  std::string shown_;
};

std::string contentOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every table and index file of the site, by name.
std::map<std::string, std::string> siteFiles(const fs::path& site) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(site)) {
    std::string ext = upperAscii(e.path().extension().string());
    if (ext == ".DBF" || ext == ".NTX") out[e.path().filename().string()] = contentOf(e.path());
  }
  return out;
}

TEST(WeighingWindowElsewhere, EveryMaintenanceCommandOfTheProgram) {
  TempDir dir;
  const fs::path site = dir / "site";
  ProcessRun demo = runCommandLine(KELVO_ADMIN, "demo " + site.string(), "");
  ASSERT_EQ(demo.code, 0) << demo.all();
  const std::string said = demo.all();
  std::size_t at = said.find("with password ", said.find("OPER1"));
  ASSERT_NE(at, std::string::npos) << said;
  const std::string password = said.substr(at + 14, said.find('\n', at) - at - 14);
  std::size_t adminAt = said.find("log in as ADMIN (all rights) with password ");
  ASSERT_NE(adminAt, std::string::npos) << said;
  const std::string adminPassword = said.substr(adminAt + 43, said.find('\n', adminAt) - adminAt - 43);
  fs::create_directories(dir / "backup");

  WindowElsewhere window(site, "OPER1", password);
  ASSERT_TRUE(window.open()) << window.shown();

  SiteStation s(site.string() + "/", (dir / "backup").string() + "/");
  ScriptedWindows windows;
  const std::string inUse = tis("ถูกใช้งานอยู่");
  auto messages = [&] {
    std::vector<std::string> texts;
    for (const ShownMessage& m : s.ws.messages.shown) texts.push_back(m.text);
    s.ws.messages.shown.clear();
    return texts;
  };
  auto mentions = [](const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
  };
  const auto before = siteFiles(site);

  // Index rebuild, every box ticked: the weighings are the window's, so those lines say so.
  {
    IndexRebuild dialog(s.rt());
    std::vector<LineOutcome> outcomes = dialog.start();
    EXPECT_GE(std::count(outcomes.begin(), outcomes.end(), LineOutcome::InUse), 1);
    EXPECT_TRUE(mentions(messages(), tis("ข้อมูลการชั่งรถถูกใช้งานอยู่")));
    for (const char* f : {"WData.DBF", "WData.NTX", "WData2.NTX"})
      EXPECT_TRUE(siteFiles(site)[f] == before.at(f)) << f << " changed";
  }

  // Backup of every weighing: done while the window is open.
  windows.answer = Period{ymd(2000, 1, 1), ymd(2099, 12, 31)};
  windows.file = dir / "backup" / "all.dbf";
  backUpWeighings(s.rt(), windows);
  ASSERT_TRUE(fs::exists(dir / "backup" / "all.dbf")) << testing::PrintToString(messages());
  EXPECT_GT(DbfFile::open(dir / "backup" / "all.dbf")->recordCount(), 0u);
  messages();

  // Purge and restore need the weighings alone: said, and nothing changed.
  s.ws.messages.answers = {true, true};
  purgeWeighings(s.rt(), windows);
  EXPECT_TRUE(mentions(messages(), tis("แฟ้มข้อมูลการชั่งกำลังถูกใช้งาน")));
  s.ws.messages.answers = {true, true};
  restoreWeighings(s.rt(), windows);
  EXPECT_TRUE(mentions(messages(), tis("แฟ้มข้อมูลการชั่งกำลังถูกใช้งาน")));

  // The code tables are copied out while the window reads them; copying them back says
  // which ones the window holds and leaves those as they are.
  backUpCodeTables(s.rt(), windows);
  EXPECT_FALSE(mentions(messages(), inUse));
  EXPECT_TRUE(fs::exists(dir / "backup" / "company.dbf") || fs::exists(dir / "backup" / "COMPANY.DBF"));
  s.ws.messages.answers = std::deque<bool>(20, true);
  restoreCodeTables(s.rt(), windows);
  EXPECT_TRUE(mentions(messages(), inUse));

  // kelvo-admin meanwhile: the purge refuses, naming the weighings; the backups are made.
  ProcessRun purge = runCommandLine(KELVO_ADMIN, "purge " + site.string() + " --user ADMIN --from 2000-01-01 --to 2099-12-31 --yes",
                                    adminPassword + "\n");
  EXPECT_EQ(purge.code, 1) << purge.all();
  EXPECT_NE(purge.all().find("kelvo-admin purge: WData"), std::string::npos) << purge.all();
  ProcessRun backup = runCommandLine(
      KELVO_ADMIN, "backup " + site.string() + " --from 2000-01-01 --to 2099-12-31 --file " + (dir / "cli.dbf").string(), "");
  EXPECT_EQ(backup.code, 0) << backup.all();
  EXPECT_EQ(runCommandLine(KELVO_ADMIN, "codes-backup --force " + site.string(), "").code, 0);

  const auto after = siteFiles(site);
  for (const char* f : {"WData.DBF", "WData.NTX", "WData2.NTX", "Company.DBF", "Company.NTX"})
    EXPECT_TRUE(after.at(f) == before.at(f)) << f << " changed";

  EXPECT_EQ(window.finish(), 0) << window.shown();
  ProcessRun check = runCommandLine(KELVO_ADMIN, "check " + site.string(), "");
  EXPECT_EQ(check.code, 0) << check.all();
}

}  // namespace
}  // namespace kelvo::test
