// What the site commands of kelvo-admin share: the site's configuration file, its table and
// data directories as configured, the one wording for a missing site, the first line of
// standard error that names the directories a command works on, and a quiet workstation
// to work on the site with.
//
// Relative directories in a site's KELVO.INI (".\", ".\work\") are taken from the directory
// the file is in, as the program takes them: a site that was copied, moved or mounted
// elsewhere is the site in DIR, never the one it was made from.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/runtime.h"
#include "shell/profile_file.h"
#include "tools/admin/console_messages.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/table_defs.h"

namespace kelvo::admin {

// The directory prefix for the site's own directory, as KELVO.INI writes it. On an
// AdminStation it resolves to the site directory.
inline constexpr const char* kSitePrefix = ".\\";

// The site's KELVO.INI (found whatever the letter case of its name; DIR/KELVO.INI when
// there is none).
std::filesystem::path siteConfigFile(const std::filesystem::path& dir);
bool siteExists(const std::filesystem::path& dir);
// "kelvo-admin COMMAND: no site in DIR (no KELVO.INI there; kelvo-admin init DIR makes one)"
// on standard error; returns 1, the exit code of a missing site.
int noSite(const char* command, const std::filesystem::path& dir);

// Why `file` could not be opened for what a command needs of it: the file system's reason
// when this account may not ("Permission denied: this account may not read and write it",
// "Read-only file system", "No such file or directory"), otherwise "in use by another
// workstation", the only reason left. Replace also needs the file's folder writable.
enum class Access { Read, ReadWrite, Replace };
std::string whyNotOpened(const std::filesystem::path& file, Access need);
// "in use by another workstation", in the locale's language.
std::string inUseByAnother();
// The file system's reason alone, or nothing when this account may use the file: asked
// before an open that would otherwise wait for a lock that is not the cause.
std::optional<std::string> accessProblem(const std::filesystem::path& file, Access need);

// The configured directory prefix of a table ("CDRV1" table directory, "CDRV2" data
// directory) of the site in `dir`, as the program would read it from KELVO.INI.
std::string siteDirectory(const std::filesystem::path& dir, const TableDef& def);

// The first line on standard error: the configuration file and the real table and data
// directories it names, e.g. "kelvo-admin check: site /srv/a/KELVO.INI: tables /srv/a, data /srv/a".
void announceSite(const char* command, const std::filesystem::path& dir);

// A workstation for one command: no windows (messages go to standard error), the basic
// error handler (a failure is thrown and reported by main), the expression language and
// the table functions, relative configured names taken from the site directory, and the
// site's drive map.
struct AdminStation {
  explicit AdminStation(const std::filesystem::path& siteDir);
  ConsoleMessages messages;  // declared first: the Runtime uses it
  Runtime rt;
};

}  // namespace kelvo::admin
