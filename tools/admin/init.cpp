// kelvo-admin init DIR: a new site in DIR: the configuration file with its paths pointing
// into DIR, every persistent table empty with its indexes, the work and backup
// directories, and consec with its two counter records. Refuses to touch an existing site.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/error.h"
#include "core/text.h"
#include "shell/configuration.h"
#include "shell/users.h"
#include "tools/admin/password_input.h"
#include "tools/admin/commands.h"
#include "tools/admin/site_dirs.h"

namespace kelvo::admin {

namespace {

namespace fs = std::filesystem;

int runInit(const Args& args) {
  // DIR, optionally followed by --admin CODE (the first administrator, with all 14 rights).
  std::optional<std::string> adminCode;
  if (args.size() == 3 && args[1] == "--admin") adminCode = upperAscii(args[2]);
  if (args.empty() || (args.size() != 1 && !adminCode) || (adminCode && (adminCode->empty() || adminCode->size() > 6))) {
    std::fprintf(stderr, "usage: kelvo-admin init DIR [--admin CODE]   (a user code has 1 to 6 characters)\n");
    return 2;
  }
  fs::path dir = args[0];
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "kelvo-admin init: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  AdminStation station(dir);
  Runtime& rt = station.rt;
  std::string prefix = dosPrefix(dir);
  // An existing configuration or any table of the system means a site lives here already.
  std::vector<std::string> found;
  if (rt.paths().exists(prefix + "KELVO.INI")) found.push_back("KELVO.INI");
  for (const TableDef& d : persistentTables()) {
    if (rt.paths().exists(prefix + d.file + ".DBF")) found.push_back(d.file + ".DBF");
    for (const IndexDef& ix : d.indexes)
      if (rt.paths().exists(prefix + ix.file + ".NTX")) found.push_back(ix.file + ".NTX");
  }
  if (!found.empty()) {
    std::fprintf(stderr, "kelvo-admin init: %s already holds a site (%s); nothing was changed\n", dir.c_str(),
                 found.front().c_str());
    return 1;
  }
  // The administrator's password first: a site is made whole or not at all.
  std::optional<std::string> password;
  if (adminCode) {
    password = readNewPassword(*adminCode);
    if (!password) return 1;
  }
  for (const char* sub : {"work", "backup"}) {
    fs::create_directories(dir / sub, ec);
    if (ec) {
      std::fprintf(stderr, "kelvo-admin init: cannot create %s: %s\n", (dir / sub).c_str(), ec.message().c_str());
      return 1;
    }
  }
  for (const TableDef& d : persistentTables()) {
    createTable(rt, d, prefix);
    std::printf("created %s.DBF", d.file.c_str());
    for (const IndexDef& ix : d.indexes) std::printf(" %s.NTX (%s)", ix.file.c_str(), ix.key.c_str());
    std::printf("\n");
  }
  // The configuration last: a site without it is not a site, so a failure above leaves
  // nothing that a workstation would start on.
  ProfileFile ini(siteConfigFile(dir));
  bool ok = ini.set("Path", "Table", prefix) && ini.set("Path", "Exe", prefix) &&
            ini.set("Path", "BackUp", prefix + "backup\\") && ini.set("Path", "Work", prefix + "work\\");
  if (!ok) {
    std::fprintf(stderr, "kelvo-admin init: cannot write %s\n", siteConfigFile(dir).c_str());
    return 1;
  }
  // Every other key at its default, as the program writes them at its first start, so an
  // administrator finds the whole file to edit.
  loadConfiguration(rt, siteConfigFile(dir).string());
  std::printf("wrote %s\n", siteConfigFile(dir).c_str());
  if (adminCode) {
    setUserAccount(rt, prefix, *adminCode, *password, *adminCode, allRights());
    std::printf("administrator %s created with all rights\n", adminCode->c_str());
  }
  return 0;
}

}  // namespace

extern const Command kInit = {"init", "init DIR [--admin CODE]", runInit};

}  // namespace kelvo::admin
