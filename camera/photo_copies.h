// The pictures' side of backup, purge, restore and check. A backup file "17122026.dbf"
// keeps its weighings' pictures in the folder "17122026.photos" beside it, laid out as the
// site's photos folder (YYYY/MM/name), so a restore puts each back where it was and an
// administrator can see which backup holds which picture. Every copy is written under a
// temporary name and renamed; nothing here ever overwrites a picture with another.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "camera/photo_files.h"

namespace kelvo::camera {

// The folder of a backup file's pictures.
std::filesystem::path backupPhotosFolder(const std::filesystem::path& backupFile);

struct PhotoCopy {
  std::uint32_t copied = 0;
  std::string failure;  // the file and the reason when a copy failed; empty when all went
};

// Copies the pictures of `weighings` into the backup's folder, which is made afresh (the
// pictures of an earlier backup under the same name go with the file they belonged to).
PhotoCopy backUpPhotos(const std::filesystem::path& photosRoot, const std::vector<WeighingKey>& weighings,
                       const std::filesystem::path& backupFile);

// Puts back every picture of the backup's folder that the site does not have.
PhotoCopy restorePhotos(const std::filesystem::path& photosRoot, const std::filesystem::path& backupFile);

// Removes the pictures of purged weighings that a backup in `backupDir` holds byte for byte;
// a picture no backup holds stays (kelvo-admin check lists it).
struct PhotoPurge {
  std::uint32_t removed = 0;
  std::uint32_t kept = 0;
};
PhotoPurge removeBackedUpPhotos(const std::filesystem::path& photosRoot, const std::vector<WeighingKey>& purged,
                                const std::filesystem::path& backupDir);

// The files under photosRoot that are no picture of any of `weighings` (relative paths,
// sorted): pictures whose weighing is gone, and anything else left there.
std::vector<std::filesystem::path> photosWithoutWeighing(const std::filesystem::path& photosRoot,
                                                          const std::vector<WeighingKey>& weighings);

}  // namespace kelvo::camera
