// Cross-check with an independent reader nobody here wrote: the Perl XBase module walks our
// NTX files (through a DBF written beside them, as it reads indexes) and must see the keys
// in the order we do, Thai code-page-874 keys, equal keys and a changed tree included.
#include <cstdio>
#include <cstring>
#include <sstream>

#include "core/text.h"
#include "storage/ntx/ntx_file.h"
#include "tests/storage/ntx/ntx_test_util.h"
#include "tests/support/temp_dir.h"

namespace kelvo::test {
namespace {

void putLe(std::string& b, std::size_t at, std::uint32_t v, int width) {
  for (int i = 0; i < width; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A minimal dBASE III table: CODE C(width) holding the key, NUM C(8) the record number.
void writeDbf(const std::filesystem::path& file, const std::vector<std::string>& codes, int width) {
  const int fields = 2;
  std::string b(32 + 32 * fields + 1, '\0');
  b[0] = 0x03;
  b[1] = 126;  // 2026
  b[2] = 1;
  b[3] = 1;
  putLe(b, 4, static_cast<std::uint32_t>(codes.size()), 4);
  putLe(b, 8, static_cast<std::uint32_t>(b.size()), 2);
  putLe(b, 10, static_cast<std::uint32_t>(1 + width + 8), 2);
  auto field = [&](int i, const char* name, int len) {
    std::size_t at = 32 + 32 * static_cast<std::size_t>(i);
    std::memcpy(&b[at], name, std::strlen(name));
    b[at + 11] = 'C';
    b[at + 16] = static_cast<char>(len);
  };
  field(0, "CODE", width);
  field(1, "NUM", 8);
  b[32 + 32 * fields] = 0x0D;
  for (std::size_t r = 0; r < codes.size(); ++r) b += " " + codes[r] + numberKey(r + 1, 8);
  b += '\x1A';
  writeFile(file, b);
}

std::string hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The (hex key, record number) lines the Perl reader fetches through the index.
std::vector<std::string> perlWalk(const std::filesystem::path& dbf, const std::filesystem::path& ntx) {
  std::string cmd =
      "perl -MXBase -e '"
      "my $t = new XBase(name => $ARGV[0]) or die XBase->errstr;"
      "my $c = $t->prepare_select_with_index($ARGV[1], \"CODE\", \"NUM\") or die $t->errstr;"
      "while (my @r = $c->fetch) { print unpack(\"H*\", $r[0]), \" \", $r[1] + 0, \"\\n\" }' " +
      dbf.string() + " " + ntx.string() + " 2>&1";
  std::vector<std::string> lines;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return lines;
  char buf[1024];
  std::string acc;
  while (fgets(buf, sizeof buf, p)) acc += buf;
  pclose(p);
  std::istringstream in(acc);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> ourWalk(NtxFile& ntx) {
  std::vector<std::string> lines;
  // The reader hands back field values without their trailing blanks.
  for (const auto& e : ntx.entries())
    lines.push_back(hex(std::string(rtrimBlanks(e.key))) + " " + std::to_string(e.recno));
  return lines;
}

TEST(NtxXBase, PerlXBaseWalksOurIndexInOurOrder) {
  if (std::system("perl -MXBase -e 1 >/dev/null 2>&1") != 0) GTEST_SKIP() << "Perl XBase module not installed";
  TempDir dir;
  const int width = 10;
  std::mt19937 rng(5);
  // Thai consonants and vowels (0xA1-0xE7) mixed with ASCII, with many equal keys.
  std::vector<std::string> codes;
  std::uniform_int_distribution<int> pick(0, 5);
  const unsigned char alphabet[] = {'A', 'B', 0xA1, 0xA2, 0xC1, 0xE0};
  for (int r = 0; r < 3000; ++r) {
    std::string k;
    for (int i = 0; i < 3; ++i) k += static_cast<char>(alphabet[pick(rng)]);
    codes.push_back(padRight(k, width));
  }
  writeDbf(dir / "codes.dbf", codes, width);
  std::vector<NtxEntry> entries;
  for (std::size_t r = 0; r < codes.size(); ++r) entries.push_back({codes[r], static_cast<std::uint32_t>(r + 1)});
  NtxFile::build(dir / "codes.ntx", "code", width, 0, false, entries);

  auto ntx = NtxFile::open(dir / "codes.ntx");
  std::vector<std::string> ours = ourWalk(*ntx);
  ASSERT_EQ(ours.size(), 3000u);
  EXPECT_EQ(perlWalk(dir / "codes.dbf", dir / "codes.ntx"), ours);

  // After removals and inserts (splits, merges, pages from the free list) the reader must
  // still agree. Removed records are blanked out of the index only, so the table keeps its
  // rows; new keys are given to existing rows by rewriting the table.
  for (std::uint32_t r = 1; r <= 3000; r += 3) ASSERT_TRUE(ntx->remove(codes[r - 1], r));
  for (std::uint32_t r = 1; r <= 3000; r += 3) {
    codes[r - 1] = padRight("\xA4" + std::to_string(r % 97), width);
    ntx->insert(codes[r - 1], r);
  }
  ntx->commit();
  writeDbf(dir / "codes.dbf", codes, width);
  ASSERT_EQ(ntx->verify(), std::vector<std::string>{});
  ours = ourWalk(*ntx);
  ASSERT_EQ(ours.size(), 3000u);
  EXPECT_EQ(perlWalk(dir / "codes.dbf", dir / "codes.ntx"), ours);
}

}  // namespace
}  // namespace kelvo::test
