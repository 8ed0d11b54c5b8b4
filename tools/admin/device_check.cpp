#include "tools/admin/device_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelvo::admin {

std::optional<std::string> deviceProblem(const std::string& device) {
  struct stat st{};
  if (device.empty()) return "no device is configured for it";
  if (::stat(device.c_str(), &st) != 0) return device + ": " + std::strerror(errno);
  if (!S_ISCHR(st.st_mode)) return device + " is not a serial device (" + (S_ISREG(st.st_mode) ? "a regular file" : "not a character device") + ")";
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    std::string why = device + ": " + std::strerror(e);
    if (e == EACCES) why += " (the account needs the group that owns it, usually dialout)";
    if (e == EBUSY) why += " (another program holds the port)";
    return why;
  }
  termios t{};
  bool tty = ::tcgetattr(fd, &t) == 0;
  ::close(fd);
  if (!tty) return device + " is not a serial port (" + std::strerror(errno) + ")";
  return std::nullopt;
}

}  // namespace kelvo::admin
