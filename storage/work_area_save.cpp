// A work area's saves: append, writing a changed record with its keys through the table's
// journal, commit.
#include <cstring>
#include <functional>
#include <system_error>

#include "storage/journal_group.h"

#include "storage/file_lock.h"
#include "storage/journal.h"
#include "storage/storage_error.h"
#include "storage/sync_together.h"
#include "storage/work_area.h"
#include "storage/work_area_save.h"
#include "storage/work_areas.h"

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
    // In a save of several tables the index write lock it holds is what orders appends (the
    // count is read again under it); waiting for the append byte there could wait for an
    // appender that waits for that index lock.
    const bool appendByte = !fileLocked_ && !together();
    if (appendByte) {
      while (!table_->file().tryLock(LockKind::Exclusive, lockmap::kAppendByte, 1)) {
        ErrorDescription d =
            storageError(gencode::kAppendLock, kAppendLock, "Append lock failed", table_->path().string());
        d.canRetry = true;
        d.canDefault = true;
        if (rt_.raise(d).kind != ErrorAnswer::Kind::Retry) return false;
      }
    }
    if (!fileLocked_) releaseRecordLocks();
    std::uint32_t n;
    try {
      // Under the index write lock too: no save is half made (or left hot) meanwhile. In a
      // save of several tables the blank record and the count are held with the rest of
      // it, under the index write lock that save keeps.
      if (SaveTogether* t = together()) t->join(*this);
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
      if (appendByte) table_->file().unlock(lockmap::kAppendByte, 1);
      throw;
    }
    if (appendByte) table_->file().unlock(lockmap::kAppendByte, 1);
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
  SaveTogether* together = this->together();
  if (exclusive_ || together) {
    // Held in the save that runs until commit or close, or in the save of several tables:
    // nothing here reaches the files.
    if (together) together->join(*this);
    try {
      writeAll();
    } catch (...) {
      if (together) together->broken();  // part of it is held: the whole save is void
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
  if (SaveTogether* t = together()) {
    holdForTogether(*t);  // made durable with the rest of the save, by its commit
    return;
  }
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

// ---------------------------------------------------------------- saves of several tables

SaveTogether* WorkArea::together() const { return readOnly_ ? nullptr : owner_.together(); }

void WorkArea::holdForTogether(SaveTogether& t) {
  flush();
  if (headerDirty_ || (exclusive_ && !indexes_.empty())) t.join(*this);
  try {
    if (headerDirty_) {
      table_->writeHeader(today());
      headerDirty_ = false;
    }
    if (exclusive_)
      for (AttachedIndex& ix : indexes_) ix.file->flush();  // what exclusive use held
  } catch (...) {
    t.broken();
    throw;
  }
}

void WorkArea::forgetAbandoned() {
  for (AttachedIndex& ix : indexes_) ix.file->invalidate();
  pos_.reset();
  batch_.clear();
  dirty_ = pendingInsert_ = unwrittenTail_ = headerDirty_ = false;
  oldKeys_.clear();
  std::uint32_t count = table_->refreshCount();
  if (eof_ || recno_ > count)
    toEof();
  else
    loadRecord(recno_);
}

SaveTogether::SaveTogether(Runtime& rt) : rt_(rt), areas_(workAreas(rt)), outermost_(areas_.together() == nullptr) {
  if (outermost_) areas_.setTogether(this);
}

SaveTogether::~SaveTogether() {
  if (!outermost_ || ended_) return;
  try {
    end(false);
  } catch (...) {
    // end() lets nothing through; the tables' descriptors close regardless
  }
}

bool SaveTogether::member(const WorkArea& a) const {
  for (const Member& m : members_)
    if (m.area == &a) return true;
  return false;
}

void SaveTogether::join(WorkArea& a) {
  if (member(a)) return;
  Journal& j = *a.journal_;
  File* lock = nullptr;
  if (!a.exclusive_) {
    lock = &a.table_->file();
    // Held until the end of the save: readers and writers of the table wait meanwhile. A
    // save some workstation left half made is undone first, as every lock taker does.
    lock->lockWait(LockKind::Exclusive, lockmap::kIndexByte, 1);
    try {
      j.requireTableFile(*lock);
      if (j.hot()) j.recover();
    } catch (...) {
      lock->unlock(lockmap::kIndexByte, 1);
      throw;
    }
    j.begin();
  }
  j.setHeldTogether(true);
  members_.push_back({&a, &j, lock});
}

void SaveTogether::park(WorkArea& a) {
  for (Member& m : members_)
    if (m.area == &a) m.area = nullptr;
  Parked p;
  p.indexes = std::move(a.indexes_);
  p.table = std::move(a.table_);
  p.journal = std::move(a.journal_);
  parked_.push_back(std::move(p));
}

void SaveTogether::commit() {
  if (!outermost_ || ended_) return;
  std::string failed;
  try {
    // What the open areas still hold (a record being written, an exclusive table's header
    // and index pages) goes into their journals first.
    for (Member& m : members_)
      if (m.area) m.area->holdForTogether(*this);
    if (broken_) throw std::system_error(EIO, std::generic_category(), "a part of the save could not be made");
    JournalGroup group(rt_.env());
    for (Member& m : members_) group.add(*m.journal);
    group.commit();
  } catch (const std::system_error& e) {
    failed = std::strerror(e.code().value());
  } catch (...) {
    end(false);
    throw;
  }
  if (!failed.empty()) {
    std::string table = members_.empty() ? std::string() : members_.front().journal->tablePath().string();
    end(false);
    rt_.fail(storageError(gencode::kWrite, kWrite,
                          "Write error: " + failed + "; nothing of the save was written, every table is as it was",
                          table));
  }
  end(true);
}

void SaveTogether::end(bool committed) {
  ended_ = true;
  areas_.setTogether(nullptr);
  // Indexes in exclusive use may still hold pages of the abandoned save: they are let go
  // while their journal still holds the save (what they write goes there, and is dropped
  // with it), and attached again from the files afterwards.
  std::vector<std::pair<WorkArea*, std::vector<std::filesystem::path>>> reattach;
  if (!committed) {
    for (Parked& p : parked_) p.indexes.clear();
    for (Member& m : members_) {
      if (!m.area || !m.area->exclusive_ || m.area->indexes_.empty()) continue;
      std::vector<std::filesystem::path> paths;
      for (AttachedIndex& ix : m.area->indexes_) paths.push_back(ix.file->path());
      try {
        m.area->indexes_.clear();
      } catch (...) {
        // its pages go with the save
      }
      reattach.emplace_back(m.area, std::move(paths));
    }
  }
  for (Member& m : members_) {
    try {
      // Abandoned: the held writes go. Committed: only a table that joined without writing
      // anything still has its transaction open, and it ends here.
      if (!committed || !m.area || !m.area->exclusive_) m.journal->discard();
    } catch (const std::exception&) {
      // the journal stays hot: the next one to take the table's lock rolls it back
    }
    m.journal->setHeldTogether(false);
    if (m.area && m.area->exclusive_) m.journal->begin();  // exclusive use: the next save runs
    try {
      if (m.area && !committed) m.area->forgetAbandoned();
    } catch (const std::exception&) {
      // read again at the area's next move
    }
    if (m.lock && m.area) m.lock->unlock(lockmap::kIndexByte, 1);
  }
  for (auto& [area, paths] : reattach) {
    int order = area->order_;
    area->order_ = 0;
    try {
      for (const std::filesystem::path& p : paths) area->attachIndex(p);
      area->setOrder(order);
    } catch (const std::exception&) {
      // an index that cannot be attached again is missing from the area, as after a failure
    }
  }
  // Parked tables close now (their descriptors take their locks with them).
  for (Parked& p : parked_) {
    p.indexes.clear();
    p.table.reset();
    p.journal.reset();
  }
  parked_.clear();
  members_.clear();
}

}  // namespace kelvo
