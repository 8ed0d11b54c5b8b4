// Journals that were not written by a save of their own table: made by hand, as someone
// who may write the shared folder could, following the layout of docs/formats.md. A journal
// may only put back its own table's files; one aimed anywhere else (or with a damaged
// header) is reported, applied to nothing, and keeps the table closed until it is set aside.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "core/little_endian.h"
#include "storage/journal.h"
#include "tests/storage/storage_fixture.h"

namespace kelvo {
namespace {

using test::Station;
using test::TempDir;
namespace fs = std::filesystem;

// The record checksum of format 2: FNV-1a with 64 bits from the salt-mixed start value over
// the little-endian 8-byte words, then the last bytes, folded to 32 bits.
std::uint32_t checksum(std::uint32_t salt, const std::string& r) {
  std::uint64_t h = 14695981039346656037ull ^ salt;
  std::size_t i = 0;
  for (; i + 8 <= r.size(); i += 8) {
    h ^= le::get64(r.data() + i);
    h *= 1099511628211ull;
  }
  for (; i < r.size(); ++i) {
    h ^= static_cast<unsigned char>(r[i]);
    h *= 1099511628211ull;
  }
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

constexpr std::uint32_t kSalt = 0x5eed;

std::string sealed(std::string r) {
  char c[4];
  le::put32(c, checksum(kSalt, r));
  return r + std::string(c, 4);
}

std::string header(std::uint32_t format = 2, const char* magic = "KELVOJNL") {
  std::string h(magic, 8);
  char b[8];
  le::put32(b, format);
  le::put32(b + 4, kSalt);
  return h + std::string(b, 8);
}

std::string fileRecord(std::uint32_t id, std::uint64_t oldSize, const std::string& name) {
  std::string r(1, 'F');
  char b[14];
  le::put32(b, id);
  le::put64(b + 4, oldSize);
  le::put16(b + 12, static_cast<std::uint16_t>(name.size()));
  return sealed(r + std::string(b, 14) + name);
}

std::string blockRecord(std::uint32_t id, std::uint64_t at, const std::string& bytes) {
  std::string r(1, 'B');
  char b[16];
  le::put32(b, id);
  le::put64(b + 4, at);
  le::put32(b + 12, static_cast<std::uint32_t>(bytes.size()));
  return sealed(r + std::string(b, 16) + bytes);
}

std::string renameRecord(const std::string& from, const std::string& to) {
  std::string r(1, 'R');
  char b[4];
  le::put16(b, static_cast<std::uint16_t>(from.size()));
  le::put16(b + 2, static_cast<std::uint16_t>(to.size()));
  return sealed(r + std::string(b, 4) + from + to);
}

std::string commitRecord() { return sealed("C"); }

std::string contentOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// The site: CODES.DBF (the table whose journal is hostile) with its index, and beside it
// another table's files and a file of someone else outside the folder.
struct Site {
  TempDir root;
  fs::path dir = root / "data";
  fs::path victim = root / "victim.txt";
  Site() {
    fs::create_directories(dir);
    DbfFile::create(dir / "CODES.DBF", test::codeFields(), test::ymd(2026, 1, 1));
    DbfFile::create(dir / "OTHER.DBF", test::codeFields(), test::ymd(2026, 1, 1));
    Station s;
    EXPECT_TRUE(s.cur().open(dir / "CODES.DBF", "", false));
    test::fill(s, {"A1", "B2", "C3"});
    s.cur().buildIndex(dir / "CODES.NTX", "CODE");
    s.cur().close();
    write(victim, std::string(4096, 'v'));
    write(dir / "AUDIT.NTX", std::string(2048, 'a'));  // an index of the audit table
  }
  fs::path journal() const { return Journal::journalPathFor(dir / "CODES.DBF"); }
};

TEST(HostileJournal, AJournalAimedOutsideItsTableIsReportedAppliedToNothingAndKeepsTheTableClosed) {
  struct Case {
    const char* what;
    std::function<std::string(const Site&)> journal;
    const char* reported;  // part of the message
    std::vector<std::string> untouched;  // files beside the table (or "victim")
  };
  auto aimedAt = [](std::string name, std::uint64_t size = 4096) {
    return [name, size](const Site&) {
      return header() + fileRecord(0, size, name) + blockRecord(0, 0, std::string(1024, 'X'));
    };
  };
  std::vector<Case> cases = {
      {"an absolute path", [](const Site& s) {
         return header() + fileRecord(0, 4096, s.victim.string()) + blockRecord(0, 0, std::string(1024, 'X'));
       }, "not a file of its table", {"victim"}},
      {"a path that leaves the folder", aimedAt("../victim.txt"), "not a file of its table", {"victim"}},
      {"a folder inside", aimedAt("sub/CODES.DBF"), "not a file of its table", {}},
      {"another table", aimedAt("OTHER.DBF"), "not a file of table CODES.DBF", {"OTHER.DBF"}},
      {"another table's index", aimedAt("AUDIT.NTX", 2048), "an index of table Audit", {"AUDIT.NTX"}},
      {"its own table under another case", aimedAt("codes.dbf"), "not a file of table", {}},
      {"a damaged header", [](const Site&) {
         return header(2, "KELVOJNX") + fileRecord(0, 1024, "CODES.DBF") + blockRecord(0, 0, std::string(1024, 'X'));
       }, "header is damaged", {"CODES.DBF"}},
      {"an unknown format", [](const Site&) {
         return header(9) + fileRecord(0, 1024, "CODES.DBF") + blockRecord(0, 0, std::string(1024, 'X'));
       }, "unknown format", {"CODES.DBF"}},
      {"its own table written beyond its old length", [](const Site&) {
         return header() + fileRecord(0, 100, "CODES.DBF") + blockRecord(0, 1024, std::string(1024, 'X'));
       }, "beyond the length", {"CODES.DBF"}},
      {"an index that is a link elsewhere", [](const Site& s) {
         fs::create_symlink(s.victim, s.dir / "LINK.NTX");
         return header() + fileRecord(0, 4096, "LINK.NTX") + blockRecord(0, 0, std::string(1024, 'X'));
       }, "not a plain file", {"victim"}},
      // A committed pack's renames that would move a file out of the folder, or put
      // someone else's file in place of the table's index.
      {"a rename out of the folder", [](const Site&) {
         return header() + renameRecord("CODES.NTX.tmp1_1", "../victim.txt") + commitRecord();
       }, "not a file of its table", {"victim"}},
      {"a rename of a file that is not new", [](const Site&) {
         return header() + renameRecord("OTHER.DBF", "CODES.NTX") + commitRecord();
       }, "which is not a new file of it", {"OTHER.DBF", "CODES.NTX"}},
      // A sound first record and a hostile second: nothing at all is applied.
      {"its own table, then a path outside", [](const Site& s) {
         return header() + fileRecord(0, 1024, "CODES.DBF") + blockRecord(0, 0, std::string(1024, 'X')) +
                fileRecord(1, 4096, s.victim.string()) + blockRecord(1, 0, std::string(1024, 'X'));
       }, "not a file of its table", {"CODES.DBF", "victim"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Site site;
    std::string jnl = c.journal(site);
    write(site.journal(), jnl);
    std::map<std::string, std::string> before;
    for (const std::string& f : c.untouched) {
      fs::path p = f == "victim" ? site.victim : site.dir / f;
      before[f] = contentOf(p);
    }
    std::string table = contentOf(site.dir / "CODES.DBF");

    ASSERT_TRUE(Journal::problemOf(Env::system(), site.dir / "CODES.DBF").has_value());
    EXPECT_NE(Journal::problemOf(Env::system(), site.dir / "CODES.DBF")->find(c.reported), std::string::npos)
        << *Journal::problemOf(Env::system(), site.dir / "CODES.DBF");
    // Shared, exclusive: refused, with a message that names the journal and repair.
    for (bool exclusive : {false, true}) {
      Station s;
      try {
        s.cur().open(site.dir / "CODES.DBF", "", exclusive);
        ADD_FAILURE() << "the table opened over a hostile journal";
      } catch (const RuntimeError& e) {
        EXPECT_EQ(e.description().genCode, gencode::kCorruption);
        EXPECT_NE(e.description().description.find("CODES.JNL"), std::string::npos) << e.description().description;
        EXPECT_NE(e.description().description.find("repair"), std::string::npos) << e.description().description;
        EXPECT_NE(e.description().description.find(c.reported), std::string::npos) << e.description().description;
      }
    }
    for (const auto& [f, bytes] : before)
      EXPECT_EQ(contentOf(f == "victim" ? site.victim : site.dir / f), bytes) << f << " was written";
    EXPECT_EQ(contentOf(site.dir / "CODES.DBF"), table);
    EXPECT_EQ(contentOf(site.journal()), jnl) << "the journal is kept for the administrator";

    // Set aside, the table opens as its files are, and the journal is there to look at.
    fs::path aside = Journal::setAside(Env::system(), site.dir / "CODES.DBF");
    EXPECT_EQ(contentOf(aside), jnl);
    Station s;
    ASSERT_TRUE(s.cur().open(site.dir / "CODES.DBF", "", false));
    s.cur().attachIndex(site.dir / "CODES.NTX");
    EXPECT_TRUE(s.cur().seek("B2", false));
  }
}

// What a crash leaves is still rolled back: the table's own files by bare name, and the
// first write of a journal cut short (nothing of it reached the files).
TEST(HostileJournal, ItsOwnFilesAndATornFirstWriteAreStillRecovered) {
  {
    Site site;
    std::string table = contentOf(site.dir / "CODES.DBF");
    std::string index = contentOf(site.dir / "CODES.NTX");
    // A save that had rewritten the first block of both and grown the table past it.
    ASSERT_LT(table.size(), 1024u);
    ASSERT_GT(index.size(), 1024u);
    std::string ntxBlock = index.substr(0, 1024);
    write(site.dir / "CODES.DBF", std::string(1500, 'Z'));
    write(site.dir / "CODES.NTX", std::string(1024, 'Z') + index.substr(1024));
    write(site.journal(), header() + fileRecord(0, table.size(), "CODES.DBF") + blockRecord(0, 0, table) +
                              fileRecord(1, index.size(), "CODES.NTX") + blockRecord(1, 0, ntxBlock));
    EXPECT_FALSE(Journal::problemOf(Env::system(), site.dir / "CODES.DBF").has_value());
    Station s;
    ASSERT_TRUE(s.cur().open(site.dir / "CODES.DBF", "", false));
    EXPECT_EQ(contentOf(site.dir / "CODES.DBF"), table);
    EXPECT_EQ(contentOf(site.dir / "CODES.NTX"), index);
    EXPECT_EQ(fs::file_size(site.journal()), 0u);
  }
  for (std::string torn : {std::string("KELVO"), std::string(16, '\0'), std::string(40, '\0')}) {
    Site site;
    std::string table = contentOf(site.dir / "CODES.DBF");
    write(site.journal(), torn);
    EXPECT_FALSE(Journal::problemOf(Env::system(), site.dir / "CODES.DBF").has_value());
    Station s;
    ASSERT_TRUE(s.cur().open(site.dir / "CODES.DBF", "", false));
    EXPECT_EQ(contentOf(site.dir / "CODES.DBF"), table);
    EXPECT_EQ(fs::file_size(site.journal()), 0u);
  }
}

// What a workstation that died in the middle of a pack, an index build or an older import
// left beside a table goes at the table's next read-write open (which holds the lock every
// writer of them holds); other tables' files stay.
TEST(Leftovers, TheNextOpenRemovesTheTablesTemporaryFilesAndNothingElse) {
  Site site;
  // A process number that no process has (above the kernel's largest), and this process's
  // own: its files may still be in use.
  const std::vector<std::string> gone = {"CODES.NTX.tmp99999999_0", "CODES.NTX.tmp99999999_0.tmp99999999_1",
                                         "CODES.DBF.NAMES.NTX.tmp99999999_3", "CODES.DBF.tmp99999999_2",
                                         "CODES.DBF.import-undo", "CODES.NTX.import-undo"};
  const std::string mine = std::to_string(::getpid());
  const std::vector<std::string> kept = {"OTHER.DBF.tmp99999999_0", "AUDIT.NTX.tmp99999999_0", "CODES.NTX.tmpX",
                                         "CODES.NTX.backup", "CODES.DBF.tmp" + mine, "CODES.NTX.tmp" + mine + "_0"};
  for (const std::string& f : gone) write(site.dir / f, "left");
  for (const std::string& f : kept) write(site.dir / f, "kept");
  {
    Station s;
    ASSERT_TRUE(s.cur().open(site.dir / "CODES.DBF", "", false));
  }
  for (const std::string& f : gone) EXPECT_FALSE(fs::exists(site.dir / f)) << f;
  for (const std::string& f : kept) EXPECT_TRUE(fs::exists(site.dir / f)) << f;
  // A read-only open changes nothing.
  for (const std::string& f : gone) write(site.dir / f, "left");
  {
    Station s;
    ASSERT_TRUE(s.cur().open(site.dir / "CODES.DBF", "", TableUse::ReadOnly));
  }
  for (const std::string& f : gone) EXPECT_TRUE(fs::exists(site.dir / f)) << f;
}

}  // namespace
}  // namespace kelvo
