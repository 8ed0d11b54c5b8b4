/*
 * Finds a site's KELVO.INI and reads its directory settings, turns a failed file access into a
 * reason a user can act on, and sets up the windowless AdminStation. siteConfigFile is the single
 * entry point to the configuration: siteExists, siteDirectory, announceSite and AdminStation all
 * locate the file through it. Before any configured directory is shown or used, the drive letters
 * of the [Drives] section are mapped onto a PathResolver whose base is the directory that holds
 * the file.
 */
#include "tools/admin/site_dirs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/cp874.h"
#include "core/text.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

namespace fs = std::filesystem;

fs::path siteConfigFile(const fs::path& dir) {
  std::error_code ec;
  // The exact name is tried first, so the directory scan only runs when the name differs in letter
  // case.
  if (fs::exists(dir / "KELVO.INI", ec)) return dir / "KELVO.INI";
  // An error while opening or stepping the iterator ends the scan and falls through to the default
  // name.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (iequals(it->path().filename().string(), "KELVO.INI")) return it->path();
  // With no match, the default name is returned, so a caller that creates the file writes it with
  // exactly this case.
  return dir / "KELVO.INI";
}

bool siteExists(const fs::path& dir) {
  std::error_code ec;
  // A directory called KELVO.INI does not count; any error reads as no site.
  return fs::is_regular_file(siteConfigFile(dir), ec);
}

int noSite(const char* command, const fs::path& dir) {
  std::fprintf(stderr, tr("kelvo-admin %s: no site in %s (no KELVO.INI there; kelvo-admin init %s makes one)\n"), command,
               dir.c_str(), dir.c_str());
  return 1;
}

std::optional<std::string> accessProblem(const fs::path& file, Access need) {
  // ReadWrite and Replace both ask for read and write permission on the file itself.
  int mode = need == Access::Read ? R_OK : R_OK | W_OK;
  // AT_EACCESS checks with the effective user and group IDs, the ones an open would use.
  if (::faccessat(AT_FDCWD, file.c_str(), mode, AT_EACCESS) != 0) {
    int e = errno;
    // Only EACCES gets the account wording; other errors, such as ENOENT or EROFS, return the bare
    // strerror text.
    if (e != EACCES) return std::string(std::strerror(e));
    return textf(need == Access::Read ? tr("%s: this account may not read it (see docs/sharing.md)")
                                      : tr("%s: this account may not read and write it (see docs/sharing.md)"),
                 std::strerror(e));
  }
  if (need == Access::Replace) {
    // Replacing a file (an index rebuilt, a table packed) also needs its folder writable.
    fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    // Creating and renaming entries needs both write and search permission on the folder.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
      int e = errno;
      if (e != EACCES) return std::string(std::strerror(e));
      return textf(tr("%s: this account may not create files in %s (see docs/sharing.md)"), std::strerror(e),
                   folder.c_str());
    }
  }
  return std::nullopt;
}

std::string whyNotOpened(const fs::path& file, Access need) {
  // When every permission check passes, the only cause left is a lock held by another workstation.
  return accessProblem(file, need).value_or(inUseByAnother());
}

std::string inUseByAnother() { return tr("in use by another workstation");
}

std::string siteDirectory(const fs::path& dir, const TableDef& def) {
  ProfileFile ini(siteConfigFile(dir));
  // Only "CDRV2" reads [Path] Exe; every other variable reads [Path] Table, and a missing key
  // gives kSitePrefix.
  return def.dirVariable == "CDRV2" ? ini.get("Path", "Exe", kSitePrefix) : ini.get("Path", "Table", kSitePrefix);
}

namespace {
void mapDrives(PathResolver& paths, const ProfileFile::Contents& ini) {
  // A letter whose entry is missing or empty stays unmapped.
  for (char d = 'A'; d <= 'Z'; ++d)
    if (const std::string* to = ini.find("Drives", std::string(1, d)); to && !to->empty()) paths.mapDrive(d, *to);
}

std::string shown(const PathResolver& paths, const std::string& dosDir) {
  fs::path p = paths.resolve(dosDir);
  // An empty result means the path uses a drive letter with no mapping.
  if (p.empty()) return textf(tr("(%s: drive not mapped)"), toUtf8Lossy(dosDir).c_str());
  std::string s = p.lexically_normal().string();
  // "/srv/a/" becomes "/srv/a"; a lone "/" is kept.
  if (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}
}  // namespace

void announceSite(const char* command, const fs::path& dir) {
  // Made absolute before the base is set, so later changes of working directory cannot move it.
  fs::path ini = fs::absolute(siteConfigFile(dir)).lexically_normal();
  PathResolver paths;
  paths.setBase(ini.parent_path());
  ProfileFile file(ini);
  mapDrives(paths, file.readAll());
  std::string table = file.get("Path", "Table", kSitePrefix);
  std::string data = file.get("Path", "Exe", kSitePrefix);
  std::fprintf(stderr, tr("kelvo-admin %s: site %s: tables %s, data %s\n"), command, ini.c_str(),
               shown(paths, table).c_str(), shown(paths, data).c_str());
}

AdminStation::AdminStation(const fs::path& siteDir) : rt(Platform{nullptr, &messages}) {
  rt.paths().setBase(fs::absolute(siteDir).lexically_normal());
  mapDrives(rt.paths(), ProfileFile(siteConfigFile(siteDir)).readAll());
  installExpressions(rt);
  registerStorageFunctions(rt);
}

}  // namespace kelvo::admin
