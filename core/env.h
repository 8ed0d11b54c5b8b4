// The one interface through which tables, indexes, journals and configuration files reach
// the disk: positioned reads and writes, append, size, truncate, sync, rename, remove and
// byte-range locks. Env::system() is the real one, on the system calls; tests put a fault-
// injecting one in its place (tests/support/fault_env.h) to fail the n-th write or sync or to
// "crash" by dropping everything not yet synced.
//
// Every failure is thrown as std::system_error carrying errno (EIO, ENOSPC, ENOENT...); the
// callers turn it into the run-time error of their subsystem, naming the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo {

enum class LockKind { Shared, Exclusive };

enum class OpenMode {
  ReadOnly,
  ReadWrite,        // an existing file
  ReadWriteCreate,  // created empty when missing
  CreateNew,        // a new file; fails with EEXIST when one is there
};

// Which file an open refers to: its device and inode. A file replaced by rename (a pack
// puts the packed table in place of the old one) gets another identity under the same
// name, while an open made before keeps the old file.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// One open of a file. Locks are Linux open-file-description locks: they belong to this open,
// conflict with every other open (of this process too) and go when it is closed.
class File {
 public:
  virtual ~File() = default;
  // Up to `n` bytes at `offset`; fewer only at the end of the file.
  virtual std::size_t readAt(std::uint64_t offset, void* buf, std::size_t n) = 0;
  // All `n` bytes at `offset` (a short write is retried; no room is ENOSPC).
  virtual void writeAt(std::uint64_t offset, const void* buf, std::size_t n) = 0;
  void append(const void* buf, std::size_t n) { writeAt(size(), buf, n); }
  virtual std::uint64_t size() = 0;
  virtual void truncate(std::uint64_t size) = 0;
  // The file's data on disk (fdatasync).
  virtual void sync() = 0;

  // One attempt; false when another open holds a conflicting lock.
  virtual bool tryLock(LockKind kind, std::uint64_t start, std::uint64_t length) = 0;
  // Waits until granted. Taking a lock of the other kind over a range held converts it.
  virtual void lockWait(LockKind kind, std::uint64_t start, std::uint64_t length) = 0;
  virtual void unlock(std::uint64_t start, std::uint64_t length) = 0;

  // The file this open refers to (fstat), whatever has happened to its name since.
  virtual FileId identity() = 0;

  // Reads exactly `n` bytes; false when the file ends first.
  bool readExact(std::uint64_t offset, void* buf, std::size_t n) { return readAt(offset, buf, n) == n; }
};

class Env {
 public:
  // The system calls. Stateless, shared by every workstation of the process.
  static Env& system();

  virtual ~Env() = default;
  virtual std::unique_ptr<File> open(const std::filesystem::path& path, OpenMode mode) = 0;
  // Replaces `to` by `from` in one step.
  virtual void rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // False when there was no such file.
  virtual bool remove(const std::filesystem::path& path) = 0;
  virtual bool exists(const std::filesystem::path& path) = 0;
  // The file at `path` now (stat); nullopt when there is none.
  virtual std::optional<FileId> identityOf(const std::filesystem::path& path) = 0;
  // Makes the directory's entries (a rename, a new or removed file) durable.
  virtual void syncDir(const std::filesystem::path& dir) = 0;
  // Gives `file` the group and permission bits of `like`, when `like` exists: a replaced
  // file of a site shared by a group stays shared. Best effort: for a file of another
  // account it does nothing, and the new file is this account's, as any file it creates.
  virtual void keepAccess(const std::filesystem::path& like, const std::filesystem::path& file) {
    (void)like;
    (void)file;
  }
};

// Writes `bytes` to a new temporary file beside `path`, syncs it, renames it over `path` and
// syncs the directory. A failure leaves `path` as it was, removes the temporary file and
// throws std::system_error.
void writeFileAtomically(Env& env, const std::filesystem::path& path, std::string_view bytes);

// The same through the system calls.
inline void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  writeFileAtomically(Env::system(), path, bytes);
}

// A name for a temporary file beside `path` that no other process picks at the same time.
std::filesystem::path temporaryPathFor(const std::filesystem::path& path);

}  // namespace kelvo
