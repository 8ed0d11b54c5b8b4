/*
 * Builds and reads back the folders and file names of weighing pictures, and writes picture files.
 * photoRelativeName checks the key (digit-only tickets, a set date) and is the one gate that
 * photoPath and photosOfWeighing pass through, so an unusable key gives an empty path rather than
 * a name. photoName and photoFolder format without checking. parsePhotoName reverses photoName for
 * cameras 1 to 4. writePhotoFile stands apart: it takes a full path and reports failure as text
 * instead of throwing.
 */
#include "camera/photo_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "core/text.h"

namespace kelvo::camera {

namespace {

// Empty text counts as not digits, so a pending weighing's empty ticket2 fails every out-side
// check.
bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

fs::path photoFolder(const fs::path& photosRoot, Date day) {
  char ym[16];
  std::snprintf(ym, sizeof ym, "%04d", day.year());
  char m[8];
  std::snprintf(m, sizeof m, "%02d", day.month());
  return photosRoot / ym / m;
}

std::string photoName(const WeighingKey& k, PhotoSide side, int camera) {
  std::string n = k.ticket1;
  if (side == PhotoSide::Out) n += "-" + k.ticket2;
  n += side == PhotoSide::In ? "-in-" : "-out-";
  return n + std::to_string(camera) + ".jpg";
}

std::string photoRelativeName(const WeighingKey& k, PhotoSide side, int camera) {
  // Ticket numbers are digits; anything else would let a damaged record name a path
  // outside the photos folder.
  if (!allDigits(k.ticket1)) return {};
  // Out-pictures need both tickets: while ticket2 is still empty no out-name is built, and
  // photosOfWeighing finds only in-pictures.
  if (side == PhotoSide::Out && !allDigits(k.ticket2)) return {};
  Date day = side == PhotoSide::In ? k.dayIn : k.dayOut;
  if (day.empty()) return {};
  char folder[16];
  // This is the same year/month layout as photoFolder, but built as text with forward slashes, the
  // form this function returns.
  std::snprintf(folder, sizeof folder, "%04d/%02d/", day.year(), day.month());
  return folder + photoName(k, side, camera);
}

fs::path photoPath(const fs::path& photosRoot, const WeighingKey& k, PhotoSide side, int camera) {
  std::string rel = photoRelativeName(k, side, camera);
  if (rel.empty()) return {};
  return photosRoot / rel;
}

std::vector<fs::path> photosOfWeighing(const fs::path& photosRoot, const WeighingKey& k) {
  std::vector<fs::path> v;
  for (PhotoSide side : {PhotoSide::In, PhotoSide::Out}) {
    // Cameras 1 to 4 are the range parsePhotoName accepts, so at most eight paths come back,
    // in-side first.
    for (int c = 1; c <= 4; ++c) {
      fs::path p = photoPath(photosRoot, k, side, c);
      std::error_code ec;
      // The error_code overload keeps an unreadable path from throwing; such a path is simply left
      // out.
      if (!p.empty() && fs::is_regular_file(p, ec)) v.push_back(p);
    }
  }
  return v;
}

std::optional<PhotoName> parsePhotoName(std::string_view name) {
  if (!name.ends_with(".jpg")) return std::nullopt;
  name.remove_suffix(4);
  // Traced on "0000000012-0000000034-out-2.jpg": the last dash leaves "2" as the camera, then
  // "-out" is cut and the first dash splits the two tickets. The camera must be exactly one digit
  // from 1 to 4.
  std::size_t dash = name.rfind('-');
  if (dash == std::string_view::npos || dash + 2 != name.size() || name[dash + 1] < '1' || name[dash + 1] > '4')
    return std::nullopt;
  PhotoName p;
  p.camera = name[dash + 1] - '0';
  name = name.substr(0, dash);
  if (name.ends_with("-in")) {
    p.side = PhotoSide::In;
    p.ticket1 = std::string(name.substr(0, name.size() - 3));
    if (!allDigits(p.ticket1)) return std::nullopt;
    return p;
  }
  if (!name.ends_with("-out")) return std::nullopt;
  p.side = PhotoSide::Out;
  name.remove_suffix(4);
  std::size_t mid = name.find('-');
  if (mid == std::string_view::npos) return std::nullopt;
  p.ticket1 = std::string(name.substr(0, mid));
  p.ticket2 = std::string(name.substr(mid + 1));
  if (!allDigits(p.ticket1) || !allDigits(p.ticket2)) return std::nullopt;
  return p;
}

std::string writePhotoFile(const fs::path& path, const std::string& bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return path.parent_path().string() + ": " + ec.message();
  fs::path temp = path;
  // The process id in the temporary name keeps two processes writing the same picture from sharing
  // one temporary file. Because the file is in the target's folder, rename replaces the target in
  // one step.
  temp += ".tmp" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return temp.string() + ": " + std::strerror(errno);
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A write interrupted by a signal is retried; any other failure, or a write of nothing, ends
    // the loop.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  int err = ok ? 0 : errno;
  // fsync comes before rename, so the renamed file's contents are on disk and not only in the
  // cache.
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    err = errno;
  }
  ::close(fd);
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    // The temporary file is removed on any failure; EIO is reported when no errno was recorded.
    return path.string() + ": " + std::strerror(err ? err : EIO);
  }
  return {};
}

}  // namespace kelvo::camera
