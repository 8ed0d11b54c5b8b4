// A work area's life: made, opened (shared, exclusive or read-only, with its journal), and
// closed; and the checks and error building every other part of it shares.
// The other parts of WorkArea live beside this file, one concept each:
//   work_area_position.cpp  the current record: its fields, moving, seeking, scope;
//   work_area_locks.cpp     record and file locks;
//   work_area_save.cpp      append, writing a changed record with its keys, commit;
//   work_area_index.cpp     attached indexes and their upkeep (keys through storage/index_key.h);
//   work_area_bulk.cpp      whole-table work: pack, forEach, copyTo, appendFromText.
#include "storage/work_area.h"

#include <cstring>

#include "core/text.h"
#include "storage/file_lock.h"
#include "storage/journal.h"
#include "storage/storage_error.h"
#include "storage/work_area_save.h"
#include "storage/work_areas.h"

namespace kelvo {

using namespace storagecode;

WorkArea::WorkArea(WorkAreas& owner, Runtime& rt, int number) : owner_(owner), rt_(rt), number_(number) {}

WorkArea::~WorkArea() {
  try {
    close();
  } catch (...) {
    // The Runtime is going away; the descriptors close (and the locks go) regardless.
  }
}

DbfFile& WorkArea::table() {
  requireTable("TABLE");
  return *table_;
}

void WorkArea::fail(int genCode, int subCode, const std::string& description) const {
  rt_.fail(storageError(genCode, subCode, description, table_ ? table_->path().string() : std::string()));
}

void WorkArea::requireTable(const char* operation) const {
  if (table_) return;
  ErrorDescription d = storageError(gencode::kNoTable, kNoTable, "Work area not in use");
  d.operation = operation;
  rt_.fail(d);
}

void WorkArea::requireWritable(const char* operation) const {
  requireTable(operation);
  if (!readOnly_) return;
  ErrorDescription d = storageError(gencode::kWrite, kReadOnly,
                                    "Write error: the table is open read-only; nothing was written",
                                    table_->path().string());
  d.operation = operation;
  rt_.fail(d);
}

Date WorkArea::today() { return rt_.clock().today(); }

File* WorkArea::lockFd() const { return exclusive_ || !table_ ? nullptr : &table_->file(); }

// ---------------------------------------------------------------- open and close

bool WorkArea::open(const std::filesystem::path& path, std::string_view alias, TableUse use) {
  close();
  const bool exclusive = use == TableUse::Exclusive;
  const bool readOnly = use == TableUse::ReadOnly;
  std::string name = upperAscii(alias.empty() ? path.stem().string() : std::string(alias));
  if (WorkArea* other = owner_.find(name); other && other != this) {
    rt_.fail(storageError(gencode::kOpen, kAlias, "Alias already in use: " + name, path.string()));
  }
  for (;;) {
    std::unique_ptr<Journal> journal;
    std::unique_ptr<DbfFile> t;
    ErrorDescription refused;
    try {
      try {
        const std::int64_t spill = rt_.component<JournalSettings>().spillBytes;
        journal = std::make_unique<Journal>(rt_.env(), path, readOnly, spill > 0 ? spill : Journal::kSpillBytes);
      } catch (const std::system_error& e) {
        rt_.fail(storageError(gencode::kOpen, kOpen,
                              std::string("Open error: cannot open the journal ") +
                                  Journal::journalPathFor(path).string() + ": " + std::strerror(e.code().value()),
                              path.string()));
      }
      std::unique_ptr<File> f;
      try {
        f = journal->open(path, readOnly ? OpenMode::ReadOnly : OpenMode::ReadWrite);
      } catch (const std::system_error&) {
        t = DbfFile::open(path, rt_.env(), readOnly);  // raises the open error as the table reports it
      }
      if (f && f->tryLock(exclusive ? LockKind::Exclusive : LockKind::Shared, lockmap::kOpenByte, 1)) {
        bool replaced = false;
        {
          // A save cut short by a crash is undone before the header is even checked, and
          // the header is read under the lock: the record count and the file's size are
          // then of one state, not of before and after another workstation's append.
          // A reader takes the read lock (it may not write, nor roll back: a hot journal is
          // refused there).
          IndexLockGuard g(exclusive ? nullptr : f.get(), readOnly ? LockKind::Shared : LockKind::Exclusive,
                           journal.get(), false);
          if (exclusive && journal->hot()) journal->recover();
          // Whoever holds the table alone may put other files in its place (a code table
          // restored, a pack): the last save's cut of its journal must be on disk before
          // that, or a power loss could bring back a journal that no longer fits the files.
          if (exclusive && !readOnly) journal->makeEmptyDurable();
          // The file locked may have stopped being the table between the open and the lock
          // (a pack put its packed file in place, or the recovery just above completed
          // one): it is let go, and the table's file of now is opened instead.
          replaced = !journal->isTableFile(*f);
          if (!replaced) {
            if (!readOnly) journal->removeLeftovers();
            try {
              table_ = DbfFile::adopt(path, std::move(f), readOnly);
            } catch (...) {
              g.forget();  // the refused file is closed, its locks gone with it
              throw;
            }
          }
        }
        if (replaced) continue;
        journal_ = std::move(journal);
        break;
      }
      refused = storageError(gencode::kOpen, kOpen,
                             exclusive ? "Open error: the table is in use by another workstation"
                                       : "Open error: the table is held exclusively by another workstation",
                             path.string());
      refused.osCode = oscode::kSharingViolation;
      refused.canRetry = true;
      refused.canDefault = true;
    } catch (const RuntimeError& e) {
      if (!e.description().canDefault) rt_.fail(e.description());
      refused = e.description();
    } catch (const std::system_error& e) {
      fail(gencode::kOpen, kOpen, std::string("Open error: ") + e.what());
    }
    ErrorAnswer a = rt_.raise(refused);
    if (a.kind != ErrorAnswer::Kind::Retry) return false;
  }
  alias_ = name;
  exclusive_ = exclusive;
  readOnly_ = readOnly;
  if (exclusive_) journal_->begin();  // everything until commit or close is one save
  blank_.assign(static_cast<std::size_t>(table_->recordLength()), ' ');
  rec_ = blank_;
  goTop();
  return true;
}

void WorkArea::close() { closeKeeping(true); }

void WorkArea::abandon() noexcept {
  try {
    closeKeeping(false);
  } catch (...) {
    // Giving up writes nothing: only letting go of files is left, and that cannot fail.
  }
}

void WorkArea::closeKeeping(bool keep) {
  if (!table_) return;
  struct Reset {
    WorkArea& a;
    ~Reset() {
      a.batch_.clear();
      a.heartbeat_ = nullptr;
      a.indexes_.clear();
      a.relations_.clear();
      a.scope_.reset();
      a.order_ = 0;
      a.pos_.reset();
      a.lockedRecords_.clear();
      a.fileLocked_ = false;
      // The journal is let go while the table is still open: in exclusive use the open
      // holds the table, so a journal found hot here is this area's own save. Once the
      // descriptor is closed another workstation may be saving through the same journal
      // file, and rolling that back would undo its save.
      if (a.journal_) {
        try {
          a.journal_->discard();
        } catch (const std::exception&) {
          // the journal stays hot: the next one to take the table's lock rolls it back
        }
      }
      a.table_.reset();  // closing the descriptor drops every lock of this area
      a.journal_.reset();
      a.alias_.clear();
      a.readOnly_ = false;
      a.dirty_ = a.pendingInsert_ = a.unwrittenTail_ = a.headerDirty_ = false;
      a.oldKeys_.clear();
      a.recno_ = 0;
      a.eof_ = a.bof_ = true;
      a.found_ = false;
      a.rec_.clear();
    }
  } reset{*this};
  if (SaveTogether* t = together()) {
    if (!keep) {
      // Given up in the middle of a save of several tables: the whole save is undone, and
      // a table that took part stays out of sight until the save rolls it back.
      t->broken();
      if (t->member(*this)) {
        t->park(*this);
        return;
      }
    } else {
      // In a save of several tables a table that took part stays open (and locked) out of
      // sight until the save ends: what it holds is made with the rest, or not at all.
      try {
        holdForTogether(*t);
      } catch (...) {
        t->broken();
        if (t->member(*this)) t->park(*this);
        throw;
      }
      if (t->member(*this)) {
        t->park(*this);
        return;
      }
    }
  }
  if (!keep) {
    // Nothing more reaches the files: the pending record stays as it was, and in exclusive
    // use the journal forgets what was held since the last commit (Reset above).
    dirty_ = pendingInsert_ = unwrittenTail_ = headerDirty_ = false;
    return;
  }
  flush();
  if (headerDirty_) table_->writeHeader(today());
  for (AttachedIndex& ix : indexes_) ix.file->flush();  // held in exclusive use; a failure is raised here
  if (exclusive_) commitSave();
}

}  // namespace kelvo
