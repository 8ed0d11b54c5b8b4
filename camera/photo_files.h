// Where a weighing's pictures live: the site's data directory, "photos/YYYY/MM/", by the
// date of the weighing they were taken at (weigh-in date for the in-pictures, weigh-out
// date for the out-pictures). Names come from the ticket numbers, the side and the camera:
//   "0000000012-in-1.jpg"               the weigh-in 0000000012, camera 1
//   "0000000012-0000000034-out-2.jpg"   its weigh-out 0000000034, camera 2
// so a weighing's pictures are found from its record alone, and a picture whose weighing
// is gone can be told from its name. A picture is written under a temporary name in the
// same folder, synced and renamed, so a reader never sees half a picture.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"

namespace kelvo::camera {

namespace fs = std::filesystem;

enum class PhotoSide { In, Out };

// What names a weighing's pictures: its ticket numbers and dates as WData holds them.
struct WeighingKey {
  std::string ticket1;  // blanks trimmed
  Date dayIn;
  std::string ticket2;  // empty while the weighing is pending
  Date dayOut;
};

fs::path photoFolder(const fs::path& photosRoot, Date day);
std::string photoName(const WeighingKey& k, PhotoSide side, int camera);
// The picture's path, or empty when the key cannot name one (no ticket number or date).
fs::path photoPath(const fs::path& photosRoot, const WeighingKey& k, PhotoSide side, int camera);

// The same relative to the photos folder, "YYYY/MM/name", as text; empty as above.
std::string photoRelativeName(const WeighingKey& k, PhotoSide side, int camera);

// The pictures of a weighing that exist: in-pictures by camera number, then out-pictures.
std::vector<fs::path> photosOfWeighing(const fs::path& photosRoot, const WeighingKey& k);

// A picture's name read back: nullopt for a file that is not one of ours.
struct PhotoName {
  std::string ticket1;
  std::string ticket2;
  PhotoSide side = PhotoSide::In;
  int camera = 0;
};
std::optional<PhotoName> parsePhotoName(std::string_view fileName);

// Writes `bytes` to `path` (creating its folders) under a temporary name, syncs, renames.
// Empty on success, else what went wrong.
std::string writePhotoFile(const fs::path& path, const std::string& bytes);

}  // namespace kelvo::camera
