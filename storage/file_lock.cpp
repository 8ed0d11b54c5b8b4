#include "storage/file_lock.h"

#include "storage/journal.h"

namespace kelvo {

IndexLockGuard::IndexLockGuard(File* f, LockKind kind, Journal* journal, bool sameFile) : f_(f) {
  if (!f_) return;
  if (journal && journal->heldTogether()) {
    // A save of several tables holds the write lock until it ends; taking the read lock on
    // the same open would turn it into a read lock, and letting go would drop it.
    f_ = nullptr;
    return;
  }
  f_->lockWait(kind, lockmap::kIndexByte, 1);
  if (journal && kind == LockKind::Exclusive && sameFile) {
    try {
      journal->requireTableFile(*f_);
    } catch (...) {
      f_->unlock(lockmap::kIndexByte, 1);
      throw;
    }
  }
  if (!journal || !journal->hot()) return;
  if (journal->readOnly()) {
    // The writer died (it would hold the write lock), and this open may not undo its save.
    f_->unlock(lockmap::kIndexByte, 1);
    f_ = nullptr;
    journal->recover();  // refuses
    return;
  }
  try {
    if (kind == LockKind::Shared) {
      // Two readers turning their read locks into write locks would wait for each other:
      // let go first, then take the write lock and look again.
      f_->unlock(lockmap::kIndexByte, 1);
      f_->lockWait(LockKind::Exclusive, lockmap::kIndexByte, 1);
    }
    if (journal->hot()) journal->recover();
    if (kind == LockKind::Shared) f_->lockWait(LockKind::Shared, lockmap::kIndexByte, 1);  // converts
  } catch (...) {
    f_->unlock(lockmap::kIndexByte, 1);
    throw;
  }
}

IndexLockGuard::~IndexLockGuard() {
  if (f_) f_->unlock(lockmap::kIndexByte, 1);
}

}  // namespace kelvo
