// Tables opened for reading only: in a directory this account may not write (as another
// account when the tests run as root), and with a save left half made by a crash.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "core/text.h"
#include "storage/journal.h"
#include "storage/storage_error.h"
#include "tests/storage/storage_fixture.h"
#include "tests/support/fault_env.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using test::FaultEnv;
using test::Station;
using test::TempDir;

constexpr unsigned kNobody = 65534;

// A table CODES with its CODE index: codes C, A, B.
void makeTable(const fs::path& dir) {
  DbfFile::create(dir / "CODES.DBF", test::codeFields(), test::ymd(2026, 1, 1));
  Station s;
  ASSERT_TRUE(s.cur().open(dir / "CODES.DBF", "", true));
  test::fill(s, {"C", "A", "B"});
  s.cur().buildIndex(dir / "CODES.NTX", "CODE");
  s.areas().closeAll();
}

std::map<std::string, std::string> contents(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = test::readFile(e.path());
  return out;
}

std::string codeOf(WorkArea& a) { return std::string(rtrimBlanks(a.field("CODE").asText())); }

// What a reader of `dir` sees and gets, one line each: the codes in index order, then the
// answer to each kind of write (the sub-code and the file the error names).
std::string readAndTryWrites(const fs::path& dir) {
  Station s;
  WorkArea& a = s.cur();
  std::string out;
  if (!a.open(dir / "CODES.DBF", "", TableUse::ReadOnly)) return "not opened";
  a.attachIndex(dir / "CODES.NTX");
  out += "codes";
  for (a.goTop(); !a.eof(); a.skip(1)) out += " " + codeOf(a);
  out += "\n";
  a.goTop();
  const std::pair<const char*, std::function<void()>> writes[] = {
      {"field", [&] { a.setField("NAME", Value::text("x")); }},
      {"delete", [&] { a.setDeleted(true); }},
      {"append", [&] { a.append(); }},
      {"record lock", [&] { a.tryLockRecord(); }},
      {"file lock", [&] { a.tryLockFile(); }},
      {"index build", [&] { a.buildIndex(dir / "OTHER.NTX", "NAME"); }},
      {"pack", [&] { a.pack(); }},
  };
  for (const auto& [what, write] : writes) {
    out += what;
    try {
      write();
      out += " written";
    } catch (const RuntimeError& e) {
      out += " " + std::to_string(e.description().subCode) + " " + e.description().fileName;
    }
    out += "\n";
  }
  a.skip(1);
  out += "still reads " + codeOf(a) + "\n";
  s.areas().closeAll();
  return out;
}

// Runs `body` in a child process, as nobody when the tests run as root (root may write
// anywhere); returns what it printed.
std::string inChild(const std::function<std::string()>& body) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string out;
    try {
      if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) throw std::runtime_error("setuid");
      out = body();
    } catch (const std::exception& e) {
      out = std::string("error: ") + e.what();
    }
    (void)!::write(fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return out;
}

TEST(ReadOnlyOpen, ReadsATableInADirectoryItMayNotWriteAndWritesNothing) {
  TempDir tmp;
  fs::permissions(tmp.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  fs::path dir = tmp / "site";
  fs::create_directory(dir);
  makeTable(dir);
  fs::remove(Journal::journalPathFor(dir / "CODES.DBF"));  // a copy as a backup holds it: none
  for (const auto& e : fs::directory_iterator(dir)) fs::permissions(e.path(), fs::perms(0444));
  fs::permissions(dir, fs::perms(0555));
  auto before = contents(dir);

  std::string table = (dir / "CODES.DBF").string();
  std::string ro = std::to_string(storagecode::kReadOnly) + " " + table;
  EXPECT_EQ(inChild([&] { return readAndTryWrites(dir); }),
            "codes A B C\n"
            "field " + ro + "\n"
            "delete " + ro + "\n"
            "append " + ro + "\n"
            "record lock " + ro + "\n"
            "file lock " + ro + "\n"
            "index build " + ro + "\n"
            "pack " + ro + "\n"
            "still reads B\n");
  EXPECT_EQ(contents(dir), before) << "no journal made, nothing written";
  fs::permissions(dir, fs::perms(0755));
}

TEST(ReadOnlyOpen, AHotJournalIsRefusedUntilAReadWriteOpenRecoversTheSave) {
  TempDir dir;
  makeTable(dir.path());
  {
    // A workstation dies in the middle of writing a changed record and its key: its journal
    // is on disk, part of the save in the files.
    FaultEnv env;
    Station s;
    s.rt().attachEnv(&env);
    WorkArea& a = s.cur();
    ASSERT_TRUE(a.open(dir / "CODES.DBF", "", false));
    a.attachIndex(dir / "CODES.NTX");
    ASSERT_TRUE(a.seek("A", false));
    ASSERT_TRUE(a.tryLockRecord());
    a.setField("CODE", Value::text("Z"));
    env.clearFaults();
    env.crashAfterWrite(2);  // the journal, then the first block of the save
    EXPECT_THROW(a.commit(), RuntimeError);
    ASSERT_TRUE(env.crashed());
    try {
      s.areas().closeAll();
    } catch (const RuntimeError&) {
    }
  }
  fs::path jnl = Journal::journalPathFor(dir / "CODES.DBF");
  ASSERT_GT(fs::file_size(jnl), 0u) << "the crash left the journal hot";
  auto before = contents(dir.path());

  Station reader;
  try {
    reader.cur().open(dir / "CODES.DBF", "", TableUse::ReadOnly);
    FAIL() << "a read-only open showed half a save";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.description().fileName, (dir / "CODES.DBF").string());
    EXPECT_NE(e.description().description.find("an interrupted save must be recovered by a read-write open first"),
              std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(reader.cur().used());
  EXPECT_EQ(contents(dir.path()), before);

  // A read-write open rolls the save back; then the reader sees the table as it was.
  Station writer;
  ASSERT_TRUE(writer.cur().open(dir / "CODES.DBF", "", false));
  EXPECT_EQ(fs::file_size(jnl), 0u);
  writer.areas().closeAll();
  ASSERT_TRUE(reader.cur().open(dir / "CODES.DBF", "", TableUse::ReadOnly));
  reader.cur().attachIndex(dir / "CODES.NTX");
  std::string codes;
  for (reader.cur().goTop(); !reader.cur().eof(); reader.cur().skip(1)) codes += codeOf(reader.cur());
  EXPECT_EQ(codes, "ABC");
  EXPECT_TRUE(reader.cur().indexes()[0].file->verify().empty());
}

}  // namespace
}  // namespace kelvo
