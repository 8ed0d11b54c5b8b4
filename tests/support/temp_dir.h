// A throw-away directory for one test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>

namespace kelvo::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // The directory as a configuration prefix: "/tmp/kelvo-XXXX/" (a trailing separator).
  std::string prefix() const { return path_.string() + "/"; }

 private:
  std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::string& bytes);

}  // namespace kelvo::test
