// A pack puts a new file in place of the table (and of its indexes) by rename. A
// workstation that opened the old file before that must never write into it: the open
// notices, once it holds its lock, that the file it locked is no longer the table's and
// opens the new one; a save through an open whose file was replaced is refused.
// Real processes, real files, real locks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "core/text.h"
#include "storage/journal.h"
#include "tests/storage/storage_fixture.h"

namespace kelvo {
namespace {

using test::Station;
using test::TempDir;

std::string code(int i) { return "C" + std::string(ZERO(i, 4)); }

// CODES.DBF with 30 records (every third one deleted) and indexes on CODE and NAME.
void makeTable(const std::filesystem::path& dir) {
  DbfFile::create(dir / "CODES.DBF", test::codeFields(), test::ymd(2026, 1, 1));
  Station s;
  WorkArea& a = s.cur();
  ASSERT_TRUE(a.open(dir / "CODES.DBF", "", true));
  for (int i = 1; i <= 30; ++i) {
    a.append();
    a.setField("CODE", Value::text(code(i)));
    a.setField("NAME", Value::text("M" + code(i)));
    if (i % 3 == 0) a.setDeleted(true);
  }
  a.commit();
  a.buildIndex(dir / "CODES.NTX", "CODE");
  a.buildIndex(dir / "NAMES.NTX", "NAME");
  a.close();
}

void attachBoth(WorkArea& a, const std::filesystem::path& dir) {
  a.attachIndex(dir / "CODES.NTX");
  a.attachIndex(dir / "NAMES.NTX");
}

// Another process packs the table, with the exclusive open a pack needs.
void packInAnotherProcess(const std::filesystem::path& dir) {
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int rc = 1;
    try {
      Station s;
      if (s.cur().open(dir / "CODES.DBF", "", true)) {
        attachBoth(s.cur(), dir);
        s.cur().pack();
        rc = s.cur().reccount() == 20 ? 0 : 2;
        s.cur().close();
      }
    } catch (...) {
      rc = 3;
    }
    ::_exit(rc);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the pack failed";
}

// The system's files, with a hook run once right after a file of the given name is opened
// (before its opener has taken any lock on it).
class HookedEnv final : public Env {
 public:
  HookedEnv(std::string name, std::function<void()> hook) : name_(std::move(name)), hook_(std::move(hook)) {}
  std::unique_ptr<File> open(const std::filesystem::path& path, OpenMode mode) override {
    std::unique_ptr<File> f = base_.open(path, mode);
    if (hook_ && path.filename() == name_) std::exchange(hook_, nullptr)();
    return f;
  }
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override { base_.rename(from, to); }
  bool remove(const std::filesystem::path& path) override { return base_.remove(path); }
  bool exists(const std::filesystem::path& path) override { return base_.exists(path); }
  std::optional<FileId> identityOf(const std::filesystem::path& path) override { return base_.identityOf(path); }
  void syncDir(const std::filesystem::path& dir) override { base_.syncDir(dir); }

 private:
  Env& base_ = Env::system();
  std::string name_;
  std::function<void()> hook_;
};

std::string bytesOf(int fd) {
  struct stat st {};
  ::fstat(fd, &st);
  std::string b(static_cast<std::size_t>(st.st_size), '\0');
  EXPECT_EQ(::pread(fd, b.data(), b.size(), 0), static_cast<ssize_t>(b.size()));
  return b;
}

// The table as a fresh workstation finds it: `count` records, both indexes sound and
// holding every record, `added` among them.
void expectTable(const std::filesystem::path& dir, std::uint32_t count, const std::string& added) {
  Station s;
  WorkArea& a = s.cur();
  ASSERT_TRUE(a.open(dir / "CODES.DBF", "", false));
  attachBoth(a, dir);
  EXPECT_EQ(a.reccount(), count);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(a.indexes()[i].file->verify(), std::vector<std::string>{});
    EXPECT_EQ(a.indexes()[i].file->entries().size(), count);
  }
  a.setOrder(1);
  EXPECT_TRUE(a.seek(added, false)) << added << " not found through the CODE index";
  for (const auto& e : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path() << " left behind";
}

// Workstation B opens the table's file; before B holds its open lock another process packs
// the table (the old file is no longer the table's). B's open takes the packed file, and
// B's first save lands there: the old file is never written.
TEST(TableSwitch, AnOpenOverlappingAPackTakesThePackedFile) {
  TempDir dir;
  makeTable(dir.path());
  int old = ::open((dir.path() / "CODES.DBF").c_str(), O_RDONLY);
  ASSERT_GE(old, 0);
  const std::string before = bytesOf(old);
  HookedEnv env("CODES.DBF", [&] { packInAnotherProcess(dir.path()); });
  {
    Station s;
    s.rt().attachEnv(&env);
    WorkArea& a = s.cur();
    ASSERT_TRUE(a.open(dir.path() / "CODES.DBF", "", false));
    attachBoth(a, dir.path());
    EXPECT_EQ(a.reccount(), 20u) << "the open took the old file";
    ASSERT_TRUE(a.append());
    a.setField("CODE", Value::text("NEW1"));
    a.setField("NAME", Value::text("new one"));
    a.commit();
    a.close();
  }
  EXPECT_EQ(bytesOf(old), before) << "the old file was written";
  ::close(old);
  expectTable(dir.path(), 21, "NEW1");
}

// A table replaced under an open workstation by rename (a file put in place by hand or by
// another program): each kind of save through the old open is refused, names the table,
// and writes neither the old file nor the new one.
TEST(TableSwitch, ASaveThroughAReplacedFileIsRefused) {
  struct Case {
    const char* name;
    std::function<void(WorkArea&)> save;
  };
  const std::vector<Case> cases = {
      {"append", [](WorkArea& a) { a.append(); }},
      {"change of a locked record",
       [](WorkArea& a) {
         a.goTo(2);
         ASSERT_TRUE(a.tryLockRecord());
         a.setField("NAME", Value::text("changed"));
         a.commit();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    makeTable(dir.path());
    Station s;
    WorkArea& a = s.cur();
    ASSERT_TRUE(a.open(dir.path() / "CODES.DBF", "", false));
    attachBoth(a, dir.path());
    int old = ::open((dir.path() / "CODES.DBF").c_str(), O_RDONLY);
    const std::string before = bytesOf(old);
    std::filesystem::copy_file(dir.path() / "CODES.DBF", dir.path() / "COPY.DBF");
    std::filesystem::rename(dir.path() / "COPY.DBF", dir.path() / "CODES.DBF");
    const auto replacedSize = std::filesystem::file_size(dir.path() / "CODES.DBF");
    try {
      c.save(a);
      ADD_FAILURE() << "the save went through";
    } catch (const RuntimeError& e) {
      EXPECT_NE(e.description().description.find("replaced"), std::string::npos) << e.description().description;
      EXPECT_EQ(e.description().fileName, (dir.path() / "CODES.DBF").string());
    }
    a.abandon();
    EXPECT_EQ(bytesOf(old), before) << "the old file was written";
    ::close(old);
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "CODES.DBF"), replacedSize);
    // A new open works with the file in place.
    ASSERT_TRUE(a.open(dir.path() / "CODES.DBF", "", false));
    attachBoth(a, dir.path());
    ASSERT_TRUE(a.append());
    a.setField("CODE", Value::text("NEW2"));
    a.commit();
    a.close();
    expectTable(dir.path(), 31, "NEW2");
  }
}

}  // namespace
}  // namespace kelvo
