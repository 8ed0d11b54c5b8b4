#include "tools/admin/site_create.h"

#include <grp.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "core/cp874.h"
#include "core/error.h"
#include "core/text.h"
#include "shell/configuration.h"
#include "shell/trustee.h"
#include "shell/users.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"
#include "tools/admin/demo_pictures.h"
#include "tools/admin/site_dirs.h"
#include "tools/admin/standard_set.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

namespace fs = std::filesystem;

CreatedFiles::~CreatedFiles() {
  for (auto it = paths_.rbegin(); it != paths_.rend(); ++it) {
    std::error_code ec;
    fs::remove_all(*it, ec);
  }
}

std::optional<std::string> userCode(const char* command, const std::string& typed) {
  std::string code;
  try {
    code = upperAscii(std::string(trimBlanks(toCp874(typed))));
  } catch (const TextConversionError&) {
    std::fprintf(stderr, tr("kelvo-admin %s: the user code %s has a character the user table cannot hold\n"), command,
                 typed.c_str());
    return std::nullopt;
  }
  if (code.empty() || code.size() > kUserCodeWidth) {
    std::fprintf(stderr, tr("kelvo-admin %s: a user code has 1 to %zu characters (%s has %zu)\n"), command,
                 kUserCodeWidth, typed.c_str(), code.size());
    return std::nullopt;
  }
  return code;
}

std::string randomPassword() {
  const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  if (sodium_init() < 0) throw std::runtime_error(tr("the password library cannot start"));
  std::string pw;
  for (int i = 0; i < 6; ++i) pw += alphabet[randombytes_uniform(sizeof alphabet - 1)];
  return pw;
}

namespace {

int failed(const fs::path& p, const std::string& reason) {
  std::fprintf(stderr, tr("kelvo-admin init: cannot create %s: %s; nothing was kept\n"), p.c_str(), reason.c_str());
  return 1;
}

// Makes one directory (never its parents) and notes it; an existing directory is used.
int makeDirectory(const fs::path& p, CreatedFiles& created) {
  std::error_code ec;
  if (fs::is_directory(p, ec)) return 0;
  if (!p.parent_path().empty() && !fs::is_directory(p.parent_path(), ec)) {
    std::fprintf(stderr, tr("kelvo-admin init: %s does not exist; make it first (init makes the site folder only)\n"),
                 p.parent_path().c_str());
    return 1;
  }
  if (::mkdir(p.c_str(), 0777) != 0) return failed(p, std::strerror(errno));
  created.add(p);
  return 0;
}

// The group that shares the site owns its directory, which passes the group on to every
// file and folder made in it (setgid); the process's umask lets the group write them.
int shareWithGroup(const fs::path& dir, const std::string& name) {
  errno = 0;
  struct group* g = ::getgrnam(name.c_str());
  if (!g) {
    std::fprintf(stderr, tr("kelvo-admin init: there is no group %s on this machine (groupadd %s makes it)\n"),
                 name.c_str(), name.c_str());
    return 1;
  }
  if (::chown(dir.c_str(), static_cast<uid_t>(-1), g->gr_gid) != 0) {
    std::fprintf(stderr, tr("kelvo-admin init: cannot give %s to the group %s: %s (only root or a member may)\n"),
                 dir.c_str(), name.c_str(), std::strerror(errno));
    return 1;
  }
  if (::chmod(dir.c_str(), 02775) != 0) {
    std::fprintf(stderr, tr("kelvo-admin init: cannot set the permissions of %s: %s\n"), dir.c_str(), std::strerror(errno));
    return 1;
  }
  ::umask(002);
  return 0;
}

}  // namespace

int createSite(const fs::path& dirArg, const SiteOptions& options, CreatedFiles& created) {
  fs::path dir = fs::absolute(dirArg).lexically_normal();
  if (dir.has_filename() == false && dir.has_parent_path()) dir = dir.parent_path();  // "site/" names "site"
  std::error_code ec;
  if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
    std::fprintf(stderr, tr("kelvo-admin init: %s is a file, not a folder\n"), dir.c_str());
    return 1;
  }
  if (fs::is_directory(dir, ec)) {
    // An existing configuration or any table of the system means a site lives here already.
    std::vector<std::string> found;
    if (siteExists(dir)) found.push_back(siteConfigFile(dir).filename().string());
    PathResolver paths;
    paths.setBase(dir);
    for (const TableDef& d : persistentTables()) {
      if (paths.exists(d.file + ".DBF")) found.push_back(d.file + ".DBF");
      for (const IndexDef& ix : d.indexes)
        if (paths.exists(ix.file + ".NTX")) found.push_back(ix.file + ".NTX");
    }
    if (!found.empty()) {
      std::fprintf(stderr, tr("kelvo-admin init: %s already holds a site (%s); nothing was changed\n"), dir.c_str(),
                   found.front().c_str());
      return 1;
    }
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
      return failed(dir / "KELVO.INI", textf(tr("%s (the folder is not writable for this account)"), std::strerror(errno)));
  }
  if (int rc = makeDirectory(dir, created)) return rc;
  if (options.group)
    if (int rc = shareWithGroup(dir, *options.group)) return rc;
  for (const char* sub : {"work", "backup", "bitmaps", "sounds"})
    if (int rc = makeDirectory(dir / sub, created)) return rc;

  AdminStation station(dir);
  Runtime& rt = station.rt;
  for (const TableDef& d : persistentTables()) {
    std::vector<fs::path> files{rt.paths().resolve(kSitePrefix, d.file + ".DBF")};
    for (const IndexDef& ix : d.indexes) files.push_back(rt.paths().resolve(kSitePrefix, ix.file + ".NTX"));
    for (const fs::path& f : files) created.add(f);
    try {
      createTable(rt, d, kSitePrefix);
    } catch (const RuntimeError& e) {
      return failed(files.front(), toUtf8Lossy(e.description().description));
    } catch (const std::exception& e) {
      return failed(files.front(), e.what());
    }
    std::printf(tr("created %s.DBF"), d.file.c_str());
    for (const IndexDef& ix : d.indexes) std::printf(" %s.NTX (%s)", ix.file.c_str(), ix.key.c_str());
    std::printf("\n");
  }
  try {
    drawDemoPictures(dir / "bitmaps");
  } catch (const std::exception& e) {
    return failed(dir / "bitmaps", e.what());
  }

  // The configuration: relative directories, then every other key at its default, as the
  // program writes them at its first start, so an administrator finds the whole file.
  fs::path iniPath = dir / "KELVO.INI";
  created.add(iniPath);
  ProfileFile ini(iniPath);
  const ProfileFile::Setting paths[] = {{"Path", "Table", ".\\"},
                                        {"Path", "Exe", ".\\"},
                                        {"Path", "BackUp", ".\\backup\\"},
                                        {"Path", "Work", ".\\work\\"}};
  if (!ini.setAll(paths)) {
    int e = errno;
    return failed(iniPath, e ? std::strerror(e) : tr("cannot write"));
  }
  // It holds the unlock code: the site's own accounts read it, nobody else (the group writes
  // it too when the site is shared by one). Later rewrites keep this mode.
  if (::chmod(iniPath.c_str(), options.group ? 0660 : 0640) != 0) {
    int e = errno;
    return failed(iniPath, std::strerror(e));
  }
  loadConfigurationFile(rt, iniPath);
  std::printf(tr("wrote %s\n"), iniPath.c_str());

  try {
    setUserAccount(rt, kSitePrefix, options.adminCode, options.adminPassword,
                   options.adminName.empty() ? options.adminCode : options.adminName, allRights());
  } catch (const RuntimeError& e) {
    workAreas(rt).closeAll();
    return failed(dir / "Userlist.DBF", toUtf8Lossy(e.description().description));
  }
  std::printf(tr("administrator %s created with all rights\n"), toUtf8Lossy(options.adminCode).c_str());

  // The standard tickets and reports, so the site prints from its first day; a layout
  // file already in the folder is the site's own and stays.
  try {
    StandardSetResult set = installStandardSet(rt, kSitePrefix);
    for (const std::string& f : set.written) {
      if (f.rfind("Replist ", 0) != 0) created.add(rt.paths().resolve(kSitePrefix, f));
      std::printf(tr("installed %s\n"), f.c_str());
    }
    for (const std::string& f : set.kept) std::printf(tr("kept %s (already there)\n"), f.c_str());
  } catch (const RuntimeError& e) {
    workAreas(rt).closeAll();
    return failed(dir / "Replist.DBF", toUtf8Lossy(e.description().description));
  } catch (const std::exception& e) {
    workAreas(rt).closeAll();
    return failed(dir, e.what());
  }
  return 0;
}

}  // namespace kelvo::admin
