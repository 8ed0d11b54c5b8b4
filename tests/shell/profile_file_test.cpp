/*
 * Tests ProfileFile, which reads and writes keys grouped into bracketed sections of a text file.
 * Lookups ignore the case of section and key names, trim blanks and drop one matching pair of
 * quotes. Writes change only the line of the key concerned and keep the file's other lines, its
 * line ends and any UTF-8 mark. A file that is not single-byte text gives only defaults and is
 * never overwritten, and a file that cannot be written is left as it was.
 */
#include "shell/profile_file.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace kelvo {
namespace {

TEST(ProfileFile, ReadsLikeThePlatform) {
  test::TempDir dir;
  // Each line mixes CR LF ends, blanks around names and values, and name spellings whose case
  // differs from the lookups below.
  test::writeFile(dir / "k.ini",
                  "[main]\r\n"
                  "  NAME  =   Acme Weighing   \r\n"
                  "quoted=\"  kept inside  \"\r\n"
                  "single='x'\r\n"
                  "mixed=\"x'\r\n"
                  "empty=\r\n"
                  "[Comm]\r\n"
                  "Default=9\r\n");
  // The cases show the lookup rules. Case never matters, and outer blanks go. A value in a
  // matching pair of double or single quotes loses the quotes but keeps the blanks inside.
  // Mismatched quotes stay as typed. An empty value reads as "" rather than the default.
  ProfileFile f(dir / "k.ini");
  struct Case {
    const char *section, *key, *expected;
  } cases[] = {
      {"Main", "Name", "Acme Weighing"},  {"MAIN", "quoted", "  kept inside  "}, {"main", "SINGLE", "x"},
      {"Main", "mixed", "\"x'"},         {"Main", "empty", ""},                 {"comm", "default", "9"},
      {"Comm", "Name", "<default>"},     {"Nope", "Name", "<default>"},
  };
  for (const Case& c : cases) EXPECT_EQ(f.get(c.section, c.key, "<default>"), c.expected) << c.section << "/" << c.key;
  // find tells an absent key from an empty one: it gives no value where get would give the
  // default.
  EXPECT_FALSE(f.find("Comm", "Name").has_value());
}

TEST(ProfileFile, ValuesAreCutAt1022Characters) {
  test::TempDir dir;
  // A single 5000-character value checks that the read is cut off and not refused.
  test::writeFile(dir / "k.ini", "[Main]\nName=" + std::string(5000, 'x') + "\n");
  ProfileFile f(dir / "k.ini");
  EXPECT_EQ(f.get("Main", "Name", "").size(), 1022u);
}

TEST(ProfileFile, SetReplacesOneKeyAndKeepsEveryOtherLine) {
  test::TempDir dir;
  const std::string before =
      "; site notes stay\r\n"
      "[Main]\r\n"
      "Name = Acme\r\n"
      "\r\n"
      "[Comm]\r\n"
      "Default=9\r\n"
      "\r\n";
  test::writeFile(dir / "k.ini", before);
  ProfileFile f(dir / "k.ini");
  // The section and key are matched whatever their case, and the line is rewritten with the key
  // spelt as passed and no blanks around '='. The comment line, blank lines and "Name = Acme" with
  // its spacing come back byte for byte.
  ASSERT_TRUE(f.set("comm", "DEFAULT", "112"));
  EXPECT_EQ(test::readFile(dir / "k.ini"),
            "; site notes stay\r\n[Main]\r\nName = Acme\r\n\r\n[Comm]\r\nDEFAULT=112\r\n\r\n");
  ASSERT_TRUE(f.set("Main", "Tax ID", "123"));  // new key: after the section's last line
  ASSERT_TRUE(f.set("Page", "Top", "0.2"));     // new section: at the end
  // The new key goes before the blank line that ends [Main], so that separator stays where it was.
  EXPECT_EQ(test::readFile(dir / "k.ini"),
            "; site notes stay\r\n[Main]\r\nName = Acme\r\nTax ID=123\r\n\r\n[Comm]\r\nDEFAULT=112\r\n\r\n"
            "[Page]\r\nTop=0.2\r\n");
  // The same object reads its own write straight away.
  EXPECT_EQ(f.get("Page", "Top", ""), "0.2");
}

TEST(ProfileFile, NewFileAndUnixLineEnds) {
  test::TempDir dir;
  ProfileFile fresh(dir / "new.ini");
  // A missing file is created, with CR LF line ends.
  ASSERT_TRUE(fresh.set("Main", "Name", "X"));
  EXPECT_EQ(test::readFile(dir / "new.ini"), "[Main]\r\nName=X\r\n");

  test::writeFile(dir / "unix.ini", "[Main]\nName=X");  // no line end at the very end
  ProfileFile unix(dir / "unix.ini");
  // The file uses LF only and its last line has no end. The set gives that line its LF and ends
  // the new line with LF as well.
  ASSERT_TRUE(unix.set("Main", "Tax ID", "1"));
  EXPECT_EQ(test::readFile(dir / "unix.ini"), "[Main]\nName=X\nTax ID=1\n");
}

TEST(ProfileFile, AFileThatIsNotTextIsNeitherReadNorOverwritten) {
  test::TempDir dir;
  // UTF-16 with a byte-order mark, as another editor might save it.
  std::string utf16("\xFF\xFE[\0M\0a\0i\0n\0]\0\r\0\n\0", 18);
  test::writeFile(dir / "k.ini", utf16);
  ProfileFile f(dir / "k.ini");
  // The marked UTF-16 file is not read as text, so get falls back to the default.
  EXPECT_EQ(f.get("Main", "Name", "dflt"), "dflt");
  EXPECT_FALSE(f.set("Main", "Name", "x"));
  // The refused set leaves every byte of the file as it was.
  EXPECT_EQ(test::readFile(dir / "k.ini"), utf16);
}

TEST(ProfileFile, AUtf8MarkDoesNotHideTheFirstSection) {
  test::TempDir dir;
  test::writeFile(dir / "k.ini", "\xEF\xBB\xBF[Main]\r\nName=A\r\n");
  ProfileFile f(dir / "k.ini");
  EXPECT_EQ(f.get("Main", "Name", ""), "A");
  // The UTF-8 mark is skipped for reading and written back in front of the first section.
  ASSERT_TRUE(f.set("Main", "Name", "B"));
  EXPECT_EQ(test::readFile(dir / "k.ini"), "\xEF\xBB\xBF[Main]\r\nName=B\r\n");
}

TEST(ProfileFile, AnUnwritableFileStaysAsItWas) {
  test::TempDir dir;
  ProfileFile f(dir / "missing-dir" / "k.ini");
  // The set fails because the folder does not exist, and no value is kept in memory either: the
  // next get still gives the default.
  EXPECT_FALSE(f.set("Main", "Name", "x"));
  EXPECT_EQ(f.get("Main", "Name", "d"), "d");
}

}  // namespace
}  // namespace kelvo
