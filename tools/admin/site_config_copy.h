// Reading a site's configuration without touching the site's file: the keys are loaded as
// start-up loads them, but the defaults are not written back, which a tool that only looks
// (eval, scale) must not do. Relative directories are the site's, as for the program.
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
  // on standard error under the name of `command`.
  ReadOnlySiteConfiguration(Runtime& rt, const std::optional<std::filesystem::path>& siteDir, const char* command);
};

}  // namespace kelvo::admin
