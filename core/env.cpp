/*
 * Implements Env and File on POSIX system calls. PosixEnv opens each file with O_CLOEXEC and hands
 * the descriptor to a PosixFile, which owns it and closes it when destroyed. Each failure is
 * thrown as std::system_error carrying errno and the file's name. Locks use the Linux
 * open-file-description fcntl commands, so they belong to one PosixFile and not to the process.
 * writeFileAtomically replaces a file through a temporary sibling, in the order open, write, sync,
 * close, keepAccess, rename, syncDir.
 */
#include "core/env.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "core/scope_guard.h"

namespace kelvo {

namespace {

[[noreturn]] void throwErrno(int err, const std::string& what) {
  throw std::system_error(err, std::generic_category(), what);
}

class PosixFile final : public File {
 public:
  PosixFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  std::size_t readAt(std::uint64_t offset, void* buf, std::size_t n) override {
    auto* p = static_cast<char*>(buf);
    std::size_t got = 0;
    // pread may return fewer bytes than asked, so the loop continues from where it stopped; EINTR
    // retries, and a return of 0 means end of file, which leaves a short count.
    while (got < n) {
      ssize_t r = ::pread(fd_, p + got, n - got, static_cast<off_t>(offset + got));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) throwErrno(errno, "read " + name_);
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    return got;
  }

  void writeAt(std::uint64_t offset, const void* buf, std::size_t n) override {
    const auto* p = static_cast<const char*>(buf);
    while (n > 0) {
      ssize_t w = ::pwrite(fd_, p, n, static_cast<off_t>(offset));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) throwErrno(errno, "write " + name_);
      // A write that moves no bytes is reported as ENOSPC, so the loop cannot spin forever.
      if (w == 0) throwErrno(ENOSPC, "write " + name_);
      p += w;
      n -= static_cast<std::size_t>(w);
      offset += static_cast<std::uint64_t>(w);
    }
  }

  std::uint64_t size() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throwErrno(errno, "stat " + name_);
    return static_cast<std::uint64_t>(st.st_size);
  }

  void truncate(std::uint64_t size) override {
    // An interrupted ftruncate is tried again; any other error throws.
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
      if (errno != EINTR) throwErrno(errno, "truncate " + name_);
  }

  void sync() override {
    if (::fdatasync(fd_) != 0) throwErrno(errno, "sync " + name_);
  }

  bool tryLock(LockKind kind, std::uint64_t start, std::uint64_t length) override {
    for (;;) {
      // F_OFD_SETLK does not wait: EAGAIN or EACCES mean another open holds a conflicting lock,
      // and any other errno throws.
      if (setLock(F_OFD_SETLK, kind == LockKind::Shared ? F_RDLCK : F_WRLCK, start, length) == 0) return true;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EACCES) return false;
      throwErrno(errno, "lock " + name_);
    }
  }

  void lockWait(LockKind kind, std::uint64_t start, std::uint64_t length) override {
    for (;;) {
      // F_OFD_SETLKW blocks until the lock is granted; a wait broken by a signal starts again.
      if (setLock(F_OFD_SETLKW, kind == LockKind::Shared ? F_RDLCK : F_WRLCK, start, length) == 0) return;
      if (errno == EINTR) continue;
      throwErrno(errno, "lock " + name_);
    }
  }

  // The fcntl result is not checked, so unlock never throws.
  void unlock(std::uint64_t start, std::uint64_t length) override { setLock(F_OFD_SETLK, F_UNLCK, start, length); }

  FileId identity() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throwErrno(errno, "stat " + name_);
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  }

 private:
  int setLock(int cmd, short type, std::uint64_t start, std::uint64_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(length);
    fl.l_pid = 0;  // required for OFD locks
    return ::fcntl(fd_, cmd, &fl);
  }

  int fd_;
  std::string name_;
};

class PosixEnv final : public Env {
 public:
  std::unique_ptr<File> open(const std::filesystem::path& path, OpenMode mode) override {
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::ReadOnly: flags |= O_RDONLY; break;
      case OpenMode::ReadWrite: flags |= O_RDWR; break;
      case OpenMode::ReadWriteCreate: flags |= O_RDWR | O_CREAT; break;
      case OpenMode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    }
    // An empty path is reported as ENOENT without calling open; mode 0666 applies only to a
    // created file, less the umask.
    int fd = path.empty() ? -1 : ::open(path.c_str(), flags, 0666);
    if (fd < 0) throwErrno(path.empty() ? ENOENT : errno, "open " + path.string());
    return std::make_unique<PosixFile>(fd, path.string());
  }

  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) throwErrno(errno, "rename " + from.string());
  }

  bool remove(const std::filesystem::path& path) override {
    if (::unlink(path.c_str()) == 0) return true;
    // A missing file gives false; every other error throws.
    if (errno == ENOENT) return false;
    throwErrno(errno, "remove " + path.string());
  }

  bool exists(const std::filesystem::path& path) override { return ::access(path.c_str(), F_OK) == 0; }

  std::optional<FileId> identityOf(const std::filesystem::path& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
      throwErrno(errno, "stat " + path.string());
    }
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  }

  void keepAccess(const std::filesystem::path& like, const std::filesystem::path& file) override {
    struct stat old{};
    // When `like` cannot be stat'ed, for instance because it does not exist yet, `file` keeps what
    // it was created with.
    if (::stat(like.c_str(), &old) != 0) return;
    // A uid of -1 leaves the owner unchanged; only the group is copied.
    if (::chown(file.c_str(), static_cast<uid_t>(-1), old.st_gid) != 0) {
      // not a member of that group: the file keeps ours
    }
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits of st_mode.
    if (::chmod(file.c_str(), old.st_mode & 07777) != 0) {
      // not our file: nothing to change
    }
  }
  void syncDir(const std::filesystem::path& dir) override {
    // A path with no directory part has an empty parent, which means the current directory.
    std::filesystem::path d = dir.empty() ? std::filesystem::path(".") : dir;
    int fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throwErrno(errno, "open " + d.string());
    int rc = ::fsync(fd);
    // errno is saved before close, which could overwrite it.
    int err = errno;
    ::close(fd);
    // Some file systems cannot sync a directory (EINVAL): their renames are durable as made.
    if (rc != 0 && err != EINVAL) throwErrno(err, "sync " + d.string());
  }
};

}  // namespace

Env& Env::system() {
  static PosixEnv env;
  return env;
}

std::filesystem::path temporaryPathFor(const std::filesystem::path& path) {
  static std::atomic<unsigned> serial{0};
  std::filesystem::path tmp = path;
  // The process id separates processes and the atomic serial separates calls within one process:
  // "data" becomes, for example, "data.tmp4321_0".
  tmp += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
  return tmp;
}

void writeFileAtomically(Env& env, const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path tmp = temporaryPathFor(path);
  // CreateNew fails with EEXIST rather than writing into a leftover file of the same name.
  std::unique_ptr<File> f = env.open(tmp, OpenMode::CreateNew);
  bool installed = false;
  // The guard runs on every exit. Once the rename has succeeded it does nothing; before that, it
  // closes the file before removing the temporary one.
  ScopeGuard cleanup([&] {
    if (installed) return;
    f.reset();
    try {
      env.remove(tmp);
    } catch (const std::system_error&) {
      // the temporary file stays behind; the target is untouched either way
    }
  });
  f->writeAt(0, bytes.data(), bytes.size());
  // The data is synced before the rename, so the name never points at a file whose contents are
  // not yet on disk.
  f->sync();
  f.reset();
  env.keepAccess(path, tmp);
  env.rename(tmp, path);
  installed = true;
  // The flag is already set here, so if syncDir throws the new file stays in place rather than
  // being removed.
  env.syncDir(path.parent_path());
}

}  // namespace kelvo
