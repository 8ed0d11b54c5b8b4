/*
 * Covers reading and repairing the settings file. A first start writes every key of configKeys()
 * with its default. Later starts add only missing keys and rewrite only keys whose value reads as
 * the default, and they write only when something changed. Repairs to bad values reach the public
 * variables but not the file. Number settings read garbage as zero. The command-line argument
 * chooses the file name, and relative paths in it resolve against that file's own folder. The site
 * sections [Drives], [Ports] and [Programs] are read but never filled. The fixture bases relative
 * paths in a temp folder, so ".\\KELVO.INI" lands there.
 */
#include "shell/configuration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/runtime.h"
#include "shell/profile_file.h"
#include "tests/support/scripted_services.h"
#include "tests/support/temp_dir.h"

namespace kelvo {
namespace {

class Configuration : public ::testing::Test {
 protected:
  // Without this base, ".\\" names would resolve against the process's working directory.
  Configuration() { ws.rt.paths().setBase(dir.path()); }
  // Reads a file from the temp folder. A file that does not exist is expected to read as empty;
  // CommandLineNameIsTheFileUsedAndWritten relies on this.
  std::string ini(const char* name = "KELVO.INI") { return test::readFile(dir / name); }
  test::TempDir dir;
  test::TestWorkstation ws;
};

TEST_F(Configuration, FirstStartCreatesTheCompleteFileWithDefaults) {
  loadConfiguration(ws.rt, std::nullopt);
  EXPECT_EQ(ws.rt.vars().text("VARFILE"), ".\\KELVO.INI");
  ProfileFile written(dir / "KELVO.INI");
  // Every key of the table must appear in the written file with exactly its default text.
  for (const ConfigKey& k : configKeys()) {
    auto v = written.find(k.section, k.key);
    ASSERT_TRUE(v.has_value()) << k.section << "/" << k.key;
    EXPECT_EQ(*v, k.def) << k.key;
  }
  // Sections in table order, each key once.
  std::string text = ini();
  std::size_t last = 0;
  // Each section heading must appear after the previous one, which proves the table's section
  // order is kept.
  for (const char* s : {"[Main]", "[Path]", "[Comm]", "[Assign]", "[Misc]", "[Font]", "[Page]", "[Condition]", "[Format]"}) {
    std::size_t at = text.find(s);
    ASSERT_NE(at, std::string::npos) << s;
    EXPECT_GE(at, last) << s;
    last = at;
  }
  EXPECT_EQ(configKeys().size(), 123u);
  Variables& v = ws.rt.vars();
  EXPECT_EQ(v.text("CDRV1"), ".\\");
  EXPECT_EQ(v.text("CDRV3"), "A:\\");
  EXPECT_EQ(v.text("CCPORT1"), "09600,E,7,1,002,005,005");
  EXPECT_EQ(v.text("EXTICKET"), "Alltrim('TICKET3.TXT')");
  EXPECT_EQ(v.number("NINTERV"), 300);
  EXPECT_EQ(v.number("CAMTDEC"), 2);
  EXPECT_EQ(v.number("CIOADDI"), 0);
  // CIOADD is an array built from the I/O settings, six entries long. It is not a single setting.
  EXPECT_EQ(v.get("CIOADD").asArray().size(), 6u);
  EXPECT_EQ(v.get("CIOADD").asArray()[5].num(), 1);
  EXPECT_DOUBLE_EQ(v.number("CPRNFAC"), 2.0);
  // The tax rate is not converted to a number on load; it stays text.
  EXPECT_EQ(v.get("CTAXRATE").typeLetter(), 'C');  // stays text
  EXPECT_EQ(v.number("CNOFSCALE"), 0);
  EXPECT_EQ(v.number("CIODIR"), 0);
}

TEST_F(Configuration, OnlyDefaultSetAddsAllOtherKeysAndRepairsInMemoryOnly) {
  // A file holding only one key still counts as existing. Loading appends the missing keys around
  // it.
  test::writeFile(dir / "KELVO.INI", "[Comm]\r\nDefault=9\r\n");
  loadConfiguration(ws.rt, std::nullopt);
  // The bad scale assignment "9" becomes "012" in memory, while the file below still says "9".
  EXPECT_EQ(ws.rt.vars().text("CCPORT"), "012");
  ProfileFile f(dir / "KELVO.INI");
  EXPECT_EQ(f.get("Comm", "Default", ""), "9");
  EXPECT_EQ(f.get("Comm", "Port#4", ""), "09600,E,7,1,002,005,005");
  EXPECT_EQ(f.get("Format", "GTotal", ""), "999,999,999.99");
}

TEST_F(Configuration, KeyWithItsDefaultIsRewrittenOthersAreLeftAlone) {
  // The default spelled with other spacing and quotes reads as the default and is rewritten
  // in the canonical form; a different value is not touched.
  test::writeFile(dir / "KELVO.INI", "[Misc]\r\nSound = \"Y\"\r\nPageL =  72 \r\n");
  // "Sound = \"Y\"" reads as the default Y and is rewritten as "Sound=Y". "72" is not the default,
  // so its line keeps its spacing byte for byte.
  loadConfiguration(ws.rt, std::nullopt);
  std::string text = ini();
  EXPECT_NE(text.find("Sound=Y\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("PageL =  72 \r\n"), std::string::npos) << text;
  EXPECT_EQ(ws.rt.vars().text("CPAGEL"), "72");
}

TEST(ScaleAssignment, Repairs) {
  struct Case {
    const char *in, *out;
  } cases[] = {{"+34", "+34"}, {"545", "042"}, {"1x", "112"}, {"1", "112"}, {"", "012"},
               {"9", "012"},   {"112", "112"}, {"0", "012"},  {"+", "+12"}, {"x5x", "012"}};
  for (const Case& c : cases) EXPECT_EQ(repairScaleAssignment(c.in), c.out) << "'" << c.in << "'";
}

// A ratio of zero or non-numeric text reads as 1, a negative ratio counts by its size, and other
// values are kept. The font heights are checked after the last case's load.
TEST_F(Configuration, RatioAndFontHeightFloors) {
  struct Case {
    const char* ratio;
    double expected;
  } cases[] = {{"0", 1}, {"abc", 1}, {"-2", 2}, {"3", 3}, {"1.5", 1.5}};
  for (const Case& c : cases) {
    test::writeFile(dir / "KELVO.INI", std::string("[Font]\r\nRatio=") + c.ratio + "\r\nHeight4=5\r\nHeight0=3\r\nHeight1=-12\r\n");
    loadConfiguration(ws.rt, std::nullopt);
    EXPECT_DOUBLE_EQ(ws.rt.vars().number("NFONTRATIO"), c.expected) << c.ratio;
  }
  // The positive Height4 of 5 is replaced by -8 in memory. The negative Height1 of -12 is already
  // acceptable and stays.
  EXPECT_EQ(ws.rt.vars().text("CHEIGHT4"), "-8");
  EXPECT_EQ(ws.rt.vars().text("CHEIGHT0"), "3");  // the dialog font is not floored
  EXPECT_EQ(ws.rt.vars().text("CHEIGHT1"), "-12");
  EXPECT_NE(ini().find("Height4=5"), std::string::npos);  // the file keeps what it had
}

// The point size is the height's size without its sign. Anything under 6 (zero, 3, 5.5, or text
// reading as zero) gives 10. So -7.5 gives 7.5, but 5.5 gives 10.
TEST_F(Configuration, DialogFontPointSize) {
  struct Case {
    const char* height;  // as KELVO.INI writes Height0
    double points;
  } cases[] = {{"12", 12}, {"-14", 14}, {"6", 6}, {"5.5", 10}, {"3", 10}, {"0", 10}, {"abc", 10}, {"-7.5", 7.5}};
  for (const Case& c : cases) {
    test::writeFile(dir / "KELVO.INI", std::string("[Font]\r\nHeight0=") + c.height + "\r\n");
    loadConfiguration(ws.rt, std::nullopt);
    EXPECT_DOUBLE_EQ(dialogFontPointSize(ws.rt.vars()), c.points) << c.height;
  }
  // A number set by a settings dialog counts by its value.
  ws.rt.vars().setPublic("CHEIGHT0", Value::number(-9));
  EXPECT_DOUBLE_EQ(dialogFontPointSize(ws.rt.vars()), 9);
  ws.rt.vars().setPublic("CHEIGHT0", Value::number(4));
  EXPECT_DOUBLE_EQ(dialogFontPointSize(ws.rt.vars()), 10);
}

// "2x" reads its leading digits as 2. "fast", "abc" and an empty value read as 0. Index 2 of
// CIOADD holds the third output, Out#3.
TEST_F(Configuration, GarbageWhereANumberIsExpectedReadsAsZero) {
  test::writeFile(dir / "KELVO.INI", "[Comm]\r\nTimer=fast\r\nI/O=2x\r\nOut#3=abc\r\n[Condition]\r\nAmtDec=\r\n");
  loadConfiguration(ws.rt, std::nullopt);
  EXPECT_EQ(ws.rt.vars().number("NINTERV"), 0);
  EXPECT_EQ(ws.rt.vars().number("CIOADDR"), 2);
  EXPECT_EQ(ws.rt.vars().get("CIOADD").asArray()[2].num(), 0);
  EXPECT_EQ(ws.rt.vars().number("CAMTDEC"), 0);
}

TEST(ConfigFileName, CommandLineRules) {
  struct Case {
    std::optional<std::string_view> arg;
    const char* expected;
  } cases[] = {{std::nullopt, ".\\KELVO.INI"}, {"site2", "site2.ini"}, {"site2.cfg", "site2.cfg"},
               {"..\\x", "..\\x"},            {"dir\\site3", "dir\\site3.ini"}, {"", ".\\KELVO.INI"}};
  for (const Case& c : cases) EXPECT_EQ(configFileName(c.arg), c.expected);
}

TEST_F(Configuration, CommandLineNameIsTheFileUsedAndWritten) {
  loadConfiguration(ws.rt, "site2");
  EXPECT_EQ(ws.rt.vars().text("VARFILE"), ".\\site2.ini");
  EXPECT_FALSE(ini("site2.ini").empty());
  EXPECT_TRUE(ini("KELVO.INI").empty());
  // Numbers are written with their own decimal count (10 with 2 decimals gives "10.00"), and
  // logicals are written as ".F."/".T." text.
  ASSERT_TRUE(writeSetting(ws.rt, "Misc", "Tax Rate", Value::number(10, 10, 2)));
  ASSERT_TRUE(writeSetting(ws.rt, "Misc", "Sound", Value::logical(false)));
  ProfileFile f(dir / "site2.ini");
  EXPECT_EQ(f.get("Misc", "Tax Rate", ""), "10.00");
  EXPECT_EQ(f.get("Misc", "Sound", ""), ".F.");
}

TEST_F(Configuration, UnwritableFileUsesDefaultsSilently) {
  // The folder does not exist, so the file can be neither read nor written. Defaults still load,
  // no message appears, and the folder is not created.
  loadConfiguration(ws.rt, "nodir\\site.ini");
  EXPECT_EQ(ws.rt.vars().text("CDRV4"), ".\\work\\");
  EXPECT_TRUE(ws.messages.shown.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "nodir"));
}

TEST_F(Configuration, DrivesSectionMapsDriveLetters) {
  std::filesystem::create_directories(dir / "usb");
  test::writeFile(dir / "usb" / "BACKUP.DBF", "x");
  test::writeFile(dir / "KELVO.INI", "[Drives]\r\nA=" + (dir / "usb").string() + "\r\n");
  loadConfiguration(ws.rt, std::nullopt);
  // CDRV3 defaults to "A:\\", and the [Drives] entry maps it onto the usb folder. The lower-case
  // lookup finds the upper-case file.
  EXPECT_TRUE(ws.rt.paths().exists(ws.rt.vars().text("CDRV3") + "backup.dbf"));
  EXPECT_EQ(siteSetting(ws.rt, "Drives", "A"), (dir / "usb").string());
  EXPECT_FALSE(siteSetting(ws.rt, "Drives", "B").has_value());
  // The site sections are only read, never filled with defaults.
  EXPECT_EQ(ini().find("[Ports]"), std::string::npos);
}

TEST_F(Configuration, RelativePortDevicesLieInTheFilesOwnFolder) {
  std::filesystem::create_directories(dir / "site");
  test::writeFile(dir / "site" / "KELVO.INI", "[Ports]\r\nCOM1=scale-com1\r\nCOM2=/dev/ttyS1\r\nCOM3=\r\n");
  // The bare name "site" is a folder holding KELVO.INI.
  loadConfiguration(ws.rt, "site");  // the working directory is not the site's folder
  // A relative device name is joined to the settings file's folder. An absolute one is kept, an
  // empty one stays empty, and an absent key gives no value.
  EXPECT_EQ(siteSetting(ws.rt, "Ports", "COM1"), (dir / "site" / "scale-com1").string());
  EXPECT_EQ(siteSetting(ws.rt, "Ports", "COM2"), "/dev/ttyS1");
  EXPECT_EQ(siteSetting(ws.rt, "Ports", "COM3"), "");
  EXPECT_FALSE(siteSetting(ws.rt, "Ports", "COM4").has_value());
}

TEST_F(Configuration, StartUpWritesTheFileOnlyWhenSomethingChanged) {
  loadConfiguration(ws.rt, std::nullopt);  // the first start writes the complete file
  std::string first = ini();
  struct stat before{};
  ASSERT_EQ(::stat((dir / "KELVO.INI").c_str(), &before), 0);
  loadConfiguration(ws.rt, std::nullopt);  // a complete file is not written again
  struct stat after{};
  ASSERT_EQ(::stat((dir / "KELVO.INI").c_str(), &after), 0);
  // The same inode shows the complete file was not replaced on the second start.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(ini(), first);
  // A key taken out comes back, in one write that keeps everything else.
  std::string without = first;
  // 11 is the length of "Machine=X\r\n".
  without.erase(without.find("Machine=X\r\n"), 11);  // the last key of its section
  test::writeFile(dir / "KELVO.INI", without);
  loadConfiguration(ws.rt, std::nullopt);
  EXPECT_EQ(ini(), first);
  // Only KELVO.INI may remain, so the rewrite leaves no temporary or backup file in the folder.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename(), "KELVO.INI") << "left behind: " << e.path();
}

TEST_F(Configuration, RelativeDirectoriesAreTakenFromTheFilesOwnFolder) {
  std::filesystem::create_directories(dir / "site" / "work");
  test::writeFile(dir / "site" / "kelvo.ini", "[Path]\r\nTable=.\\\r\nWork=.\\work\\\r\n");
  struct Case {
    const char* argument;
  } cases[] = {{"site"}, {"site/kelvo.ini"}, {"site\\KELVO.INI"}};
  for (const Case& c : cases) {
    // A fresh resolver drops any drive mapping and base left by the previous case before the base
    // is set again.
    PathResolver fresh;
    ws.rt.paths() = fresh;
    ws.rt.paths().setBase(dir.path());
    loadConfiguration(ws.rt, c.argument);
    EXPECT_EQ(ws.rt.paths().resolve(ws.rt.vars().text("CDRV4")), dir / "site" / "work") << c.argument;
    EXPECT_EQ(ws.rt.paths().resolve(ws.rt.vars().text("CDRV1"), "WData.DBF"), dir / "site" / "WData.DBF");
    ASSERT_TRUE(writeSetting(ws.rt, "Misc", "PageL", Value::text("66")));
    EXPECT_NE(test::readFile(dir / "site" / "kelvo.ini").find("PageL=66"), std::string::npos) << c.argument;
  }
  // No case may fall back to creating the default file in the base folder or a "site.ini" there.
  EXPECT_FALSE(std::filesystem::exists(dir / "KELVO.INI"));
  EXPECT_FALSE(std::filesystem::exists(dir / "site.ini"));
}

}  // namespace
}  // namespace kelvo
