// Turns the configuration's DOS-style file names (a directory prefix ending in "\" joined
// to a name by concatenation, any letter case, perhaps a drive letter) into real paths:
// backslashes become slashes, an existing file or directory is found whatever the case of
// its name, a new one keeps the case written. A drive letter resolves through the site's
// drive map (section "Drives" of the configuration, e.g. A=/media/backup); a path on an
// unmapped drive resolves to the empty path, which every open and stat reports missing.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace kelvo {

class PathResolver {
 public:
  // Maps drive letter `drive` ('A'..'Z', any case) to a directory.
  void mapDrive(char drive, std::filesystem::path dir);
  void clearDrives() { drives_.clear(); }
  // Relative names are taken from this directory (the process's working directory by default).
  void setBase(std::filesystem::path base) { base_ = std::move(base); }
  const std::filesystem::path& base() const { return base_; }

  // The real path of a configured name (code-page-874 bytes; names are ASCII in practice,
  // Thai bytes are converted to UTF-8). Empty for an unmapped drive.
  std::filesystem::path resolve(std::string_view dosName) const;

  // resolve(dir + name): the common case of a directory prefix and a file name.
  std::filesystem::path resolve(std::string_view dir, std::string_view name) const {
    return resolve(std::string(dir) + std::string(name));
  }

  bool exists(std::string_view dosName) const;

 private:
  std::map<char, std::filesystem::path> drives_;
  std::filesystem::path base_;
};

}  // namespace kelvo
