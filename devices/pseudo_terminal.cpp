/*
 * The constructor opens a pseudo-terminal pair, holds both ends non-blocking, and puts the slave
 * end in raw mode. send() writes the master end and receive() reads it, while settle() and
 * waitForProgram() poll the slave and master ends. hangUp() closes both ends and marks them -1, so
 * later calls return at once.
 */
#include "devices/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kelvo {

namespace {
[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }
}  // namespace

PseudoTerminal::PseudoTerminal() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0) fail("posix_openpt");
  // The slave end cannot be opened until grantpt and unlockpt have succeeded on the master.
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    // errno is saved across close() so that the exception reports the failing call's error.
    int e = errno;
    ::close(master_);
    errno = e;
    fail("grantpt/unlockpt");
  }
  char name[128];
  if (::ptsname_r(master_, name, sizeof name) != 0) {
    int e = errno;
    ::close(master_);
    errno = e;
    fail("ptsname_r");
  }
  slavePath_ = name;
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave_ < 0) {
    int e = errno;
    ::close(master_);
    errno = e;
    fail("open pseudo-terminal slave");
  }
  termios t{};
  if (::tcgetattr(slave_, &t) == 0) {
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
  }
}

PseudoTerminal::~PseudoTerminal() {
  hangUp();
  if (!link_.empty()) {
    std::error_code ec;
    std::filesystem::remove(link_, ec);
  }
}

void PseudoTerminal::linkAs(const std::filesystem::path& link) {
  std::error_code ec;
  // Only an existing symbolic link is removed; any other file at that path stays, and
  // create_symlink then throws.
  if (std::filesystem::is_symlink(link, ec)) std::filesystem::remove(link, ec);
  std::filesystem::create_symlink(slavePath_, link);  // throws filesystem_error (a system_error)
  link_ = link;
}

std::size_t PseudoTerminal::send(std::string_view bytes) {
  if (master_ < 0) return 0;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EAGAIN: the line is full and nobody reads it
    }
  }
  return done;
}

bool PseudoTerminal::settle(std::chrono::milliseconds timeout) {
  if (slave_ < 0) return false;
  pollfd p{slave_, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, static_cast<int>(timeout.count()));
  } while (r < 0 && errno == EINTR);
  return r > 0 && (p.revents & POLLIN);
}

bool PseudoTerminal::waitForProgram(std::chrono::milliseconds timeout) {
  if (master_ < 0) return false;
  pollfd p{master_, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, static_cast<int>(timeout.count()));
  } while (r < 0 && errno == EINTR);
  return r > 0 && (p.revents & POLLIN);
}

std::string PseudoTerminal::receive(std::chrono::milliseconds timeout) {
  std::string out;
  if (master_ < 0) return out;
  // With a zero timeout this only drains what is already there. The loop reads until the
  // non-blocking read returns nothing or fails.
  if (timeout.count() > 0) waitForProgram(timeout);
  char buf[1024];
  for (;;) {
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return out;
  }
}

void PseudoTerminal::hangUp() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
  slave_ = master_ = -1;
}

}  // namespace kelvo
