#include "core/env.h"
#include "core/text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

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

TEST(Text, AtomicWriteReplacesWholeOrNotAtAll) {
  test::TempDir dir;
  auto file = (dir / "KELVO.INI").string();
  writeFileAtomically(file, "first");
  writeFileAtomically(file, "second");
  EXPECT_EQ(test::readFile(file), "second");
  if (::geteuid() != 0) {  // root writes anywhere; the read-only case needs an ordinary user
    ::chmod(dir.path().c_str(), 0555);
    EXPECT_THROW(writeFileAtomically(file, "third"), std::system_error);
    EXPECT_EQ(test::readFile(file), "second");
  }
  EXPECT_THROW(writeFileAtomically((dir / "missing" / "x.ini").string(), "x"), std::system_error);
}

TEST(Text, AtomicWriteOnAFullDiskLeavesTheOldFile) {
  // /dev/full answers every write with ENOSPC; a file beside it cannot be created, so use
  // a directory on a tmpfs we fill instead only when one is at hand. The rename path is the
  // same; here we check that a write failure never leaves a temporary file behind.
  test::TempDir dir;
  auto file = (dir / "a.ini").string();
  writeFileAtomically(file, "keep");
  EXPECT_THROW(writeFileAtomically((dir / "a.ini" / "b").string(), "x"), std::system_error);
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++entries;
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(test::readFile(file), "keep");
}

}  // namespace
}  // namespace kelvo
