// A work area's saves: append, writing a changed record with its keys through the table's
// journal, commit.
#include <cstring>
#include <functional>

#include "storage/file_lock.h"
#include "storage/journal.h"
#include "storage/storage_error.h"
#include "storage/sync_together.h"
#include "storage/work_area.h"

namespace kelvo {

using namespace storagecode;

bool WorkArea::append() {
  requireWritable("DBAPPEND");
  flush();
  refuseDamagedIndexes();  // the new record's keys could not go in: the table stays as it is
  found_ = false;
  bof_ = false;
  if (exclusive_) {
    std::uint32_t n = table_->recordCount() + 1;
    table_->setCount(n);
    unwrittenTail_ = true;
    headerDirty_ = true;
    recno_ = n;
  } else {
    if (!fileLocked_) {
      while (!table_->file().tryLock(LockKind::Exclusive, lockmap::kAppendByte, 1)) {
        ErrorDescription d =
            storageError(gencode::kAppendLock, kAppendLock, "Append lock failed", table_->path().string());
        d.canRetry = true;
        d.canDefault = true;
        if (rt_.raise(d).kind != ErrorAnswer::Kind::Retry) return false;
      }
      releaseRecordLocks();
    }
    std::uint32_t n;
    try {
      // Under the index write lock too: no save is half made (or left hot) meanwhile.
      IndexLockGuard g(lockFd(), LockKind::Exclusive, journal_.get());
      table_->refreshCount();
      if (table_->recordCount() >= lockmap::kMaxRecords)
        fail(gencode::kWrite, kWrite, "Write error: the table is full");
      n = table_->appendRecord(blank_.data(), today(), true);
      if (!fileLocked_) {
        table_->file().lockWait(LockKind::Exclusive, lockmap::kRecordBase + n, 1);
        lockedRecords_.push_back(n);
      }
    } catch (...) {
      if (!fileLocked_) table_->file().unlock(lockmap::kAppendByte, 1);
      throw;
    }
    if (!fileLocked_) table_->file().unlock(lockmap::kAppendByte, 1);
    recno_ = n;
  }
  rec_ = blank_;
  eof_ = false;
  pos_.reset();
  pendingInsert_ = true;
  dirty_ = false;
  oldKeys_.clear();
  afterMove();
  return true;
}

void WorkArea::flush() {
  if (!table_ || (!dirty_ && !pendingInsert_)) return;
  if (readAhead_) {  // the batch's order may no longer be the index's
    batch_.clear();
    batchSize_ = kBatchAfterWrite;
  }
  std::vector<std::string> keys = computeKeys();
  bool insert = pendingInsert_;
  auto writeAll = [&] {
    if (unwrittenTail_)
      table_->writeRecord(recno_, rec_.data(), true);
    else if (dirty_)
      table_->writeRecord(recno_, rec_.data());
    for (std::size_t i = 0; i < indexes_.size(); ++i) {
      NtxFile& f = *indexes_[i].file;
      if (insert) {
        f.insert(keys[i], recno_);
      } else if (i < oldKeys_.size() && oldKeys_[i] != keys[i]) {
        f.remove(oldKeys_[i], recno_);
        f.insert(keys[i], recno_);
      }
    }
  };
  if (exclusive_) {
    // Held in the save that runs until commit or close: nothing here reaches the files.
    try {
      writeAll();
    } catch (...) {
      if (unwrittenTail_) {  // the new record never reached the file: it does not exist
        table_->setCount(recno_ - 1);
        unwrittenTail_ = pendingInsert_ = dirty_ = false;
        toEof();
      }
      throw;
    }
  } else {
    // The record and its keys change together, under the lock readers take, as one save.
    IndexLockGuard g(lockFd(), LockKind::Exclusive, journal_.get());
    journal_->begin();
    try {
      writeAll();
      journal_->commit();
    } catch (const std::system_error& e) {
      abandonSave();
      fail(gencode::kWrite, kWrite, std::string("Write error: ") + std::strerror(e.code().value()) +
                                           "; the record and its keys are as they were");
    } catch (...) {
      abandonSave();
      throw;
    }
  }
  unwrittenTail_ = false;
  dirty_ = pendingInsert_ = false;
  oldKeys_.clear();
  if (order_ > 0) pos_ = Pos{keys[static_cast<std::size_t>(order_ - 1)], recno_};
}

// A save that failed: the files are as they were before it (the journal put them back);
// what this area read of them may not be.
void WorkArea::abandonSave() {
  try {
    journal_->discard();
  } catch (const std::exception&) {
    // the journal stays hot; the next one to take the index lock rolls it back
  }
  for (AttachedIndex& ix : indexes_) ix.file->invalidate();
  pos_.reset();
}

// Exclusive use: everything since the last commit goes to disk as one save.
void WorkArea::commitSave() {
  try {
    journal_->commit();
  } catch (const std::system_error& e) {
    bool retry = journal_->active();
    if (!retry) {
      // A spill had reached the files: they are back as they were at the last commit, and so
      // must be what this area holds.
      abandonSave();
      table_->refreshCount();
      headerDirty_ = false;
      toEof();
      journal_->begin();
    }
    fail(gencode::kWrite, kWrite,
         std::string("Write error: ") + std::strerror(e.code().value()) +
             (retry ? "; nothing was written, the changes are kept for another commit"
                    : "; the changes since the last commit were undone"));
  }
  journal_->begin();
}

void WorkArea::commit() {
  if (!table_) return;
  flush();
  if (headerDirty_) {
    table_->writeHeader(today());
    headerDirty_ = false;
  }
  if (exclusive_) {
    for (AttachedIndex& ix : indexes_) ix.file->flush();  // what exclusive use held
    commitSave();
    return;
  }
  // Every save reached the disk when it was made (the journal syncs it); appends write
  // outside a save, so the table and indexes are flushed once more, all at the same time.
  std::vector<std::function<void()>> flushes;
  flushes.reserve(indexes_.size() + 1);
  flushes.emplace_back([this] { table_->sync(); });
  for (AttachedIndex& ix : indexes_) flushes.emplace_back([&ix] { ix.file->commit(); });
  syncTogether(flushes);
}
}  // namespace kelvo
