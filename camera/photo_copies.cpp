/*
 * Backs up, restores, purges and checks pictures by the relative names photoRelativeName gives.
 * possiblePhotos lists the up to eight names (two sides, cameras 1..4) a weighing may have, and
 * each operation looks only at those names or at files that parsePhotoName accepts. Backup fills a
 * temporary folder and renames it to the backup's .photos folder; restore copies back only what
 * the site lacks; purge deletes a site picture only when some .photos folder holds the same bytes;
 * the check lists files under the photos root that match no known name.
 */
#include "camera/photo_copies.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <unordered_set>
#include <system_error>

#include <unistd.h>

namespace kelvo::camera {

namespace fs = std::filesystem;

namespace {

bool readWhole(const fs::path& p, std::string& out) {
  std::ifstream f(p, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), {});
  // False when the file cannot be opened or a read error occurs; bytes read are in out.
  return !f.bad();
}

// The paths a weighing's pictures may have, relative to the photos folder.
std::vector<std::string> possiblePhotos(const WeighingKey& k) {
  std::vector<std::string> v;
  for (PhotoSide side : {PhotoSide::In, PhotoSide::Out})
    for (int c = 1; c <= 4; ++c)
      if (std::string p = photoRelativeName(k, side, c); !p.empty()) v.push_back(std::move(p));
  return v;
}

}  // namespace

fs::path backupPhotosFolder(const fs::path& backupFile) {
  fs::path p = backupFile;
  // "17122026.dbf" gives "17122026.photos" in the same directory.
  return p.replace_extension(".photos");
}

PhotoCopy backUpPhotos(const fs::path& photosRoot, const std::vector<WeighingKey>& weighings,
                       const fs::path& backupFile) {
  PhotoCopy r;
  const fs::path folder = backupPhotosFolder(backupFile);
  fs::path fresh = folder;
  // The process id keeps two processes out of each other's temporary folder; a leftover of the
  // same name is removed first.
  fresh += ".tmp" + std::to_string(::getpid());
  std::error_code ec;
  fs::remove_all(fresh, ec);
  std::string bytes;
  for (const WeighingKey& k : weighings) {
    for (const std::string& rel : possiblePhotos(k)) {
      fs::path from = photosRoot / rel;
      // A picture the weighing never had is skipped, not counted as a failure.
      if (!fs::is_regular_file(from, ec)) continue;
      if (!readWhole(from, bytes)) {
        r.failure = from.string() + ": cannot be read";
      } else {
        r.failure = writePhotoFile(fresh / rel, bytes);
      }
      if (!r.failure.empty()) {
        // The first failure removes the partial folder and returns with the count of pictures
        // copied so far.
        fs::remove_all(fresh, ec);
        return r;
      }
      ++r.copied;
    }
  }
  // The folder is replaced only once complete: a backup that fails keeps the earlier one.
  fs::remove_all(folder, ec);
  // With no picture copied, the backup ends with no folder at all.
  if (r.copied == 0) {
    fs::remove_all(fresh, ec);
    return r;
  }
  fs::rename(fresh, folder, ec);
  // A failed rename reports the folder and the system's message.
  if (ec) r.failure = folder.string() + ": " + ec.message();
  return r;
}

PhotoCopy restorePhotos(const fs::path& photosRoot, const fs::path& backupFile) {
  PhotoCopy r;
  const fs::path folder = backupPhotosFolder(backupFile);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return r;
  std::string bytes;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || !parsePhotoName(it->path().filename().string())) continue;
    // The relative path keeps the YYYY/MM layout, so each picture returns to where it was.
    fs::path to = photosRoot / fs::relative(it->path(), folder, ec);
    if (fs::exists(to, ec)) continue;  // the site's own picture stays
    if (!readWhole(it->path(), bytes)) r.failure = it->path().string() + ": cannot be read";
    else r.failure = writePhotoFile(to, bytes);
    // Stops at the first failure; pictures already put back remain.
    if (!r.failure.empty()) return r;
    ++r.copied;
  }
  return r;
}

PhotoPurge removeBackedUpPhotos(const fs::path& photosRoot, const std::vector<WeighingKey>& purged,
                                const fs::path& backupDir) {
  PhotoPurge r;
  std::error_code ec;
  std::vector<fs::path> backups;
  for (auto it = fs::directory_iterator(backupDir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->path().extension() == ".photos" && it->is_directory(ec)) backups.push_back(it->path());
  std::string mine, theirs;
  for (const WeighingKey& k : purged) {
    for (const std::string& rel : possiblePhotos(k)) {
      fs::path p = photosRoot / rel;
      if (!fs::is_regular_file(p, ec)) continue;
      bool backedUp = false;
      if (readWhole(p, mine))
        for (const fs::path& b : backups)
          if (readWhole(b / rel, theirs) && theirs == mine) backedUp = true;
      // A picture whose removal fails is also counted as kept.
      if (backedUp && fs::remove(p, ec)) ++r.removed;
      else ++r.kept;
    }
  }
  return r;
}

std::vector<fs::path> photosWithoutWeighing(const fs::path& photosRoot, const std::vector<WeighingKey>& weighings) {
  // Names as strings: comparing paths goes element by element and costs seconds on a
  // year's weighings.
  std::unordered_set<std::string> known;
  // Room for up to eight names per weighing.
  known.reserve(weighings.size() * 8);
  for (const WeighingKey& k : weighings)
    for (std::string& rel : possiblePhotos(k)) known.insert(std::move(rel));
  std::vector<fs::path> stray;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(photosRoot, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_directory(ec)) continue;
    fs::path rel = fs::relative(it->path(), photosRoot, ec);
    // Compared as generic strings, with "/" separators, against the names from possiblePhotos.
    if (!known.count(rel.generic_string())) stray.push_back(rel);
  }
  // Sorted so the listing has a stable order.
  std::sort(stray.begin(), stray.end());
  return stray;
}

}  // namespace kelvo::camera
