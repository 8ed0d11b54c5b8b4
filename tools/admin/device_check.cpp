/*
 * Runs the checks a serial device must pass, from the cheapest to the most specific, and returns
 * the first failure as a message, or nullopt once the device opens and answers as a terminal.
 */
#include "tools/admin/device_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/admin/translation.h"

namespace kelvo::admin {

std::optional<std::string> deviceProblem(const std::string& device) {
  struct stat st{};
  if (device.empty()) return std::string(tr("no device is configured for it"));
  if (::stat(device.c_str(), &st) != 0) return device + ": " + std::strerror(errno);
  if (!S_ISCHR(st.st_mode))
    return textf(S_ISREG(st.st_mode) ? tr("%s is not a serial device (a regular file)")
                                     : tr("%s is not a serial device (not a character device)"),
                 device.c_str());
  // O_NONBLOCK keeps open from waiting on the line, and O_NOCTTY keeps the port from becoming the
  // controlling terminal; errno is saved at once because building the message may change it.
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    std::string why = device + ": " + std::strerror(e);
    if (e == EACCES) why += tr(" (the account needs the group that owns it, usually dialout)");
    if (e == EBUSY) why += tr(" (another program holds the port)");
    return why;
  }
  termios t{};
  bool tty = ::tcgetattr(fd, &t) == 0;
  ::close(fd);
  if (!tty) return textf(tr("%s is not a serial port (%s)"), device.c_str(), std::strerror(errno));
  return std::nullopt;
}

}  // namespace kelvo::admin
