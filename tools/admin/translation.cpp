#include "tools/admin/translation.h"

#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>

#ifndef KELVO_LOCALEDIR
#define KELVO_LOCALEDIR "/usr/share/locale"
#endif

namespace kelvo::admin {

namespace fs = std::filesystem;

namespace {

// Whether `dir` holds a catalogue of ours in some language (dir/LANG/LC_MESSAGES/kelvo-admin.mo).
bool holdsOurCatalogue(const fs::path& dir) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (fs::is_regular_file(it->path() / "LC_MESSAGES" / (std::string(kTextDomain) + ".mo"), ec)) return true;
  return false;
}

// The build tree compiles the catalogues into "locale" beside the program; an installed
// program finds them in share/locale beside its bin folder, wherever the package or the
// install put it (/usr, /usr/local, a folder unpacked by hand); else the configured folder.
std::string catalogueDirectory() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path beside = self.parent_path() / "locale";
    if (fs::is_directory(beside, ec)) return beside.string();
    fs::path installed = self.parent_path().parent_path() / "share" / "locale";
    if (holdsOurCatalogue(installed)) return installed.string();
  }
  return KELVO_LOCALEDIR;
}

}  // namespace

void setUpTranslation() {
  std::setlocale(LC_ALL, "");
  // Numbers are printed and read as they always were, whatever the locale says of them.
  std::setlocale(LC_NUMERIC, "C");
  static const std::string dir = catalogueDirectory();
  ::bindtextdomain(kTextDomain, dir.c_str());
  ::bind_textdomain_codeset(kTextDomain, "UTF-8");
}

const char* tr(const char* english) { return ::dgettext(kTextDomain, english); }

const char* trn(const char* singular, const char* plural, unsigned long n) {
  return ::dngettext(kTextDomain, singular, plural, n);
}

std::string textf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string s;
  if (n > 0) {
    s.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(s.data(), s.size(), format, again);
    s.resize(static_cast<std::size_t>(n));
  }
  va_end(again);
  return s;
}

}  // namespace kelvo::admin
