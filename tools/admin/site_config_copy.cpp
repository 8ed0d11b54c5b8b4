#include "tools/admin/site_config_copy.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/runtime.h"
#include "core/text.h"
#include "shell/configuration.h"

namespace kelvo::admin {

namespace fs = std::filesystem;

namespace {
std::optional<fs::path> findProfile(const fs::path& dir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (iequals(entry.path().filename().string(), "KELVO.INI") && entry.is_regular_file()) return entry.path();
  return std::nullopt;
}
}  // namespace

ReadOnlySiteConfiguration::ReadOnlySiteConfiguration(Runtime& rt, const std::optional<fs::path>& siteDir,
                                                     const char* command) {
  std::string tmpl = (fs::temp_directory_path() / "kelvo-site-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::system_error(errno, std::generic_category(), "cannot create " + tmpl);
  scratch_ = tmpl;
  fs::path copy = scratch_ / "KELVO.INI";
  if (siteDir) {
    if (auto profile = findProfile(*siteDir)) {
      fs::copy_file(*profile, copy, fs::copy_options::overwrite_existing);
    } else {
      std::fprintf(stderr, "kelvo-admin %s: no KELVO.INI in %s, using the default configuration\n", command,
                   siteDir->string().c_str());
    }
  }
  loadConfiguration(rt, copy.string());
}

ReadOnlySiteConfiguration::~ReadOnlySiteConfiguration() {
  std::error_code ec;
  fs::remove_all(scratch_, ec);
}

}  // namespace kelvo::admin
