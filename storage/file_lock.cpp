#include "storage/file_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

namespace kelvo {

namespace {
int setLock(int fd, int cmd, short type, off_t start, off_t length) {
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  fl.l_pid = 0;  // required for OFD locks
  return ::fcntl(fd, cmd, &fl);
}
short typeOf(LockKind k) { return k == LockKind::Shared ? F_RDLCK : F_WRLCK; }
}  // namespace

bool tryLockRange(int fd, LockKind kind, off_t start, off_t length) {
  for (;;) {
    if (setLock(fd, F_OFD_SETLK, typeOf(kind), start, length) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return false;
    throw std::system_error(errno, std::generic_category(), "lock");
  }
}

void lockRangeWait(int fd, LockKind kind, off_t start, off_t length) {
  for (;;) {
    if (setLock(fd, F_OFD_SETLKW, typeOf(kind), start, length) == 0) return;
    if (errno == EINTR) continue;
    throw std::system_error(errno, std::generic_category(), "lock");
  }
}

void unlockRange(int fd, off_t start, off_t length) { setLock(fd, F_OFD_SETLK, F_UNLCK, start, length); }

}  // namespace kelvo
