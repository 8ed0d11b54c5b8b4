// The workstation's configuration: every key of the profile file, read once at start-up
// into its public variable, defaults written back, values normalised. After start-up the
// variables are the live configuration; the settings dialogs change a variable and write
// its key with writeSetting().
//
// Besides the keys every workstation has, three sections hold site settings for Linux that
// are only read, never written back: "Drives" (A=/media/backup: where a drive letter in a
// configured path points), "Ports" (COM1=/dev/ttyUSB0: which device each serial port is)
// and "Programs" (Calc=..., notepad=...: the desktop programs started by name). See
// docs/configuration.md.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/value.h"

namespace kelvo {

class Runtime;
class Variables;

struct ConfigKey {
  const char* section;
  const char* key;
  const char* def;       // default text, as written into the file
  const char* variable;  // public variable; "CIOADD[n]" is element n of the array CIOADD
};

// Every key in the order start-up reads them.
std::span<const ConfigKey> configKeys();

// A workstation's own settings file: its `[Site] Dir=` names the shared site's folder, and
// it holds the keys that belong to one workstation (isWorkstationKey); every other key comes
// from the site's KELVO.INI, which every workstation shares. Loading such a file reads both;
// a setting is written back to the file it belongs to. A file without `[Site] Dir` is a
// whole configuration, as a site's KELVO.INI is.
//
// The default workstation file, $XDG_CONFIG_HOME/kelvo/NAME.ini (~/.config/kelvo/NAME.ini),
// NAME "kelvo": the program started without an argument uses it when it exists.
std::filesystem::path workstationFilePath(std::string_view name = "kelvo");
// The keys one workstation keeps in its own file: [Comm] (indicator ports, scale
// assignment, output module, modem), [Ports] and [Programs] (its devices and programs),
// [Page] (its printer's margins), and Printer, Factor, Sound and Screen of [Misc].
bool isWorkstationKey(std::string_view section, std::string_view key);
// The site folder `file` names in `[Site] Dir` (relative to the file's folder), or nothing
// when `file` is not a workstation file.
std::optional<std::filesystem::path> workstationSite(const std::filesystem::path& file);

// The configuration file name for the command-line argument: ".\KELVO.INI" without one; a
// name without any "." gets ".ini" appended.
std::string configFileName(std::optional<std::string_view> argument);

// The configuration file a command-line argument names, relative names taken from `base`
// (the working directory when empty): a directory means its KELVO.INI (any letter case);
// otherwise configFileName()'s rules, backslashes read as slashes, an existing file found
// whatever the case of its name.
std::filesystem::path configFilePath(const std::filesystem::path& base, std::optional<std::string_view> argument);

// loadConfigurationFile() on the file the argument names, relative to the Runtime's base;
// without an argument, the default workstation file when it exists, else .\KELVO.INI.
void loadConfiguration(Runtime& rt, std::optional<std::string_view> argument);

// Reads every key of `file` into its variable in table order, writes the values that equal
// their defaults back in one write when that changes the file (silently doing nothing when
// it cannot be written), normalises and applies the drive map. Makes the file's own
// directory the base of every relative name the workstation resolves (".\" in [Path] is
// the directory KELVO.INI is in), and stores the file's name in VARFILE.
// With `writeDefaults` false the file is only read (a tool that only looks at a site).
// A workstation file loads its site's KELVO.INI with its own keys over it: the site's folder
// is the base then, and VARFILE names the site's file.
void loadConfigurationFile(Runtime& rt, const std::filesystem::path& file, bool writeDefaults = true);

// The start-up normalisation on the variables as read (also run by loadConfiguration).
void normaliseConfiguration(Runtime& rt);

// The scale assignment repair on a 3-character text: "+34" stays, "545" becomes "042",
// "1x" and "1" become "112", "" becomes "012".
std::string repairScaleAssignment(std::string_view text);

// A report or ticket font height below 8 in absolute value becomes "-8".
std::string floorFontHeight(std::string_view height);

// The point size of the dialog font from CHEIGHT0, a number or a text holding one as the
// configuration file gives it: its absolute value, or 10 when that is below 6 (the dialog
// font is not floored like the report fonts).
double dialogFontPointSize(const Variables& vars);

// A number from text as the configuration converts it: the number its leading characters
// spell (0 when none), with the decimals written.
Value configNumber(std::string_view text);

// The text a value is written as: text unchanged, a number in plain decimal form without
// leading blanks, a logical ".T." or ".F.".
std::string settingText(const Value& v);

// Writes one key to the file named by VARFILE (the settings dialogs' "set a value"), or to
// the workstation's own file for a workstation key when one was loaded.
// False when the file cannot be written.
bool writeSetting(Runtime& rt, std::string_view section, std::string_view key, const Value& v);

// A site setting from the read-only Linux sections ("Drives", "Ports", "Programs") of the
// workstation's own file when one was loaded and it has the key, else of the file named by
// VARFILE; nothing when the key is absent. A relative device of "Ports" ("scale-com1") is
// given as a path in the folder of the file it was read from.
std::optional<std::string> siteSetting(Runtime& rt, std::string_view section, std::string_view key);

}  // namespace kelvo
