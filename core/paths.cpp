/*
 * Resolves DOS-style names to real paths. Backslashes become slashes, and a drive letter goes
 * through the drive map. A leading slash means the filesystem root, and anything else is relative
 * to base_. Each existing component is matched case-insensitively against its directory's listing
 * until one is missing.
 */
#include "core/paths.h"

#include <system_error>
#include <vector>

#include "core/cp874.h"
#include "core/text.h"

namespace kelvo {

namespace fs = std::filesystem;

void PathResolver::mapDrive(char drive, fs::path dir) {
  // Stored upper-case so that resolve, which also upper-cases, finds 'a' and 'A' alike.
  if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 32);
  drives_[drive] = std::move(dir);
}

namespace {

// The entry of `dir` whose name matches `name` ignoring case; `name` itself when none does.
std::string matchCase(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  // An exact-case hit skips the listing; a listing error sets ec and ends the loop, falling back
  // to the name as written.
  if (fs::exists(dir / name, ec)) return name;
  for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string candidate = it->path().filename().string();
    if (iequals(candidate, name)) return candidate;
  }
  return name;
}

}  // namespace

fs::path PathResolver::resolve(std::string_view dosName) const {
  std::string name = toUtf8Lossy(dosName);
  for (char& c : name)
    if (c == '\\') c = '/';

  fs::path root;
  std::string rest = name;
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    char drive = static_cast<char>(rest[0] >= 'a' ? rest[0] - 32 : rest[0]);
    auto it = drives_.find(drive);
    // An unmapped drive yields the empty path, which exists() reports as missing.
    if (it == drives_.end()) return {};
    root = it->second;
    rest = rest.substr(2);
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  } else if (!rest.empty() && rest.front() == '/') {
    root = "/";
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  } else {
    root = base_;
  }

  // Walk the components, matching the case of each existing one; once one is missing the
  // rest stays as written.
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Example: "DATA//./wdata.dbf" gives the parts "DATA" and "wdata.dbf"; empty and "." components
  // drop out.
  while (start <= rest.size()) {
    std::size_t slash = rest.find('/', start);
    std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  fs::path out = root;
  bool existing = true;
  for (const std::string& part : parts) {
    // ".." is appended without case matching or an existence check.
    if (part == "..") {
      out /= part;
      continue;
    }
    std::string actual = existing ? matchCase(out, part) : part;
    std::error_code ec;
    out /= actual;
    // After the first missing component, later ones keep their written case, since nothing under a
    // missing directory can be listed.
    if (existing && !fs::exists(out, ec)) existing = false;
  }
  // An empty relative name with an empty base gives ".".
  if (out.empty()) out = ".";
  return out;
}

bool PathResolver::exists(std::string_view dosName) const {
  fs::path p = resolve(dosName);
  std::error_code ec;
  return !p.empty() && fs::exists(p, ec);
}

}  // namespace kelvo
