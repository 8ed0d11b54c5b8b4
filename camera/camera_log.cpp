/*
 * Formats one camera failure as a line stamped in local time, with the URL passed through
 * urlForLog so no user or password reaches the file, and appends it to the log; when the log
 * cannot be opened the line is dropped without any error.
 */
#include "camera/camera_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "camera/camera_settings.h"

namespace kelvo::camera {

void logCameraFailure(const std::filesystem::path& log, Clock::TimePoint when, int camera, std::string_view url,
                      std::string_view reason) {
  std::time_t t = Clock::TimePoint::clock::to_time_t(when);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  std::string line = std::string(stamp) + " Cam" + std::to_string(camera) + " " + urlForLog(url) + ": " +
                     std::string(reason) + "\n";
  // O_CREAT with mode 0644 makes the log on its first failure, and O_CLOEXEC keeps the descriptor
  // out of any child process.
  int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // One write with O_APPEND: lines of two workstations never interleave.
  [[maybe_unused]] ssize_t n = ::write(fd, line.data(), line.size());
  ::close(fd);
}

}  // namespace kelvo::camera
