// Reading a site's configuration without touching the site's file. Loading a configuration
// the way start-up does writes default values back into it, which a tool that only looks
// (eval, scale) must not do: the file is copied into a private directory and loaded from
// there, and the copy lives as long as this object (VARFILE names it meanwhile).
#pragma once

#include <filesystem>
#include <optional>

namespace kelvo {
class Runtime;
}

namespace kelvo::admin {

class ReadOnlySiteConfiguration {
 public:
  // Loads the KELVO.INI of `siteDir` (any letter case) into `rt`'s variables, or the
  // defaults when there is no site directory or it holds no configuration, which is said
  // on standard error under the name of `command`. Throws std::system_error when the
  // private directory cannot be made.
  ReadOnlySiteConfiguration(Runtime& rt, const std::optional<std::filesystem::path>& siteDir, const char* command);
  ~ReadOnlySiteConfiguration();
  ReadOnlySiteConfiguration(const ReadOnlySiteConfiguration&) = delete;
  ReadOnlySiteConfiguration& operator=(const ReadOnlySiteConfiguration&) = delete;

 private:
  std::filesystem::path scratch_;
};

}  // namespace kelvo::admin
