// What the site commands of kelvo-admin (init, check, reindex, dump) share: the site's
// configuration file, its table and data directories as configured, and a quiet
// workstation to work on the site with.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/runtime.h"
#include "shell/profile_file.h"
#include "tools/admin/console_messages.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/table_defs.h"

namespace kelvo::admin {

// A directory as a configuration prefix: absolute, backslashes, ending in a backslash.
inline std::string dosPrefix(const std::filesystem::path& dir) {
  std::string s = std::filesystem::absolute(dir).lexically_normal().string();
  for (char& c : s)
    if (c == '/') c = '\\';
  if (s.empty() || s.back() != '\\') s.push_back('\\');
  return s;
}

inline std::filesystem::path siteConfigFile(const std::filesystem::path& dir) { return dir / "KELVO.INI"; }

// A workstation for one command: no windows (messages go to standard error), the basic error handler (a failure is thrown
// and reported by main), the expression language and the table functions, relative
// configured names taken from the site directory.
struct AdminStation {
  explicit AdminStation(const std::filesystem::path& siteDir) : rt(Platform{nullptr, &messages}) {
    rt.paths().setBase(std::filesystem::absolute(siteDir));
    installExpressions(rt);
    registerStorageFunctions(rt);
  }
  ConsoleMessages messages;  // declared first: the Runtime uses it
  Runtime rt;
};

// The configured directory prefix of a table ("CDRV1" table directory, "CDRV2" data
// directory) of the site in `dir`, as the program would read it from KELVO.INI.
inline std::string siteDirectory(const std::filesystem::path& dir, const TableDef& def) {
  ProfileFile ini(siteConfigFile(dir));
  return def.dirVariable == "CDRV2" ? ini.get("Path", "Exe", ".\\") : ini.get("Path", "Table", ".\\");
}

}  // namespace kelvo::admin
