/*
 * Resolves file names that come from data against the table directory held in the CDRV1 variable.
 * tableFile sorts a name into found, missing or refused. pictureFile builds on tableFile for
 * drawing: instead of refusing a name, it reports a problem text after checking that the file
 * exists, is a regular file and can be opened.
 */
#include "tickets/table_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/runtime.h"
#include "core/text.h"

namespace kelvo::tickets {

namespace {

namespace fs = std::filesystem;

// Both paths are made weakly canonical first, so "." and ".." parts and existing links are settled
// before comparing. The file counts as inside only when its path relative to the directory is
// non-empty, does not start with ".." and is not "." itself. For example, dir/sub/a.txt gives
// "sub/a.txt" (inside), and dir/../x gives "../x" (refused). Any canonicalising error refuses.
bool inside(const fs::path& file, const fs::path& dir) {
  std::error_code ec;
  fs::path f = fs::weakly_canonical(file, ec);
  if (ec) return false;
  fs::path d = fs::weakly_canonical(dir, ec);
  if (ec) return false;
  auto rel = f.lexically_relative(d);
  return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

bool regularFile(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec);
}

}  // namespace

TableFile tableFile(Runtime& rt, std::string_view name, bool pictures) {
  std::string n(trimBlanks(name));
  if (n.empty()) return {FileLookup::Missing, {}};
  const std::string dirText = rt.vars().text("CDRV1");
  fs::path dir = rt.paths().resolve(dirText);
  bool bare = n.find_first_of("/\\:") == std::string::npos;
  if (bare) {
    // These contain no separator but would name the directory or its parent, so they are refused
    // before any lookup.
    if (n == "." || n == "..") return {FileLookup::Refused, {}};
    fs::path p = rt.paths().resolve(dirText, n);
    if (regularFile(p)) return {FileLookup::Found, p};
    if (pictures) {
      p = rt.paths().resolve(dirText + "bitmaps\\", n);
      if (regularFile(p)) return {FileLookup::Found, p};
    }
    return {FileLookup::Missing, {}};
  }
  // A name with a directory: resolved as the configuration resolves names, and taken only
  // when it stays inside the table directory.
  fs::path p = rt.paths().resolve(n);
  // An empty path or an unresolvable table directory also refuses, so Missing is given only for
  // names that stay inside.
  if (p.empty() || dir.empty() || !inside(p, dir)) return {FileLookup::Refused, {}};
  if (regularFile(p)) return {FileLookup::Found, p};
  return {FileLookup::Missing, {}};
}

PictureFile pictureFile(Runtime& rt, std::string_view name) {
  std::string n(trimBlanks(name));
  if (n.empty()) return {{}, "no file name"};
  fs::path p;
  if (n.find_first_of("/\\:") == std::string::npos) {
    TableFile f = tableFile(rt, n, true);
    // A bare name that is not found still reports the path it would have in the table directory,
    // so the note names a place. Names with a directory part skip the containment test.
    if (f.result != FileLookup::Found) return {rt.paths().resolve(rt.vars().text("CDRV1"), n), "not found"};
    p = f.path;
  } else {
    p = rt.paths().resolve(n);
  }
  std::error_code ec;
  if (p.empty() || !fs::exists(p, ec)) return {p, "not found"};
  if (!fs::is_regular_file(p, ec)) return {p, "not a file"};
  // Readable by this account: opening tells, whatever the permission bits say.
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  // The problem text is the system's message for the failed open.
  if (fd < 0) return {p, std::strerror(errno)};
  ::close(fd);
  return {p, {}};
}

}  // namespace kelvo::tickets
