// The pictures of the site a workstation works on: the photos folder and Camera.log in
// the data directory (CDRV2), beside the weighings they belong to, so every workstation of
// the site sees them; and the key of the weighing WData stands on.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "camera/photo_files.h"

namespace kelvo {
class Runtime;
}

namespace kelvo::camera {

std::filesystem::path photosRoot(Runtime& rt);
std::filesystem::path cameraLogPath(Runtime& rt);

// The ticket numbers and dates of the record the work area `alias` stands on; nothing when
// no such table is open or it stands at its end.
std::optional<WeighingKey> currentWeighingKey(Runtime& rt, const std::string& alias = "WDATA");

// The path of the n-th picture (from 1) of the weighing WData stands on, in-pictures first
// (by camera), then out-pictures; empty when there is none. PHOTO(n) of the expressions.
std::string nthPhotoOfCurrentWeighing(Runtime& rt, int n);

}  // namespace kelvo::camera
