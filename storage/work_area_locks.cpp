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
}  // namespace kelvo
