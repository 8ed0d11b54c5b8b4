// The lock map every workstation of a site shares (docs/locking.md), and the open-file-
// description locks that carry it. OFD locks belong to one open of a file, not to a
// process: two work areas, two Runtimes or two machines each open the table themselves and
// conflict with each other, and closing any other descriptor never drops them. All locks
// of a table live on its .DBF file, at offsets far beyond any real record data (they are
// advisory and never block reads or writes, so they only have to agree with each other).
// Each lock is one fcntl on the table's File (core/env.h).
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "core/env.h"

namespace kelvo {

namespace lockmap {
// Record n is the byte kRecordBase + n. The whole-file lock covers every record byte and
// the append byte, so it excludes record locks and appends of every other user.
inline constexpr off_t kRecordBase = 0x40000000;
inline constexpr off_t kAppendByte = 0x7FFFFF00;
inline constexpr off_t kFileLockStart = kRecordBase;
inline constexpr off_t kFileLockLength = kAppendByte - kRecordBase + 1;
// Shared open: read lock; exclusive open: write lock.
inline constexpr off_t kOpenByte = 0x7FFFFF01;
// Readers of the table's indexes hold a read lock while they walk a tree; a writer that
// changes keys holds the write lock.
inline constexpr off_t kIndexByte = 0x7FFFFF02;
// Key locks: a workstation that must find no record under a key and then add one (a truck's
// pending weigh-in) holds the byte of that key from the look to the commit. Keys share
// these bytes by a hash, so two keys may meet on one byte: they then wait for each other
// briefly, which is harmless.
inline constexpr off_t kKeyLockBase = 0x7FFFFF10;
inline constexpr off_t kKeyLockBytes = 0xE0;
inline constexpr std::uint32_t kMaxRecords = static_cast<std::uint32_t>(kAppendByte - kRecordBase - 1);
}  // namespace lockmap

class Journal;

// Holds the index lock of a table for one scope; does nothing without a file (exclusive use).
// With the table's journal, a journal left hot by a workstation that died in the middle of
// a save is rolled back first, under the write lock, before the holder reads anything.
// The write lock is also where a save makes sure its file is still the table's: a pack or
// a restore puts a new file in place by rename, and an open made before it would otherwise
// write into a file no name leads to any more (Journal::requireTableFile: one stat and
// one fstat, next to the fdatasync of the save). `sameFile` false leaves that to the
// caller (the open, which then opens the new file).
class IndexLockGuard {
 public:
  IndexLockGuard(File* f, LockKind kind, Journal* journal = nullptr, bool sameFile = true);
  ~IndexLockGuard();
  IndexLockGuard(const IndexLockGuard&) = delete;
  IndexLockGuard& operator=(const IndexLockGuard&) = delete;
  // The file was closed meanwhile (its locks went with it): nothing to let go of.
  void forget() { f_ = nullptr; }

 private:
  File* f_;
};

}  // namespace kelvo
