// A work area: open and close, the current record's position and its fields.
// The other parts of WorkArea live beside this file, one concept each:
//   work_area_locks.cpp  record and file locks;
//   work_area_save.cpp   append, writing a changed record with its keys, commit;
//   work_area_index.cpp  attached indexes and their upkeep (keys through storage/index_key.h);
//   work_area_bulk.cpp   whole-table work: pack, forEach, copyTo, appendFromText.
#include "storage/work_area.h"

#include <algorithm>
#include <cstring>

#include "core/text.h"
#include "storage/file_lock.h"
#include "storage/journal.h"
#include "storage/storage_error.h"
#include "storage/work_areas.h"

namespace kelvo {

using namespace storagecode;

namespace {
// The smallest text greater than every text that begins with `prefix` (same length or
// shorter); empty when there is none (a prefix of 0xFF bytes).
std::string afterPrefix(std::string prefix) {
  while (!prefix.empty()) {
    unsigned char c = static_cast<unsigned char>(prefix.back());
    if (c < 0xFF) {
      prefix.back() = static_cast<char>(c + 1);
      return prefix;
    }
    prefix.pop_back();
  }
  return prefix;
}
}  // namespace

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
        journal = std::make_unique<Journal>(rt_.env(), path, readOnly);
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
        {
          // A save cut short by a crash is undone before the header is even checked, and
          // the header is read under the lock: the record count and the file's size are
          // then of one state, not of before and after another workstation's append.
          // A reader takes the read lock (it may not write, nor roll back: a hot journal is
          // refused there).
          IndexLockGuard g(exclusive ? nullptr : f.get(), readOnly ? LockKind::Shared : LockKind::Exclusive,
                           journal.get());
          if (exclusive && journal->hot()) journal->recover();
          try {
            table_ = DbfFile::adopt(path, std::move(f), readOnly);
          } catch (...) {
            g.forget();  // the refused file is closed, its locks gone with it
            throw;
          }
        }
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

void WorkArea::close() {
  if (!table_) return;
  struct Reset {
    WorkArea& a;
    ~Reset() {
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
  flush();
  if (headerDirty_) table_->writeHeader(today());
  for (AttachedIndex& ix : indexes_) ix.file->flush();  // held in exclusive use; a failure is raised here
  if (exclusive_) commitSave();
}

// ---------------------------------------------------------------- fields

int WorkArea::fieldIndex(std::string_view name) const { return table_ ? table_->fieldIndex(name) : -1; }

void WorkArea::readField(int index, Value& out) const {
  const DbfField& f = table_->fields()[static_cast<std::size_t>(index)];
  if (eof_ || blankMode_)
    out = blankFieldValue(f);
  else
    readFieldInto(f, rec_.data(), out);
}

bool WorkArea::readField(std::string_view name, Value& out) const {
  int i = fieldIndex(name);
  if (i < 0) return false;
  readField(i, out);
  return true;
}

Value WorkArea::field(std::string_view name) const {
  Value v;
  if (!readField(name, v)) {
    ErrorDescription d = storageError(gencode::kNoVar, kNoField, "Variable does not exist");
    d.operation = std::string(name);
    rt_.fail(d);
  }
  return v;
}

void WorkArea::setField(std::string_view name, const Value& v) {
  requireTable("FIELDPUT");
  int i = fieldIndex(name);
  if (i < 0) {
    ErrorDescription d = storageError(gencode::kNoVar, kNoField, "Field does not exist", table_->path().string());
    d.operation = std::string(name);
    rt_.fail(d);
  }
  setField(i, v);
}

void WorkArea::setField(int index, const Value& v) {
  requireWritable("FIELDPUT");
  if (eof_) fail(gencode::kWrite, kWrite, "Write error: no current record (end of file)");
  if (!recordLocked(recno_)) fail(gencode::kWrite, kLockRequired, "Lock required");
  const DbfField& f = table_->fields()[static_cast<std::size_t>(index)];
  beforeChange();
  if (!writeField(f, rec_.data(), v)) {
    ErrorDescription d = storageError(gencode::kDataType, kDataType,
                                      "Data type error: field " + f.name + " is of type " + std::string(1, f.type),
                                      table_->path().string());
    d.args = std::vector<Value>{v};
    rt_.fail(d);
  }
  dirty_ = true;
}

void WorkArea::setDeleted(bool on) {
  requireWritable("DELETE");
  if (eof_) return;  // nothing to mark at the end position
  if (!recordLocked(recno_)) fail(gencode::kWrite, kLockRequired, "Lock required");
  if ((rec_[0] == '*') == on) return;
  beforeChange();
  rec_[0] = on ? '*' : ' ';
  dirty_ = true;
}

void WorkArea::beforeChange() {
  if (!dirty_ && !pendingInsert_ && !indexes_.empty()) oldKeys_ = computeKeys();
}

AttachedIndex* WorkArea::controlling() {
  return order_ > 0 && order_ <= static_cast<int>(indexes_.size()) ? &indexes_[static_cast<std::size_t>(order_ - 1)]
                                                                    : nullptr;
}

std::optional<NtxEntry> WorkArea::currentEntry() {
  if (eof_ || !controlling()) return std::nullopt;
  if (!pos_ || pos_->recno != recno_) pos_ = Pos{computeKey(*controlling()), recno_};
  return NtxEntry{pos_->key, pos_->recno};
}

// ---------------------------------------------------------------- positioning

void WorkArea::loadRecord(std::uint32_t n) {
  table_->readRecord(n, rec_.data());
  recno_ = n;
  eof_ = false;
  pos_.reset();
}

void WorkArea::toEof() {
  recno_ = table_->recordCount() + 1;
  rec_ = blank_;
  eof_ = true;
  pos_.reset();
}

bool WorkArea::inScope(const std::string& key) const {
  return !scope_ || key.compare(0, scope_->size(), *scope_) == 0;
}

void WorkArea::positionOn(const std::optional<NtxEntry>& e) {
  if (!e) {
    if (shared()) table_->refreshCount();
    toEof();
    return;
  }
  if (e->recno == 0 || e->recno > table_->recordCount()) {
    if (shared()) table_->refreshCount();
    if (e->recno == 0 || e->recno > table_->recordCount())
      fail(gencode::kCorruption, kIndex,
           "Corruption detected: index " + controlling()->file->path().string() + " points to record " +
               std::to_string(e->recno) + " beyond the table");
  }
  loadRecord(e->recno);
  pos_ = Pos{e->key, e->recno};
}

void WorkArea::afterMove() {
  if (relations_.empty()) return;
  for (const Relation& r : relations_) {
    WorkArea& child = owner_.area(r.child);
    if (!child.used() || &child == this) continue;
    Value v;
    {
      WorkAreas::Select here(owner_, number_);
      v = r.block->eval(rt_, {});
    }
    if (child.controlling())
      child.seekValue(v, false);
    else if (v.isNumber())
      child.goTo(static_cast<std::uint32_t>(std::max(0.0, v.num())));
  }
}

void WorkArea::goTop() {
  requireTable("DBGOTOP");
  flush();
  found_ = false;
  if (AttachedIndex* ix = controlling()) {
    IndexLockGuard g(lockFd(), LockKind::Shared, journal_.get());
    std::optional<NtxEntry> e = scope_ ? ix->file->seekGE(*scope_) : ix->file->first();
    if (e && !inScope(e->key)) e.reset();
    positionOn(e);
  } else {
    IndexLockGuard g(lockFd(), LockKind::Shared, journal_.get());  // no save half made meanwhile
    if (shared()) table_->refreshCount();
    if (table_->recordCount() > 0)
      loadRecord(1);
    else
      toEof();
  }
  bof_ = eof_;
  afterMove();
}

void WorkArea::goBottom() {
  requireTable("DBGOBOTTOM");
  flush();
  found_ = false;
  if (AttachedIndex* ix = controlling()) {
    IndexLockGuard g(lockFd(), LockKind::Shared, journal_.get());
    positionOn(lastInScope(*ix));
  } else {
    IndexLockGuard g(lockFd(), LockKind::Shared, journal_.get());
    if (shared()) table_->refreshCount();
    if (table_->recordCount() > 0)
      loadRecord(table_->recordCount());
    else
      toEof();
  }
  bof_ = eof_;
  afterMove();
}

std::optional<NtxEntry> WorkArea::lastInScope(AttachedIndex& ix) {
  if (!scope_) return ix.file->last();
  // The entry before the first key past the range, or the index's last one.
  std::string after = afterPrefix(*scope_);
  std::optional<NtxEntry> past = after.empty() ? std::nullopt : ix.file->seekGE(after);
  std::optional<NtxEntry> e = past ? ix.file->prev(*past) : ix.file->last();
  if (e && !inScope(e->key)) e.reset();
  return e;
}

void WorkArea::skip(long n) {
  requireTable("DBSKIP");
  flush();
  found_ = false;
  if (n == 0) {
    if (!eof_) {
      IndexLockGuard g(lockFd(), LockKind::Shared, journal_.get());
      loadRecord(recno_);
    }
    afterMove();
    return;
  }
  bof_ = false;
  if (AttachedIndex* ix = controlling()) {
    if (n > 0) {
      if (eof_) {
        afterMove();
        return;
      }
      std::optional<NtxEntry> at = currentEntry();
      IndexLockGuard g(lockFd(), LockKind::Shared, journal_.get());
      for (long i = 0; i < n && at; ++i) {
        at = ix->file->next(*at);
        if (at && !inScope(at->key)) at.reset();
      }
      positionOn(at);
    } else {
      long steps = -n;
      std::optional<NtxEntry> at;
      IndexLockGuard g(lockFd(), LockKind::Shared, journal_.get());
      if (eof_) {  // one step back from the end is the last record
        at = lastInScope(*ix);
        --steps;
        if (!at) {
          bof_ = true;
          positionOn(std::nullopt);
          afterMove();
          return;
        }
      } else {
        at = currentEntry();
      }
      for (long i = 0; i < steps; ++i) {
        std::optional<NtxEntry> prev = ix->file->prev(*at);
        if (!prev || !inScope(prev->key)) {
          bof_ = true;  // stays on the first record
          break;
        }
        at = prev;
      }
      positionOn(at);
    }
  } else {
    IndexLockGuard g(lockFd(), LockKind::Shared, journal_.get());
    if (shared()) table_->refreshCount();
    std::uint32_t count = table_->recordCount();
    long target = static_cast<long>(eof_ ? count + 1 : recno_) + n;
    if (target > static_cast<long>(count)) {
      toEof();
    } else if (target < 1) {
      bof_ = true;
      if (count > 0)
        loadRecord(1);
      else
        toEof();
    } else {
      loadRecord(static_cast<std::uint32_t>(target));
    }
  }
  afterMove();
}

void WorkArea::goTo(std::uint32_t n) {
  requireTable("DBGOTO");
  flush();
  found_ = false;
  bof_ = false;
  {
    IndexLockGuard g(lockFd(), LockKind::Shared, journal_.get());
    if (shared() && n > table_->recordCount()) table_->refreshCount();
    if (n >= 1 && n <= table_->recordCount())
      loadRecord(n);
    else
      toEof();
  }
  afterMove();
}

bool WorkArea::seek(std::string_view key, bool soft) {
  requireTable("DBSEEK");
  flush();
  AttachedIndex* ix = controlling();
  if (!ix) fail(gencode::kNoTable, kIndex, "Seek needs an index");
  std::string k(key.substr(0, static_cast<std::size_t>(ix->keySize)));
  bof_ = false;
  {
    IndexLockGuard g(lockFd(), LockKind::Shared, journal_.get());
    std::optional<NtxEntry> e = ix->file->seekGE(scope_ && k < *scope_ ? *scope_ : k);
    if (e && !inScope(e->key)) e.reset();
    found_ = e && e->key.compare(0, k.size(), k) == 0;
    positionOn(found_ || soft ? e : std::nullopt);
  }
  afterMove();
  return found_;
}

bool WorkArea::seekValue(const Value& key, bool soft) {
  requireTable("DBSEEK");
  AttachedIndex* ix = controlling();
  if (!ix) fail(gencode::kNoTable, kIndex, "Seek needs an index");
  std::size_t i = static_cast<std::size_t>(order_ - 1);
  if (key.isText()) return seek(key.asText(), soft);  // a shorter text is a prefix
  return seek(keyBytes(i, key), soft);
}

std::uint32_t WorkArea::reccount() {
  if (!table_) return 0;
  if (shared()) table_->refreshCount();
  return table_->recordCount();
}

std::uint32_t WorkArea::position() {
  requireTable("ORDKEYNO");
  AttachedIndex* ix = controlling();
  if (!ix) return eof_ ? 0 : recno_;
  flush();
  std::optional<NtxEntry> at = currentEntry();
  if (!at) return 0;
  IndexLockGuard g(lockFd(), LockKind::Shared, journal_.get());
  std::uint32_t p = ix->file->position(*at);
  if (p == 0) {  // another workstation changed this record's key since we read it
    pos_.reset();
    at = currentEntry();
    p = ix->file->position(*at);
  }
  if (p != 0 && scope_) {
    std::optional<NtxEntry> first = ix->file->seekGE(*scope_);
    if (first) p = p - ix->file->position(*first) + 1;
  }
  return p;
}

std::uint32_t WorkArea::keyCount() {
  requireTable("ORDKEYCOUNT");
  AttachedIndex* ix = controlling();
  if (!ix) return reccount();
  flush();
  IndexLockGuard g(lockFd(), LockKind::Shared, journal_.get());
  if (!scope_) return ix->file->count();
  std::optional<NtxEntry> first = ix->file->seekGE(*scope_);
  if (!first || !inScope(first->key)) return 0;
  std::string after = afterPrefix(*scope_);
  std::optional<NtxEntry> next = after.empty() ? std::nullopt : ix->file->seekGE(after);
  std::uint32_t end = next ? ix->file->position(*next) - 1 : ix->file->count();
  return end - ix->file->position(*first) + 1;
}

void WorkArea::goPosition(std::uint32_t k) {
  requireTable("ORDKEYGOTO");
  AttachedIndex* ix = controlling();
  if (!ix) {
    goTo(k);
    return;
  }
  flush();
  found_ = false;
  bof_ = false;
  {
    IndexLockGuard g(lockFd(), LockKind::Shared, journal_.get());
    std::uint64_t offset = 0;
    if (scope_) {
      std::optional<NtxEntry> first = ix->file->seekGE(*scope_);
      if (first && inScope(first->key)) offset = ix->file->position(*first) - 1;
    }
    std::optional<NtxEntry> e;
    if (k >= 1 && offset + k <= 0xFFFFFFFFu) e = ix->file->nth(static_cast<std::uint32_t>(offset + k));
    if (e && !inScope(e->key)) e.reset();
    positionOn(e);
  }
  afterMove();
}

void WorkArea::setScope(std::optional<std::string> prefix) {
  requireTable("ORDSCOPE");
  flush();
  scope_ = std::move(prefix);
}

void WorkArea::setRelation(int childArea, std::string expression) {
  requireTable("DBSETRELATION");
  Relation r{childArea, expression, rt_.compiler().compile(expression)};
  relations_.push_back(std::move(r));
  afterMove();
}
}  // namespace kelvo
