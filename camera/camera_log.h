// Camera.log in the site's data directory: one line per camera that gave no picture for a
// weighing, "YYYY-MM-DD hh:mm:ss CamN URL: reason", appended. The URL is shown without its
// user information, so the log never holds a camera password.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/clock.h"

namespace kelvo::camera {

// Appends one line; a log that cannot be written is let go (the weighing is saved and the
// operator is not to be stopped by a full log disk).
void logCameraFailure(const std::filesystem::path& log, Clock::TimePoint when, int camera, std::string_view url,
                      std::string_view reason);

}  // namespace kelvo::camera
