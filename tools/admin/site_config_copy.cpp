/*
 * Loads a site's KELVO.INI into the runtime's variables with write-back off (false on both calls).
 * When no site is found, it loads KELVO.INI from the given directory made absolute, or from the
 * current directory.
 */
#include "tools/admin/site_config_copy.h"

#include <cstdio>

#include "core/runtime.h"
#include "shell/configuration.h"
#include "tools/admin/site_dirs.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

namespace fs = std::filesystem;

ReadOnlySiteConfiguration::ReadOnlySiteConfiguration(Runtime& rt, const std::optional<fs::path>& siteDir,
                                                     const char* command) {
  if (siteDir && siteExists(*siteDir)) {
    announceSite(command, *siteDir);
    loadConfigurationFile(rt, siteConfigFile(*siteDir), false);
    return;
  }
  // The warning appears only when a directory was given. With none, the current directory is used
  // silently.
  if (siteDir)
    std::fprintf(stderr, tr("kelvo-admin %s: no KELVO.INI in %s, using the default configuration\n"), command,
                 siteDir->c_str());
  // The defaults: a file that does not exist, read and never written.
  fs::path base = siteDir ? fs::absolute(*siteDir) : fs::current_path();
  loadConfigurationFile(rt, base / "KELVO.INI", false);
}

}  // namespace kelvo::admin
