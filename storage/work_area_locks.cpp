// A work area's locks: the current record's, the whole file's (docs/locking.md).
#include <algorithm>

#include "storage/file_lock.h"
#include "storage/storage_error.h"
#include "storage/work_area.h"

namespace kelvo {

using namespace storagecode;

bool WorkArea::recordLocked(std::uint32_t n) const {
  return exclusive_ || fileLocked_ || std::find(lockedRecords_.begin(), lockedRecords_.end(), n) != lockedRecords_.end();
}

void WorkArea::releaseRecordLocks() {
  if (!exclusive_)
    for (std::uint32_t n : lockedRecords_) table_->file().unlock(lockmap::kRecordBase + n, 1);
  lockedRecords_.clear();
}

void WorkArea::releaseFileLock() {
  if (fileLocked_ && !exclusive_) table_->file().unlock(lockmap::kFileLockStart, lockmap::kFileLockLength);
  fileLocked_ = false;
}

bool WorkArea::tryLockRecord() {
  requireWritable("DBRLOCK");
  flush();
  if (exclusive_) return true;
  releaseFileLock();
  releaseRecordLocks();
  if (eof_) return true;  // no record to protect; a lock here would guard the next append's number
  if (recno_ > lockmap::kMaxRecords) fail(gencode::kWrite, kLockRequired, "Record number beyond the lock map");
  if (!table_->file().tryLock(LockKind::Exclusive, lockmap::kRecordBase + recno_, 1)) return false;
  lockedRecords_.push_back(recno_);
  IndexLockGuard g(lockFd(), LockKind::Shared, journal_.get());
  loadRecord(recno_);  // what we hold the lock for is what is on disk now
  return true;
}

bool WorkArea::tryLockFile() {
  requireWritable("FLOCK");
  flush();
  if (exclusive_) {
    fileLocked_ = true;
    return true;
  }
  releaseRecordLocks();
  if (fileLocked_) return true;
  if (!table_->file().tryLock(LockKind::Exclusive, lockmap::kFileLockStart, lockmap::kFileLockLength)) return false;
  fileLocked_ = true;
  IndexLockGuard g(lockFd(), LockKind::Shared, journal_.get());
  table_->refreshCount();
  if (!eof_) loadRecord(recno_);
  return true;
}

void WorkArea::unlockAll() {
  if (!table_) return;
  flush();
  releaseRecordLocks();
  releaseFileLock();
}

WorkArea::KeyLock::KeyLock(WorkArea& a, std::string_view key) : a_(a), file_(nullptr) {
  a_.requireWritable("KEYLOCK");
  File* f = a_.lockFd();
  if (!f) return;
  std::uint32_t h = 2166136261u;  // FNV-1a: any spread will do, every workstation agrees
  for (char c : key) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  byte_ = lockmap::kKeyLockBase + static_cast<off_t>(h % lockmap::kKeyLockBytes);
  f->lockWait(LockKind::Exclusive, static_cast<std::uint64_t>(byte_), 1);
  file_ = f;
}

WorkArea::KeyLock::~KeyLock() {
  // A table closed meanwhile took the lock with its descriptor.
  if (file_ && a_.used() && a_.lockFd() == file_) file_->unlock(static_cast<std::uint64_t>(byte_), 1);
}

}  // namespace kelvo
