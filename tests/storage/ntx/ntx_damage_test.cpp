// Damaged files: each fault raises a corruption error naming the file and never writes
// over what is there; verify() lists the faults a full walk finds; a write that runs out
// of room leaves the index as it was.
#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <optional>

#include "storage/ntx/ntx_file.h"
#include "tests/storage/ntx/ntx_test_util.h"
#include "tests/support/temp_dir.h"

namespace kelvo::test {
namespace {

std::uint32_t u32At(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
  return v;
}
std::uint16_t u16At(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8));
}
void put(std::string& b, std::size_t at, std::uint32_t v, int width) {
  for (int i = 0; i < width; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Offset in the file of the slot-th item (slot == count: the rightmost child) of a page.
std::size_t itemAt(const std::string& b, std::uint32_t page, int slot) { return page + u16At(b, page + 2 + 2 * slot); }

// An index of three levels with 26-byte keys.
std::filesystem::path buildDeep(const TempDir& dir) {
  std::vector<NtxEntry> entries;
  for (std::uint32_t i = 0; i < 20000; ++i) entries.push_back({numberKey(i, 26), i + 1});
  auto file = dir / "deep.ntx";
  NtxFile::build(file, "code", 26, 0, false, entries);
  return file;
}

// The index of buildDeep with `damage` done to its bytes; `bytes` gets them as written.
std::filesystem::path buildDamaged(const TempDir& dir, const std::function<void(std::string&)>& damage,
                                   std::string& bytes) {
  auto file = buildDeep(dir);
  bytes = readFile(file);
  damage(bytes);
  writeFile(file, bytes);
  return file;
}

struct HeaderDamage {
  const char* name;
  std::function<void(std::string&)> damage;
  const char* fault;  // a word the message must carry
};

TEST(NtxDamage, DamagedHeadersAreRefusedAtOpenNamingFileAndFault) {
  const HeaderDamage cases[] = {
      {"cut inside the header", [](std::string& b) { b.resize(500); }, "short"},
      {"header only", [](std::string& b) { b.resize(1024); }, "short"},
      {"bad signature", [](std::string& b) { put(b, 0, 0x1234, 2); }, "signature"},
      {"root outside", [](std::string& b) { put(b, 4, 1024 * 5000, 4); }, "root"},
      {"root off a page boundary", [](std::string& b) { put(b, 4, 1500, 4); }, "root"},
      {"item size against key size", [](std::string& b) { put(b, 12, 40, 2); }, "item size"},
      {"key size zero", [](std::string& b) { put(b, 14, 0, 2); }, "key size"},
      {"items per page too many", [](std::string& b) { put(b, 18, 200, 2); }, "items per page"},
      {"free list outside", [](std::string& b) { put(b, 8, 1024 * 9000, 4); }, "free page"},
      {"root page count too high", [](std::string& b) { put(b, u32At(b, 4), 900, 2); }, "item count"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::string bytes;
    auto file = buildDamaged(dir, c.damage, bytes);
    auto [code, text] = errorOf([&] { NtxFile::open(file); });
    EXPECT_EQ(code, gencode::kCorruption) << c.name;
    EXPECT_NE(text.find("deep.ntx"), std::string::npos) << c.name << ": " << text;
    EXPECT_NE(text.find(c.fault), std::string::npos) << c.name << ": " << text;
    EXPECT_EQ(readFile(file), bytes) << c.name << ": the file must stay as it was";
  }
}

TEST(NtxDamage, ChildOffsetOutsideTheFileRaisesDuringNavigationAndChangesNothing) {
  TempDir dir;
  auto file = buildDeep(dir);
  std::string bytes = readFile(file);
  std::uint32_t root = u32At(bytes, 4);
  int n = u16At(bytes, root);
  put(bytes, itemAt(bytes, root, n), 1024 * 70000, 4);  // the rightmost child
  writeFile(file, bytes);

  auto ntx = NtxFile::open(file);  // the left side is sound
  EXPECT_EQ(ntx->first()->recno, 1u);
  auto [code, text] = errorOf([&] { ntx->last(); });
  EXPECT_EQ(code, gencode::kCorruption);
  EXPECT_NE(text.find("outside the file"), std::string::npos) << text;
  EXPECT_NE(text.find("deep.ntx"), std::string::npos) << text;
  EXPECT_EQ(errorOf([&] { ntx->insert(numberKey(99999, 26), 99999); }).first, gencode::kCorruption);
  EXPECT_EQ(errorOf([&] { ntx->count(); }).first, gencode::kCorruption);
  EXPECT_EQ(readFile(file), bytes);
  EXPECT_FALSE(ntx->verify().empty());
}

TEST(NtxDamage, ChildPointerLoopIsReportedNotFollowedForever) {
  TempDir dir;
  auto file = buildDeep(dir);
  std::string bytes = readFile(file);
  std::uint32_t root = u32At(bytes, 4);
  std::uint32_t child = u32At(bytes, itemAt(bytes, root, 0));
  put(bytes, itemAt(bytes, child, 0), root, 4);  // the leftmost grandchild is the root again
  writeFile(file, bytes);
  auto [code, text] = errorOf([&] { NtxFile::open(file)->first(); });
  EXPECT_EQ(code, gencode::kCorruption);
  EXPECT_NE(text.find("loop"), std::string::npos) << text;
}

// Every entry after the first, read in batches as a read-ahead does.
std::size_t walkInBulk(NtxFile& ntx) {
  std::optional<NtxEntry> at = ntx.first();
  std::size_t n = 0;
  std::string keys;
  std::vector<std::uint32_t> recnos;
  while (at && ntx.nextEntries(*at, 256, keys, recnos) > 0) {
    n += recnos.size();
    at = NtxEntry{keys.substr(keys.size() - at->key.size()), recnos.back()};
    keys.clear();
    recnos.clear();
  }
  return n;
}

// A bulk walk reads the leaves that follow in the file together: a damaged leaf it reaches
// is still reported, as a walk page by page reports it, and damage it only reads past is not.
TEST(NtxDamage, ABulkWalkReportsTheDamageItReachesAndNoneItOnlyReadsPast) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* fault;  // nullptr: the walk goes through
  };
  auto middleLeaf = [](const std::string& b) {
    std::uint32_t page = u32At(b, 4);
    page = u32At(b, itemAt(b, page, u16At(b, page) / 2));
    while (u32At(b, itemAt(b, page, 0)) != 0) page = u32At(b, itemAt(b, page, 0));
    return page;
  };
  const Case cases[] = {
      {"a leaf on the walk with too many items", [&](std::string& b) { put(b, middleLeaf(b), 900, 2); }, "item count"},
      {"a page of garbage after the tree", [](std::string& b) { b.append(1024, '\xff'); }, nullptr},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::string bytes;
    auto file = buildDamaged(dir, c.damage, bytes);
    auto ntx = NtxFile::open(file);
    std::size_t walked = 0;
    auto [code, text] = errorOf([&] { walked = walkInBulk(*ntx); });
    if (c.fault) {
      EXPECT_EQ(code, gencode::kCorruption) << c.name;
      EXPECT_NE(text.find(c.fault), std::string::npos) << c.name << ": " << text;
      EXPECT_NE(text.find("deep.ntx"), std::string::npos) << c.name << ": " << text;
    } else {
      EXPECT_EQ(code, -1) << c.name << ": " << text;
      EXPECT_EQ(walked, 19999u) << c.name;
    }
    EXPECT_EQ(readFile(file), bytes) << c.name;
  }
}

TEST(NtxDamage, FileTruncatedUnderAnOpenHandleRaisesAtTheNextCall) {
  TempDir dir;
  auto file = buildDeep(dir);
  auto ntx = NtxFile::open(file);
  ASSERT_EQ(ntx->count(), 20000u);
  std::filesystem::resize_file(file, 8);
  EXPECT_EQ(errorOf([&] { ntx->seekGE("0"); }).first, gencode::kCorruption);
  std::filesystem::resize_file(file, 4096);  // header back, most pages gone
  EXPECT_EQ(errorOf([&] { ntx->last(); }).first, gencode::kCorruption);
}

TEST(NtxDamage, VerifyListsKeysOutOfOrderAndFreeListFaults) {
  TempDir dir;
  auto file = buildDeep(dir);
  {
    auto ntx = NtxFile::open(file);
    EXPECT_EQ(ntx->verify(), std::vector<std::string>{});
    for (std::uint32_t i = 0; i < 3000; ++i) ASSERT_TRUE(ntx->remove(numberKey(i, 26), i + 1));
    ASSERT_EQ(ntx->verify(), std::vector<std::string>{});
    ASSERT_NE(ntx->header().freeList, 0u);
  }
  std::string sound = readFile(file);
  std::uint32_t root = u32At(sound, 4);
  std::uint32_t freePage = u32At(sound, 8);

  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* fault;
  };
  const Case cases[] = {
      {"keys swapped", [&](std::string& b) {
         std::uint32_t leaf = root;
         while (u32At(b, itemAt(b, leaf, 0)) != 0) leaf = u32At(b, itemAt(b, leaf, 0));
         std::string k0 = b.substr(itemAt(b, leaf, 0) + 8, 26), k1 = b.substr(itemAt(b, leaf, 1) + 8, 26);
         b.replace(itemAt(b, leaf, 0) + 8, 26, k1);
         b.replace(itemAt(b, leaf, 1) + 8, 26, k0);
       }, "out of order"},
      {"free list loops", [&](std::string& b) { put(b, freePage, freePage, 4); }, "loops"},
      {"free page outside", [&](std::string& b) { put(b, freePage, 1024 * 80000, 4); }, "free page offset"},
      {"free page in the tree", [&](std::string& b) { put(b, 8, root, 4); }, "also in the tree"},
  };
  for (const auto& c : cases) {
    std::string bytes = sound;
    c.damage(bytes);
    writeFile(file, bytes);
    auto faults = NtxFile::open(file)->verify();
    ASSERT_FALSE(faults.empty()) << c.name;
    bool named = false;
    for (const auto& f : faults) named = named || f.find(c.fault) != std::string::npos;
    EXPECT_TRUE(named) << c.name << ": " << faults.front();
  }
}

// Damage that any read meets (or the checks a change makes first: the file's size, the free
// list) marks the file for as long as it is open: every change after it is refused, naming
// the file and the remedy, before a byte is written, even a change whose own path through
// the tree is sound (a change built beside a damaged page, or taking a page from a looping
// free list, spreads the damage).
TEST(NtxDamage, DamageAnyReadFindsRefusesEveryLaterChangeAndWritesNothing) {
  TempDir dir;
  auto file = buildDeep(dir);
  {
    auto ntx = NtxFile::open(file);
    // The rightmost leaf splits: the last page of the file is no longer the root. Then
    // merges make a free list.
    for (std::uint32_t i = 20000; i < 20040; ++i) ntx->insert(numberKey(i, 26), i + 1);
    for (std::uint32_t i = 0; i < 3000; ++i) ASSERT_TRUE(ntx->remove(numberKey(i, 26), i + 1));
    ASSERT_EQ(ntx->verify(), std::vector<std::string>{});
  }
  const std::string sound = readFile(file);
  const std::uint32_t root = u32At(sound, 4), freePage = u32At(sound, 8);
  ASSERT_NE(freePage, 0u);
  ASSERT_NE(root + 1024, sound.size()) << "the last page must not be the root";
  auto rightmostLeaf = [](const std::string& b) {
    std::uint32_t page = u32At(b, 4);
    while (u32At(b, itemAt(b, page, u16At(b, page))) != 0) page = u32At(b, itemAt(b, page, u16At(b, page)));
    return page;
  };
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    std::function<void(NtxFile&)> read;  // a read that meets the damage (raising, or not)
    const char* fault;
  };
  const Case cases[] = {
      {"free list loops", [&](std::string& b) {
         std::uint32_t next = u32At(b, freePage);
         put(b, next ? next : freePage, freePage, 4);
       }, [](NtxFile& f) { f.first(); }, "loops"},
      {"last page cut", [](std::string& b) { b.resize(b.size() - 300); }, [](NtxFile& f) { f.first(); }, "cut"},
      {"key count beyond the page", [&](std::string& b) { put(b, rightmostLeaf(b), 900, 2); },
       [](NtxFile& f) { EXPECT_THROW(f.last(), RuntimeError); }, "item count"},
      {"child offset outside the file", [&](std::string& b) { put(b, itemAt(b, root, u16At(b, root)), 1024 * 70000, 4); },
       [](NtxFile& f) { EXPECT_THROW(f.last(), RuntimeError); }, "outside the file"},
      {"page reached twice", [&](std::string& b) { put(b, itemAt(b, root, 1), u32At(b, itemAt(b, root, 0)), 4); },
       [](NtxFile& f) { EXPECT_THROW(f.count(), RuntimeError); }, "reached twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = sound;
    c.damage(bytes);
    writeFile(file, bytes);
    auto ntx = NtxFile::open(file);
    c.read(*ntx);
    for (auto change : {std::function<void()>([&] { ntx->insert(numberKey(5000, 26), 99001); }),
                        std::function<void()>([&] { ntx->remove(numberKey(5001, 26), 5002); })}) {
      auto [code, text] = errorOf(change);
      EXPECT_EQ(code, gencode::kCorruption);
      EXPECT_NE(text.find("deep.ntx"), std::string::npos) << text;
      EXPECT_NE(text.find(c.fault), std::string::npos) << text;
      EXPECT_NE(text.find("reindex"), std::string::npos) << text;
    }
    EXPECT_NE(ntx->damage().find(c.fault), std::string::npos) << ntx->damage();
    EXPECT_EQ(readFile(file), bytes) << "nothing written";
  }
  // The mark is of one open: a rebuilt file is changed again as any other.
  writeFile(file, sound);
  auto ntx = NtxFile::open(file);
  ntx->insert(numberKey(5000, 26), 99001);
  EXPECT_EQ(ntx->damage(), "");
}

// The file-size limit stands in for a full disk: the insert that needs a new page fails
// with a write error and the file keeps every byte it had.
TEST(NtxDamage, InsertThatCannotGrowTheFileLeavesItAsItWas) {
  TempDir dir;
  auto file = dir / "full.ntx";
  NtxFile::build(file, "code", 26, 0, false, {});
  auto ntx = NtxFile::open(file);
  for (std::uint32_t i = 0; i < 100; ++i) ntx->insert(numberKey(i * 7, 26), i + 1);
  std::string before;
  std::pair<int, std::string> failure{-1, {}};

  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old;
  limit.rlim_cur = std::filesystem::file_size(file);
  setrlimit(RLIMIT_FSIZE, &limit);
  std::uint32_t i = 100;
  for (; i < 200 && failure.first < 0; ++i) {
    before = readFile(file);
    failure = errorOf([&] { ntx->insert(numberKey(i * 7, 26), i + 1); });
  }
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);

  ASSERT_EQ(failure.first, gencode::kWrite) << "some insert must have needed a new page";
  EXPECT_NE(failure.second.find("full.ntx"), std::string::npos);
  EXPECT_EQ(readFile(file), before);
  // The handle is still usable and the failed key can go in now.
  EXPECT_EQ(ntx->count(), i - 1);
  ntx->insert(numberKey((i - 1) * 7, 26), i);
  EXPECT_EQ(ntx->count(), i);
  EXPECT_EQ(ntx->verify(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kelvo::test
