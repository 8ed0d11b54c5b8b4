#include "core/env.h"
#include "core/text.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <iterator>
#include <system_error>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kelvo {
namespace {

TEST(Text, LeadingNumberReadsWhatTheLeadingCharactersSpell) {
  struct Case {
    const char* text;
    double expected;
  } cases[] = {{"300", 300}, {"  2.0", 2.0}, {"-2", -2}, {"abc", 0}, {"", 0}, {"12abc", 12}, {"-", 0}, {".5", 0.5}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(leadingNumber(c.text), c.expected) << c.text;
}

// Runs `body` as an ordinary user: in a forked child that drops root's privileges (root
// writes anywhere, and CI runs as root), or in place when the tests already run unprivileged.
// Returns the child's exit code (0 when every check in it held).
int asOrdinaryUser(const std::function<int()>& body) {
  if (::geteuid() != 0) return body();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

TEST(Text, AtomicWriteReplacesWholeOrNotAtAll) {
  test::TempDir dir;
  auto file = (dir / "KELVO.INI").string();
  writeFileAtomically(file, "first");
  writeFileAtomically(file, "second");
  EXPECT_EQ(test::readFile(file), "second");
  EXPECT_THROW(writeFileAtomically((dir / "missing" / "x.ini").string(), "x"), std::system_error);

  // A directory the user may read but not write: the old file stays, nothing is added.
  ::chmod(file.c_str(), 0644);
  ::chmod(dir.path().c_str(), 0555);
  int code = asOrdinaryUser([&] {
    try {
      writeFileAtomically(file, "third");
      return 1;  // written where it may not
    } catch (const std::system_error&) {
    }
    return test::readFile(file) == "second" ? 0 : 2;
  });
  ::chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(code, 0) << "1: written into a read-only directory, 2: the old file changed, 100: could not drop root";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Text, AtomicWriteOnAFullDiskLeavesTheOldFileAndNoTemporary) {
  // RLIMIT_FSIZE makes the kernel refuse a write past the limit (EFBIG), as a full disk
  // refuses one: the temporary file is made and partly written before the failure.
  test::TempDir dir;
  auto file = (dir / "a.ini").string();
  writeFileAtomically(file, "keep");
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit lim = old;
  lim.rlim_cur = 16;
  ::setrlimit(RLIMIT_FSIZE, &lim);
  bool threw = false;
  try {
    writeFileAtomically(file, std::string(4096, 'x'));
  } catch (const std::system_error&) {
    threw = true;
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(threw);
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"a.ini"}) << "a temporary file was left behind";
  EXPECT_EQ(test::readFile(file), "keep");
}

}  // namespace
}  // namespace kelvo
