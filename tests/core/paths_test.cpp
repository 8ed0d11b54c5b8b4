/*
 * PathResolver turns DOS-style paths into host paths: backslashes, optional drive letters and any
 * letter case. setBase anchors relative paths, and mapDrive gives a drive letter a host directory.
 * Each component that exists is matched to its name on disk whatever its case, and components that
 * do not exist keep the case they were written in.
 */
#include "core/paths.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

TEST(Paths, ExistingFilesAreFoundWhateverTheirCase) {
  test::TempDir dir;
  fs::create_directories(dir / "Data" / "sounds");
  test::writeFile(dir / "Data" / "WData.dbf", "x");
  PathResolver r;
  r.setBase(dir.path());
  struct Case {
    const char* dos;
    fs::path expected;
  } cases[] = {
      {".\\data\\WDATA.DBF", dir / "Data" / "WData.dbf"},
      {"DATA\\wdata.DBF", dir / "Data" / "WData.dbf"},
      {"data\\SOUNDS\\", dir / "Data" / "sounds"},
      // A new file keeps the case written; the existing directory keeps its own.
      {"DATA\\NewFile.NTX", dir / "Data" / "NewFile.NTX"},
      {"nodir\\X.DBF", dir / "nodir" / "X.DBF"},
  };
  // Normalising both sides makes a trailing separator or a leading ".\" compare equal, as with
  // "data\SOUNDS\".
  for (const Case& c : cases) EXPECT_EQ(r.resolve(c.dos).lexically_normal(), c.expected.lexically_normal()) << c.dos;
}

TEST(Paths, DriveLettersGoThroughTheDriveMap) {
  test::TempDir dir;
  test::writeFile(dir / "BACKUP.DBF", "x");
  PathResolver r;
  r.mapDrive('a', dir.path());
  EXPECT_EQ(r.resolve("A:\\backup.dbf"), dir / "BACKUP.DBF");
  EXPECT_TRUE(r.exists("a:\\Backup.DBF"));
  // An unmapped drive is a missing file, never a path somewhere else.
  EXPECT_TRUE(r.resolve("C:\\KELVO\\WDATA.DBF").empty());
  EXPECT_FALSE(r.exists("C:\\KELVO\\WDATA.DBF"));
}

TEST(Paths, AbsolutePathsStayAbsolute) {
  test::TempDir dir;
  test::writeFile(dir / "Kelvo.ini", "x");
  PathResolver r;
  r.setBase("/nonexistent-base");
  // The absolute path ignores the base, which does not exist, and still takes the on-disk case of
  // Kelvo.ini.
  EXPECT_EQ(r.resolve(dir.prefix() + "KELVO.INI"), dir / "Kelvo.ini");
}

}  // namespace
}  // namespace kelvo
