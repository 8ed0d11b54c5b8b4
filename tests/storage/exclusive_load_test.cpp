// A bulk load in exclusive use: the indexes hold their changes in memory, so this checks
// that commit and close write every one of them, and that the index files on disk stay
// sound in between (what a crash before commit would leave behind).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/text.h"
#include "storage/ntx/ntx_file.h"
#include "tests/storage/storage_fixture.h"

namespace kelvo {
namespace {

using test::Station;
using test::TempDir;

class ExclusiveLoad : public ::testing::Test {
 protected:
  void SetUp() override { DbfFile::create(dir / "Codes.DBF", test::codeFields(), test::ymd(2026, 1, 1)); }
  bool open(Station& s, bool exclusive) {
    return OPEN(s.rt(), dir.prefix(), "Codes", "code", exclusive, "Codes", "Codes");
  }
  // Appends `n` records with random codes, without committing.
  void load(Station& s, int n) {
    for (int i = 0; i < n; ++i) {
      std::string code = std::to_string(rng() % 100000);
      ASSERT_TRUE(s.cur().append());
      s.cur().setField("CODE", Value::text(code));
      codes.push_back(code);
    }
  }
  // The keys another reader finds in the index file now, and whether its walk is clean.
  std::vector<std::string> onDisk() {
    auto reader = NtxFile::open(dir / "Codes.NTX", true);
    EXPECT_EQ(reader->verify(), std::vector<std::string>{});
    std::vector<std::string> keys;
    for (const NtxEntry& e : reader->entries()) keys.emplace_back(rtrimBlanks(e.key));
    return keys;
  }
  std::vector<std::string> sorted() const {
    std::vector<std::string> s = codes;
    std::sort(s.begin(), s.end());
    return s;
  }
  TempDir dir;
  Station a, b;
  std::mt19937 rng{11};
  std::vector<std::string> codes;
};

TEST_F(ExclusiveLoad, CommitAndCloseWriteEveryHeldKeyAndTheFileStaysSoundInBetween) {
  ASSERT_TRUE(open(a, true));
  load(a, 3000);
  EXPECT_EQ(onDisk(), std::vector<std::string>{}) << "nothing written before commit";
  a.cur().commit();
  EXPECT_EQ(onDisk(), sorted());

  load(a, 2000);
  std::vector<std::string> midway = onDisk();
  EXPECT_LE(midway.size(), codes.size());
  a.areas().closeAll();
  EXPECT_EQ(onDisk(), sorted());

  // Another workstation opens it shared and finds every record in key order.
  ASSERT_TRUE(open(b, false));
  std::vector<std::string> walked;
  for (b.cur().goTop(); !b.cur().eof(); b.cur().skip())
    walked.emplace_back(rtrimBlanks(b.cur().field("CODE").asText()));
  EXPECT_EQ(walked, sorted());
  EXPECT_EQ(b.cur().keyCount(), codes.size());
  for (std::size_t i = 0; i < codes.size(); i += 97) EXPECT_TRUE(b.cur().seek(padRight(codes[i], 10), false)) << codes[i];
}

// Changing keys of existing records in exclusive use (old key out, new key in) ends up in
// the file as well, and the area's own moves see the held changes at once.
TEST_F(ExclusiveLoad, ChangedKeysAreSeenAtOnceAndWrittenAtCommit) {
  ASSERT_TRUE(open(a, true));
  load(a, 1500);
  a.cur().commit();
  for (std::uint32_t n = 1; n <= 1500; n += 3) {
    a.cur().goTo(n);
    std::string code = "Z" + std::to_string(n);
    a.cur().setField("CODE", Value::text(code));
    codes[n - 1] = code;
  }
  a.cur().goTop();
  std::vector<std::string> walked;
  for (a.cur().goTop(); !a.cur().eof(); a.cur().skip())
    walked.emplace_back(rtrimBlanks(a.cur().field("CODE").asText()));
  EXPECT_EQ(walked, sorted());
  a.cur().commit();
  EXPECT_EQ(onDisk(), sorted());
}

}  // namespace
}  // namespace kelvo
