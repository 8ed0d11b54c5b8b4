// kelvo-admin config DIR [SECTION KEY [VALUE]]: the site's KELVO.INI from the terminal.
// The file is text in code page 874 (the program reads it so); this command speaks UTF-8
// on the terminal and converts both ways. With DIR alone it lists every section and key;
// with SECTION KEY it prints that value (exit 3 when the key is not there); with VALUE it
// sets the key and keeps every other byte of the file, its line ends included.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/cp874.h"
#include "core/text.h"
#include "shell/profile_file.h"
#include "tools/admin/commands.h"
#include "tools/admin/options.h"
#include "tools/admin/site_dirs.h"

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
               "kelvo-admin config: %s: [%s] %s looks written in UTF-8; the program reads this file in code page "
               "874 (set it again with kelvo-admin config)\n",
               file.c_str(), toUtf8Lossy(section).c_str(), toUtf8Lossy(key).c_str());
}

std::optional<std::string> argumentInCp874(const char* what, const std::string& typed) {
  try {
    return toCp874(typed);
  } catch (const TextConversionError&) {
    std::fprintf(stderr, "kelvo-admin config: the %s %s has a character that code page 874 cannot hold\n", what,
                 typed.c_str());
    return std::nullopt;
  }
}

int runConfig(const Args& args) {
  Options o(args, {}, {});
  if (o.help()) return usageOf(kConfig, true);
  std::size_t n = o.positional().size();
  if (!o.error().empty() || n == 0 || n == 2 || n > 4) {
    if (!o.error().empty()) std::fprintf(stderr, "kelvo-admin config: %s\n", o.error().c_str());
    return usageOf(kConfig);
  }
  fs::path dir = o.positional()[0];
  if (!siteExists(dir)) return noSite("config", dir);
  fs::path file = siteConfigFile(dir);
  {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "kelvo-admin config: cannot read %s: %s\n", file.c_str(), std::strerror(errno));
      return 1;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    if (ss.str().find('\0') != std::string::npos) {
      std::fprintf(stderr, "kelvo-admin config: %s is not a text file (UTF-16 or binary); nothing was changed\n",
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
  auto section = argumentInCp874("section", o.positional()[1]);
  auto key = argumentInCp874("key", o.positional()[2]);
  if (!section || !key) return 2;
  if (section->empty() || key->empty() || section->find_first_of("[]\r\n") != std::string::npos ||
      key->find_first_of("=\r\n") != std::string::npos || trimBlanks(*key) != *key) {
    std::fprintf(stderr, "kelvo-admin config: a section or key may not be empty or hold brackets, '=' or line ends\n");
    return 2;
  }
  if (n == 3) {
    auto value = ini.find(*section, *key);
    if (!value) {
      std::fprintf(stderr, "kelvo-admin config: %s has no key %s in [%s]\n", file.c_str(), o.positional()[2].c_str(),
                   o.positional()[1].c_str());
      return 3;
    }
    warnIfUtf8(file, *section, *key, *value);
    std::printf("%s\n", shownValue(*value).c_str());
    return 0;
  }
  auto value = argumentInCp874("value", o.positional()[3]);
  if (!value) return 2;
  if (value->find_first_of("\r\n") != std::string::npos || value->size() > ProfileFile::kMaxValue) {
    std::fprintf(stderr, "kelvo-admin config: a value is one line of at most %zu characters\n", ProfileFile::kMaxValue);
    return 2;
  }
  errno = 0;
  if (!ini.set(*section, *key, *value)) {
    int e = errno;
    std::fprintf(stderr, "kelvo-admin config: cannot write %s: %s; the file is as it was\n", file.c_str(),
                 e ? std::strerror(e) : "write failed");
    return 1;
  }
  std::printf("[%s] %s=%s\n", o.positional()[1].c_str(), o.positional()[2].c_str(), o.positional()[3].c_str());
  return 0;
}

}  // namespace

extern const Command kConfig = {"config", "config DIR [SECTION KEY [VALUE]]   list, read or set KELVO.INI's keys (UTF-8)",
                                runConfig};

}  // namespace kelvo::admin
