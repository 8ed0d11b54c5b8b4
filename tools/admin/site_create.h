// Making a new site (kelvo-admin init, and demo on top of it): DIR with KELVO.INI whose
// directories are relative (".\", ".\backup\", ".\work\": the site can be moved, copied or
// mounted anywhere), every persistent table empty with its indexes, consec with its two
// counter records, the work, backup, bitmaps and sounds folders, the pictures the windows
// show, the first administrator, and the standard tickets and reports (standard_set.h). Made whole or not at all: whatever a failed attempt
// created is removed again, and no parent directory is ever created.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::admin {

// What a command created, removed again (newest first) unless kept: the site of a failed
// init or demo vanishes, an existing directory given as DIR stays.
class CreatedFiles {
 public:
  CreatedFiles() = default;
  CreatedFiles(const CreatedFiles&) = delete;
  CreatedFiles& operator=(const CreatedFiles&) = delete;
  ~CreatedFiles();
  void add(std::filesystem::path p) { paths_.push_back(std::move(p)); }
  void keep() { paths_.clear(); }

 private:
  std::vector<std::filesystem::path> paths_;
};

struct SiteOptions {
  std::string adminCode;  // code page 874, upper case, 1 to 6 characters
  std::string adminPassword;
  std::string adminName;  // code page 874; the code when empty
  std::optional<std::string> group;  // a group that shares the site (--group)
};

// Creates the site in `dir`; what it creates is noted in `created`. Returns 0, or an exit
// code after a message on standard error naming the file and the reason.
int createSite(const std::filesystem::path& dir, const SiteOptions& options, CreatedFiles& created);

// A user code typed on the command line (UTF-8) as the user table holds it: code page 874,
// ASCII letters in upper case, 1 to 6 characters. Nothing after a message on standard error.
std::optional<std::string> userCode(const char* command, const std::string& typed);

// A random 6-character password from an alphabet without look-alike characters.
std::string randomPassword();

}  // namespace kelvo::admin
