// kelvo-admin config DIR [SECTION KEY [VALUE]]: the site's KELVO.INI from the terminal.
// The file is text in code page 874 (the program reads it so); this command speaks UTF-8
// on the terminal and converts both ways. With DIR alone it lists every section and key;
// with SECTION KEY it prints that value (exit 3 when the key is not there); with VALUE it
// sets the key and keeps every other byte of the file, its line ends included.
//
// A key is set only when the program knows it (a key of the configuration, a drive letter
// of [Drives], a COMn of [Ports], a program of [Programs], [Weighing] UnlockCode, a key of
// [Scale]) or the file has it already: a misspelt "[Misc] Metod=2" would otherwise be
// written, read by nobody, and the site would keep weighing by the old method without a
// word. A [Scale] value must be one the capture can read. --new writes
// a key the program does not know, on purpose (a key of a newer version, a note).
// --unset removes the key, or with SECTION alone the whole section.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "camera/camera_settings.h"
#include "core/cp874.h"
#include "core/text.h"
#include "devices/scale_safety.h"
#include "shell/configuration.h"
#include "shell/profile_file.h"
#include "tools/admin/commands.h"
#include "tools/admin/options.h"
#include "tools/admin/site_dirs.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

extern const Command kConfig;

namespace {

namespace fs = std::filesystem;

// True when `s` holds bytes above 0x7F that read as UTF-8: such a value was typed in a
// UTF-8 editor, and the program will show it as garbage.
bool looksLikeUtf8(std::string_view s) {
  bool high = false;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    high = true;
    std::size_t n = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
    if (n == 9 || i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return high;
}

std::string shownValue(const std::string& cp874) { return toUtf8Lossy(cp874); }

void warnIfUtf8(const fs::path& file, const std::string& section, const std::string& key, const std::string& value) {
  if (!looksLikeUtf8(value)) return;
  std::fprintf(stderr,
               tr("kelvo-admin config: %s: [%s] %s looks written in UTF-8; the program reads this file in code page "
                  "874 (set it again with kelvo-admin config)\n"),
               file.c_str(), toUtf8Lossy(section).c_str(), toUtf8Lossy(key).c_str());
}

std::optional<std::string> argumentInCp874(const char* what, const std::string& typed) {
  try {
    return toCp874(typed);
  } catch (const TextConversionError&) {
    std::fprintf(stderr, tr("kelvo-admin config: the %s %s has a character that code page 874 cannot hold\n"), what,
                 typed.c_str());
    return std::nullopt;
  }
}

// Whether the program reads `key` of `section` (both code page 874).
bool knownKey(const std::string& section, const std::string& key) {
  for (const ConfigKey& k : configKeys())
    if (iequals(section, k.section) && iequals(key, k.key)) return true;
  auto allOf = [&](auto pred, std::size_t from) {
    if (key.size() <= from) return false;
    for (std::size_t i = from; i < key.size(); ++i)
      if (!pred(static_cast<unsigned char>(key[i]))) return false;
    return true;
  };
  if (iequals(section, "Drives")) return key.size() == 1 && std::isalpha(static_cast<unsigned char>(key[0]));
  if (iequals(section, "Ports"))
    return key.size() > 3 && iequals(key.substr(0, 3), "COM") && allOf([](unsigned char c) { return std::isdigit(c); }, 3);
  if (iequals(section, "Programs")) return true;  // the names the main window starts programs by
  if (iequals(section, "Weighing")) return iequals(key, "UnlockCode");
  if (iequals(section, "Camera")) return camera::isCameraKey(key);
  if (iequals(section, "Scale")) return isScaleKey(key);
  return false;
}

bool knownSection(const std::string& section) {
  for (const ConfigKey& k : configKeys())
    if (iequals(section, k.section)) return true;
  for (const char* s : {"Drives", "Ports", "Programs", "Weighing", "Camera", "Scale"})
    if (iequals(section, s)) return true;
  return false;
}

int runConfig(const Options& o) {
  std::size_t n = o.positional().size();
  bool unset = o.has("--unset"), addNew = o.has("--new");
  if (unset && (addNew || n < 2 || n > 3)) {
    std::fprintf(stderr, tr("kelvo-admin config: --unset takes SECTION [KEY] and nothing else\n"));
    return usageOf(kConfig);
  }
  if (addNew && n != 4) {
    std::fprintf(stderr, tr("kelvo-admin config: --new goes with SECTION KEY VALUE\n"));
    return usageOf(kConfig);
  }
  if (n == 2 && !unset) {
    return usageOf(kConfig);
  }
  fs::path dir = o.positional()[0];
  if (!siteExists(dir)) return noSite("config", dir);
  fs::path file = siteConfigFile(dir);
  {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, tr("kelvo-admin config: cannot read %s: %s\n"), file.c_str(), std::strerror(errno));
      return 1;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    if (ss.str().find('\0') != std::string::npos) {
      std::fprintf(stderr, tr("kelvo-admin config: %s is not a text file (UTF-16 or binary); nothing was changed\n"),
                   file.c_str());
      return 1;
    }
  }
  ProfileFile ini(file);

  if (n == 1) {
    auto lines = ini.entries();
    for (const auto& e : lines) {
      warnIfUtf8(file, e.section, e.key, e.value);
      std::printf("[%s] %s=%s\n", shownValue(e.section).c_str(), shownValue(e.key).c_str(), shownValue(e.value).c_str());
    }
    return 0;
  }
  auto section = argumentInCp874(tr("section"), o.positional()[1]);
  if (!section) return 2;
  if (unset && n == 2) {
    if (section->empty() || section->find_first_of("[]\r\n") != std::string::npos) {
      std::fprintf(stderr, tr("kelvo-admin config: a section may not be empty or hold brackets or line ends\n"));
      return 2;
    }
    bool removed = false;
    errno = 0;
    if (!ini.unset(*section, std::nullopt, &removed)) {
      int e = errno;
      std::fprintf(stderr, tr("kelvo-admin config: cannot write %s: %s; the file is as it was\n"), file.c_str(),
                   e ? std::strerror(e) : tr("write failed"));
      return 1;
    }
    if (!removed) {
      std::fprintf(stderr, tr("kelvo-admin config: %s has no section [%s]\n"), file.c_str(), o.positional()[1].c_str());
      return 3;
    }
    std::printf(tr("removed [%s]\n"), o.positional()[1].c_str());
    return 0;
  }
  auto key = argumentInCp874(tr("key"), o.positional()[2]);
  if (!key) return 2;
  if (section->empty() || key->empty() || section->find_first_of("[]\r\n") != std::string::npos ||
      key->find_first_of("=\r\n") != std::string::npos || trimBlanks(*key) != *key) {
    std::fprintf(stderr, tr("kelvo-admin config: a section or key may not be empty or hold brackets, '=' or line ends\n"));
    return 2;
  }
  if (unset) {
    bool removed = false;
    errno = 0;
    if (!ini.unset(*section, *key, &removed)) {
      int e = errno;
      std::fprintf(stderr, tr("kelvo-admin config: cannot write %s: %s; the file is as it was\n"), file.c_str(),
                   e ? std::strerror(e) : tr("write failed"));
      return 1;
    }
    if (!removed) {
      std::fprintf(stderr, tr("kelvo-admin config: %s has no key %s in [%s]\n"), file.c_str(), o.positional()[2].c_str(),
                   o.positional()[1].c_str());
      return 3;
    }
    std::printf(tr("removed [%s] %s\n"), o.positional()[1].c_str(), o.positional()[2].c_str());
    return 0;
  }
  if (n == 3) {
    auto value = ini.find(*section, *key);
    if (!value) {
      std::fprintf(stderr, tr("kelvo-admin config: %s has no key %s in [%s]\n"), file.c_str(), o.positional()[2].c_str(),
                   o.positional()[1].c_str());
      return 3;
    }
    warnIfUtf8(file, *section, *key, *value);
    std::printf("%s\n", shownValue(*value).c_str());
    return 0;
  }
  auto value = argumentInCp874(tr("value"), o.positional()[3]);
  if (!value) return 2;
  if (value->find_first_of("\r\n") != std::string::npos || value->size() > ProfileFile::kMaxValue) {
    std::fprintf(stderr, tr("kelvo-admin config: a value is one line of at most %zu characters\n"), ProfileFile::kMaxValue);
    return 2;
  }
  if (!addNew && !knownKey(*section, *key) && !ini.find(*section, *key)) {
    std::fprintf(stderr,
                 tr("kelvo-admin config: the program reads no %s; nothing was written (--new writes a key it does not "
                    "know, on purpose; docs/configuration.md lists every key)\n"),
                 knownSection(*section)
                     ? textf(tr("key %s in [%s]"), o.positional()[2].c_str(), o.positional()[1].c_str()).c_str()
                     : textf(tr("section [%s]"), o.positional()[1].c_str()).c_str());
    return 2;
  }
  // A scale's limits guard every weighing: a value the capture could not read is refused
  // here rather than found out at the weighbridge.
  if (iequals(*section, "Scale") && isScaleKey(*key) && !validScaleSetting(*key, *value)) {
    std::fprintf(stderr,
                 tr("kelvo-admin config: [Scale] %s=%s is not valid: Capacity, MinWeight and ZeroBand take a weight "
                    "in kg (digits and at most one decimal point), Motion and Overload P:TEXT or P,B; nothing was "
                    "written\n"),
                 o.positional()[2].c_str(), o.positional()[3].c_str());
    return 2;
  }
  errno = 0;
  if (!ini.set(*section, *key, *value)) {
    int e = errno;
    std::fprintf(stderr, tr("kelvo-admin config: cannot write %s: %s; the file is as it was\n"), file.c_str(),
                 e ? std::strerror(e) : tr("write failed"));
    return 1;
  }
  // A file that now holds a camera password is closed to other accounts (its group, which
  // the site's workstations share, keeps reading it).
  bool password = false;
  if (iequals(*section, "Camera")) {
    password = camera::readCameraSettings([&](std::string_view s, std::string_view k) {
                 return ini.find(std::string(s), std::string(k));
               }).holdsPassword();
    struct stat st {};
    if (password && ::stat(file.c_str(), &st) == 0 && (st.st_mode & 0007))
      ::chmod(file.c_str(), st.st_mode & 0770);
  }
  // The password itself is not echoed to the terminal (or a log of the session).
  bool secret = password && (iequals(*key, "Cam1Password") || iequals(*key, "Cam2Password") ||
                             iequals(*key, "Cam3Password") || iequals(*key, "Cam4Password") ||
                             camera::splitUserInfo(*value).password.size() > 0);
  std::printf("[%s] %s=%s\n", o.positional()[1].c_str(), o.positional()[2].c_str(),
              secret ? "********" : o.positional()[3].c_str());
  return 0;
}

}  // namespace

extern const Command kConfig = {
    .name = "config",
    .usage = N_("config DIR [SECTION KEY [VALUE [--new]]] | config DIR SECTION [KEY] --unset   list, read, set or remove "
                "KELVO.INI's keys (UTF-8)"),
    .help = N_("  A key the program does not read is refused unless the file has it already; --new writes one on\n"
               "  purpose. --unset removes the key, or with SECTION alone the whole section. Exit code 3: no such key.\n"),
    .main = runConfig,
    .options = {{"--new"}, {"--unset"}},
    .positional = {1, 4}};

}  // namespace kelvo::admin
