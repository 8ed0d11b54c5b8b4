// kelvo-admin workstation DIR [--name NAME] [--force]: writes this account's own settings
// file for the shared site in DIR, ~/.config/kelvo/NAME.ini (NAME "kelvo", the file the
// program uses when started without an argument; another name is started as
// `kelvo ~/.config/kelvo/NAME.ini`). It names the site in [Site] Dir and starts with the
// site's values of the keys that belong to a workstation (its serial ports and scale
// assignment, output module, printer, margins, sounds: see isWorkstationKey); every other
// key stays in the site's KELVO.INI, shared. An existing file is replaced only with --force.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>

#include "camera/camera_settings.h"
#include "core/env.h"
#include "core/text.h"
#include "shell/configuration.h"
#include "shell/profile_file.h"
#include "tools/admin/commands.h"
#include "tools/admin/options.h"
#include "tools/admin/site_dirs.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

extern const Command kWorkstation;

namespace {

namespace fs = std::filesystem;

int run(const Options& o) {
  const std::string name = o.value("--name").value_or("kelvo");
  if (name.empty() || name.find_first_of("/\\") != std::string::npos || name[0] == '.') {
    std::fprintf(stderr, tr("kelvo-admin workstation: --name %s cannot name a file (no \"/\", no leading \".\")\n"),
                 name.c_str());
    return 2;
  }
  std::error_code ec;
  const fs::path dir = fs::absolute(o.positional()[0], ec).lexically_normal();
  if (!siteExists(dir)) return noSite("workstation", dir);
  const fs::path target = workstationFilePath(name);
  if (fs::exists(target, ec) && !o.has("--force")) {
    std::fprintf(stderr, tr("kelvo-admin workstation: %s exists already; --force replaces it\n"), target.c_str());
    return 1;
  }
  if (workstationSite(siteConfigFile(dir))) {
    std::fprintf(stderr, tr("kelvo-admin workstation: %s is a workstation's file, not a site's\n"),
                 siteConfigFile(dir).c_str());
    return 1;
  }

  // The site's own values of the workstation's keys, in the site file's order.
  std::string text = "; This workstation's own settings. The site's settings are in its KELVO.INI.\r\n";
  text += "[Site]\r\nDir=" + dir.string() + "\r\n";
  std::string section;
  for (const ProfileFile::Entry& e : ProfileFile(siteConfigFile(dir)).entries()) {
    if (!isWorkstationKey(e.section, e.key)) continue;
    if (e.section != section) {
      section = e.section;
      text += "[" + section + "]\r\n";
    }
    std::string value = e.value;
    // A device the site names beside its KELVO.INI ("scale-com1") stays the site's device.
    if (iequals(e.section, "Ports") && !value.empty() && value[0] != '/') value = (dir / value).string();
    text += e.key + "=" + value + "\r\n";
  }
  // A camera password makes the file this account's alone.
  const bool privateFile = camera::readCameraSettings([&](std::string_view s, std::string_view k) {
                             return ProfileFile(siteConfigFile(dir)).find(std::string(s), std::string(k));
                           }).holdsPassword();
  try {
    fs::create_directories(target.parent_path());
    mode_t old = privateFile ? ::umask(077) : 0;
    try {
      writeFileAtomically(target, text);
    } catch (...) {
      if (privateFile) ::umask(old);
      throw;
    }
    if (privateFile) {
      ::umask(old);
      ::chmod(target.c_str(), 0600);  // a replaced file had passed on its own mode
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, tr("kelvo-admin workstation: cannot write %s: %s\n"), target.c_str(), e.what());
    return 1;
  }
  std::printf(tr("wrote %s for the site %s\n"), target.c_str(), dir.c_str());
  if (name == "kelvo")
    std::printf(tr("start the program without an argument: kelvo\n"));
  else
    std::printf(tr("start the program with: kelvo %s\n"), target.c_str());
  return 0;
}

}  // namespace

const Command kWorkstation{
    .name = "workstation",
    .usage = N_("workstation DIR [--name NAME] [--force]   this account's own settings file for the site in DIR"),
    .help = N_("  Writes ~/.config/kelvo/NAME.ini ($XDG_CONFIG_HOME/kelvo when set; NAME \"kelvo\" by default):\n"
               "  [Site] Dir names the shared site, and the file holds what belongs to this workstation:\n"
               "  [Comm] (indicator ports, scale assignment, output module, modem), [Ports], [Programs],\n"
               "  [Page], and Printer, Factor, Sound and Screen of [Misc], starting from the site's values.\n"
               "  Every other key stays in the site's KELVO.INI. The program started without an argument\n"
               "  uses ~/.config/kelvo/kelvo.ini; another NAME is started as kelvo ~/.config/kelvo/NAME.ini.\n"
               "  --force replaces an existing file. Needs no log-in: it writes only this account's file.\n"),
    .main = run,
    .options = {{"--name", "NAME"}, {"--force"}},
    .positional = {1, 1}};

}  // namespace kelvo::admin
