#include "devices/termios_ports.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <linux/serial.h>

#include <cerrno>
#include <cstring>

namespace kelvo {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

struct SpeedEntry {
  int baud;
  speed_t speed;
};
constexpr SpeedEntry kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

int remainingMs(steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

class TermiosPort final : public SerialPort {
 public:
  TermiosPort(int fd, std::string device) : fd_(fd), device_(std::move(device)) { baseline_ = counters(); }
  ~TermiosPort() override {
    // Give back the line as we found it for the next opener; the lock goes with the descriptor.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
  }
  TermiosPort(const TermiosPort&) = delete;
  TermiosPort& operator=(const TermiosPort&) = delete;

  bool configure(const LineConfig& c) override {
    speed_t speed;
    if (!termiosSpeed(c.baud, &speed)) return false;
    termios t{};
    if (::tcgetattr(fd_, &t) != 0) return false;
    // Raw bytes both ways: an indicator's CR must arrive as CR, nothing may be echoed back
    // and no byte may be taken as a signal or as flow control.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | IGNPAR);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD;
    switch (c.dataBits) {
      case 5: t.c_cflag |= CS5; break;
      case 6: t.c_cflag |= CS6; break;
      case 7: t.c_cflag |= CS7; break;
      default: t.c_cflag |= CS8; break;
    }
    // A byte with a wrong parity bit is delivered as a 0 byte (INPCK without IGNPAR or
    // PARMRK): below code 32, so the frame scan treats it like any other damaged byte.
    t.c_iflag &= ~INPCK;
    switch (c.parity) {
      case Parity::None: break;
      case Parity::Even: t.c_cflag |= PARENB; t.c_iflag |= INPCK; break;
      case Parity::Odd: t.c_cflag |= PARENB | PARODD; t.c_iflag |= INPCK; break;
      case Parity::Mark: t.c_cflag |= PARENB | CMSPAR | PARODD; t.c_iflag |= INPCK; break;
      case Parity::Space: t.c_cflag |= PARENB | CMSPAR; t.c_iflag |= INPCK; break;
    }
    if (c.stopBits == 2) t.c_cflag |= CSTOPB;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0) return false;
    if (::tcsetattr(fd_, TCSANOW, &t) == 0) return true;
    // A pseudo-terminal carries 8 bits without a parity bit whatever it is told, and the C
    // library reports that as a refusal although the kernel applied the rest. The simulator
    // and the tests live on pseudo-terminals, so accept it there when the rate took.
    termios now{};
    return errno == EINVAL && isPseudoTerminal() && ::tcgetattr(fd_, &now) == 0 && ::cfgetispeed(&now) == speed &&
           (now.c_lflag & ICANON) == 0;
  }

  std::size_t take(std::span<char> buf) override {
    if (buf.empty()) return 0;
    for (;;) {
      ssize_t n = ::read(fd_, buf.data(), buf.size());
      if (n > 0) return static_cast<std::size_t>(n);
      if (n == 0) return 0;
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return 0;
      if (errno == EIO || errno == ENODEV || errno == ENXIO) {
        lost_ = true;
      } else {
        flags_ |= serial_error::kIo;
      }
      return 0;
    }
  }

  WaitResult waitReadable(milliseconds timeout) override {
    if (lost_) return WaitResult::LineLost;
    auto deadline = steady_clock::now() + timeout;
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      int r = ::poll(&p, 1, remainingMs(deadline));
      if (r < 0) {
        if (errno == EINTR) continue;
        flags_ |= serial_error::kIo;
        return WaitResult::TimedOut;
      }
      if (r == 0) return WaitResult::TimedOut;
      // A hung-up line reports readable for ever; say so rather than let a caller spin.
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        lost_ = true;
        return WaitResult::LineLost;
      }
      if (p.revents & POLLIN) return WaitResult::Ready;
    }
  }

  std::size_t write(std::string_view bytes) override {
    std::size_t done = 0;
    auto deadline = steady_clock::now() + std::chrono::seconds(2);
    while (done < bytes.size()) {
      ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        // The transmit buffer is full: wait for room, but not for ever (a line held by flow
        // control or a dead adapter must not freeze the operator's screen).
        pollfd p{fd_, POLLOUT, 0};
        int left = remainingMs(deadline);
        if (left == 0 || ::poll(&p, 1, left) <= 0 || (p.revents & (POLLHUP | POLLERR))) break;
        continue;
      }
      if (n < 0 && (errno == EIO || errno == ENODEV || errno == ENXIO)) lost_ = true;
      else flags_ |= serial_error::kIo;
      break;
    }
    if (done > 0) ::tcdrain(fd_);
    return done;
  }

  unsigned errors() override {
    unsigned f = flags_;
    flags_ = 0;
    serial_icounter_struct now = counters();
    if (now.overrun != baseline_.overrun || now.buf_overrun != baseline_.buf_overrun) f |= serial_error::kOverrun;
    if (now.parity != baseline_.parity) f |= serial_error::kParity;
    if (now.frame != baseline_.frame) f |= serial_error::kFraming;
    if (now.brk != baseline_.brk) f |= serial_error::kBreak;
    baseline_ = now;
    if (lost_) f |= serial_error::kLineLost;
    return f;
  }

  const std::string& device() const override { return device_; }

 private:
  bool isPseudoTerminal() const {
    struct stat st {};
    // Unix98 pseudo-terminal slaves have the major numbers 136 to 143.
    return ::fstat(fd_, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
  }

  // The UART's error counters. Pseudo-terminals and some adapters keep none; then they
  // stay zero and only hang-ups and failed reads show as errors.
  serial_icounter_struct counters() const {
    serial_icounter_struct c{};
    if (::ioctl(fd_, TIOCGICOUNT, &c) != 0) c = {};
    return c;
  }

  int fd_;
  std::string device_;
  serial_icounter_struct baseline_{};
  unsigned flags_ = 0;
  bool lost_ = false;
};

void setWhy(std::string* why, std::string text) {
  if (why) *why = std::move(text);
}

}  // namespace

bool termiosSpeed(int baud, unsigned* speed) {
  for (const SpeedEntry& e : kSpeeds) {
    if (e.baud == baud) {
      *speed = e.speed;
      return true;
    }
  }
  return false;
}

std::unique_ptr<SerialPort> openTermiosPort(const std::string& path, std::string* why) {
  if (path.empty()) {
    setWhy(why, "no device is set for this port");
    return nullptr;
  }
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    setWhy(why, path + ": " + std::strerror(errno));
    return nullptr;
  }
  if (!::isatty(fd)) {
    ::close(fd);
    setWhy(why, path + ": not a serial port");
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    ::close(fd);
    setWhy(why, path + (e == EWOULDBLOCK ? ": busy (another program has it open)" : ": " + std::string(std::strerror(e))));
    return nullptr;
  }
  // Also refuse openers that do not take the lock (terminal programs); root is exempt,
  // which is why the lock above comes first.
  ::ioctl(fd, TIOCEXCL);
  ::tcflush(fd, TCIOFLUSH);
  return std::make_unique<TermiosPort>(fd, path);
}

std::unique_ptr<SerialPort> TermiosPorts::open(int comNumber, std::size_t, std::size_t, std::string* why) {
  std::string path = map_.device(comNumber);
  if (path.empty()) {
    setWhy(why, "COM" + std::to_string(comNumber) + " is not a port of this workstation");
    return nullptr;
  }
  return openTermiosPort(path, why);
}

}  // namespace kelvo
