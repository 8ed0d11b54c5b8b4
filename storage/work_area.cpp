#include "storage/work_area.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/text.h"
#include "storage/file_lock.h"
#include "storage/journal.h"
#include "storage/sync_together.h"
#include "storage/work_areas.h"

namespace kelvo {

namespace {
constexpr int kSubNoTable = 1001;
constexpr int kSubAlias = 1002;
constexpr int kSubLockRequired = 1022;
constexpr int kSubDataType = 1020;
constexpr int kSubWrite = 1011;
constexpr int kSubIndex = 1201;
constexpr int kSubExclusive = 1023;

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
  ErrorDescription d;
  d.genCode = genCode;
  d.subsystem = "DBF";
  d.subCode = subCode;
  d.description = description;
  if (table_) d.fileName = table_->path().string();
  rt_.fail(d);
}

void WorkArea::requireTable(const char* operation) const {
  if (table_) return;
  ErrorDescription d;
  d.genCode = gencode::kNoTable;
  d.subsystem = "DBF";
  d.subCode = kSubNoTable;
  d.description = "Work area not in use";
  d.operation = operation;
  rt_.fail(d);
}

Date WorkArea::today() { return rt_.clock().today(); }

File* WorkArea::lockFd() const { return exclusive_ || !table_ ? nullptr : &table_->file(); }

// ---------------------------------------------------------------- open and close

bool WorkArea::open(const std::filesystem::path& path, std::string_view alias, bool exclusive) {
  close();
  std::string name = upperAscii(alias.empty() ? path.stem().string() : std::string(alias));
  if (WorkArea* other = owner_.find(name); other && other != this) {
    ErrorDescription d;
    d.genCode = gencode::kOpen;
    d.subsystem = "DBF";
    d.subCode = kSubAlias;
    d.description = "Alias already in use: " + name;
    d.fileName = path.string();
    rt_.fail(d);
  }
  for (;;) {
    std::unique_ptr<Journal> journal;
    std::unique_ptr<DbfFile> t;
    ErrorDescription refused;
    try {
      try {
        journal = std::make_unique<Journal>(rt_.env(), path);
      } catch (const std::system_error& e) {
        ErrorDescription d;
        d.genCode = gencode::kOpen;
        d.subsystem = "DBF";
        d.subCode = 1001;
        d.description = std::string("Open error: cannot open the journal ") + Journal::journalPathFor(path).string() +
                        ": " + std::strerror(e.code().value());
        d.fileName = path.string();
        rt_.fail(d);
      }
      std::unique_ptr<File> f;
      try {
        f = journal->open(path, OpenMode::ReadWrite);
      } catch (const std::system_error&) {
        t = DbfFile::open(path, rt_.env());  // raises the open error as the table reports it
      }
      if (f && f->tryLock(exclusive ? LockKind::Exclusive : LockKind::Shared, lockmap::kOpenByte, 1)) {
        {
          // A save cut short by a crash is undone before the header is even checked, and
          // the header is read under the lock: the record count and the file's size are
          // then of one state, not of before and after another workstation's append.
          IndexLockGuard g(exclusive ? nullptr : f.get(), LockKind::Exclusive, journal.get());
          if (exclusive && journal->hot()) journal->recover();
          try {
            table_ = DbfFile::adopt(path, std::move(f));
          } catch (...) {
            g.forget();  // the refused file is closed, its locks gone with it
            throw;
          }
        }
        journal_ = std::move(journal);
        break;
      }
      refused.genCode = gencode::kOpen;
      refused.osCode = oscode::kSharingViolation;
      refused.subsystem = "DBF";
      refused.subCode = 1001;
      refused.description = exclusive ? "Open error: the table is in use by another workstation"
                                      : "Open error: the table is held exclusively by another workstation";
      refused.fileName = path.string();
      refused.canRetry = true;
      refused.canDefault = true;
    } catch (const RuntimeError& e) {
      if (!e.description().canDefault) rt_.fail(e.description());
      refused = e.description();
    } catch (const std::system_error& e) {
      fail(gencode::kOpen, 1001, std::string("Open error: ") + e.what());
    }
    ErrorAnswer a = rt_.raise(refused);
    if (a.kind != ErrorAnswer::Kind::Retry) return false;
  }
  alias_ = name;
  exclusive_ = exclusive;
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
    ErrorDescription d;
    d.genCode = gencode::kNoVar;
    d.subsystem = "DBF";
    d.subCode = 1003;
    d.description = "Variable does not exist";
    d.operation = std::string(name);
    rt_.fail(d);
  }
  return v;
}

void WorkArea::setField(std::string_view name, const Value& v) {
  requireTable("FIELDPUT");
  int i = fieldIndex(name);
  if (i < 0) {
    ErrorDescription d;
    d.genCode = gencode::kNoVar;
    d.subsystem = "DBF";
    d.subCode = 1003;
    d.description = "Field does not exist";
    d.fileName = table_->path().string();
    d.operation = std::string(name);
    rt_.fail(d);
  }
  setField(i, v);
}

void WorkArea::setField(int index, const Value& v) {
  requireTable("FIELDPUT");
  if (eof_) fail(gencode::kWrite, kSubWrite, "Write error: no current record (end of file)");
  if (!recordLocked(recno_)) fail(gencode::kWrite, kSubLockRequired, "Lock required");
  const DbfField& f = table_->fields()[static_cast<std::size_t>(index)];
  beforeChange();
  if (!writeField(f, rec_.data(), v)) {
    ErrorDescription d;
    d.genCode = gencode::kDataType;
    d.subsystem = "DBF";
    d.subCode = kSubDataType;
    d.description = "Data type error: field " + f.name + " is of type " + std::string(1, f.type);
    d.fileName = table_->path().string();
    d.args = std::vector<Value>{v};
    rt_.fail(d);
  }
  dirty_ = true;
}

void WorkArea::setDeleted(bool on) {
  requireTable("DELETE");
  if (eof_) return;  // nothing to mark at the end position
  if (!recordLocked(recno_)) fail(gencode::kWrite, kSubLockRequired, "Lock required");
  if ((rec_[0] == '*') == on) return;
  beforeChange();
  rec_[0] = on ? '*' : ' ';
  dirty_ = true;
}

void WorkArea::beforeChange() {
  if (!dirty_ && !pendingInsert_ && !indexes_.empty()) oldKeys_ = computeKeys();
}

// ---------------------------------------------------------------- keys

std::string WorkArea::keyBytes(std::size_t i, const Value& v) const {
  const AttachedIndex& ix = indexes_[i];
  auto size = static_cast<std::size_t>(ix.keySize);
  switch (v.type()) {
    case Value::Type::Text: return padRight(v.asText(), size);
    case Value::Type::Number: return formatNumber(v.num(), ix.keySize, ix.decimals);
    case Value::Type::Date: return padRight(v.asDate().dtos(), size);
    case Value::Type::Logical: return padRight(v.asLogical() ? "T" : "F", size);
    default: break;
  }
  ErrorDescription d;
  d.genCode = gencode::kDataType;
  d.subsystem = "DBF";
  d.subCode = kSubIndex;
  d.description = "Index key expression gives no text, number, date or logical: " + ix.keyText;
  d.fileName = ix.file->path().string();
  rt_.fail(d);
}

std::string WorkArea::computeKey(AttachedIndex& ix) {
  WorkAreas::Select here(owner_, number_);
  StoredExpressionScope stored(rt_, ix.file->path().string());
  Value v = ix.key->eval(rt_, {});
  return keyBytes(static_cast<std::size_t>(&ix - indexes_.data()), v);
}

std::vector<std::string> WorkArea::computeKeys() {
  std::vector<std::string> keys;
  keys.reserve(indexes_.size());
  for (AttachedIndex& ix : indexes_) keys.push_back(computeKey(ix));
  return keys;
}

std::string WorkArea::currentKey(std::size_t i) { return computeKey(indexes_.at(i)); }

AttachedIndex* WorkArea::controlling() {
  return order_ > 0 && order_ <= static_cast<int>(indexes_.size()) ? &indexes_[static_cast<std::size_t>(order_ - 1)]
                                                                    : nullptr;
}

std::optional<NtxEntry> WorkArea::currentEntry() {
  if (eof_ || !controlling()) return std::nullopt;
  if (!pos_ || pos_->recno != recno_) pos_ = Pos{computeKey(*controlling()), recno_};
  return NtxEntry{pos_->key, pos_->recno};
}

// The size a key expression's value takes in an index, read at the end position.
namespace {
struct KeyShape {
  int size;
  int decimals;
};
KeyShape shapeOf(const Value& v) {
  switch (v.type()) {
    case Value::Type::Text: return {static_cast<int>(v.asText().size()), 0};
    case Value::Type::Number: return {v.asNumber().width, v.asNumber().decimals};
    case Value::Type::Date: return {8, 0};
    case Value::Type::Logical: return {1, 0};
    default: return {0, 0};
  }
}
}  // namespace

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

void WorkArea::positionOn(const std::optional<NtxEntry>& e, bool) {
  if (!e) {
    if (shared()) table_->refreshCount();
    toEof();
    return;
  }
  if (e->recno == 0 || e->recno > table_->recordCount()) {
    if (shared()) table_->refreshCount();
    if (e->recno == 0 || e->recno > table_->recordCount())
      fail(gencode::kCorruption, kSubIndex,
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
    positionOn(e, true);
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
    positionOn(lastInScope(*ix), false);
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
      positionOn(at, true);
    } else {
      long steps = -n;
      std::optional<NtxEntry> at;
      IndexLockGuard g(lockFd(), LockKind::Shared, journal_.get());
      if (eof_) {  // one step back from the end is the last record
        at = lastInScope(*ix);
        --steps;
        if (!at) {
          bof_ = true;
          positionOn(std::nullopt, false);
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
      positionOn(at, false);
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
  if (!ix) fail(gencode::kNoTable, kSubIndex, "Seek needs an index");
  std::string k(key.substr(0, static_cast<std::size_t>(ix->keySize)));
  bof_ = false;
  {
    IndexLockGuard g(lockFd(), LockKind::Shared, journal_.get());
    std::optional<NtxEntry> e = ix->file->seekGE(scope_ && k < *scope_ ? *scope_ : k);
    if (e && !inScope(e->key)) e.reset();
    found_ = e && e->key.compare(0, k.size(), k) == 0;
    positionOn(found_ || soft ? e : std::nullopt, true);
  }
  afterMove();
  return found_;
}

bool WorkArea::seekValue(const Value& key, bool soft) {
  requireTable("DBSEEK");
  AttachedIndex* ix = controlling();
  if (!ix) fail(gencode::kNoTable, kSubIndex, "Seek needs an index");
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
    positionOn(e, true);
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

// ---------------------------------------------------------------- locks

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
  requireTable("DBRLOCK");
  flush();
  if (exclusive_) return true;
  releaseFileLock();
  releaseRecordLocks();
  if (eof_) return true;  // no record to protect; a lock here would guard the next append's number
  if (recno_ > lockmap::kMaxRecords) fail(gencode::kWrite, kSubLockRequired, "Record number beyond the lock map");
  if (!table_->file().tryLock(LockKind::Exclusive, lockmap::kRecordBase + recno_, 1)) return false;
  lockedRecords_.push_back(recno_);
  IndexLockGuard g(lockFd(), LockKind::Shared, journal_.get());
  loadRecord(recno_);  // what we hold the lock for is what is on disk now
  return true;
}

bool WorkArea::tryLockFile() {
  requireTable("FLOCK");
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

// ---------------------------------------------------------------- append, write, commit

bool WorkArea::append() {
  requireTable("DBAPPEND");
  flush();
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
        ErrorDescription d;
        d.genCode = gencode::kAppendLock;
        d.subsystem = "DBF";
        d.subCode = 1024;
        d.description = "Append lock failed";
        d.fileName = table_->path().string();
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
        fail(gencode::kWrite, kSubWrite, "Write error: the table is full");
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
      fail(gencode::kWrite, kSubWrite, std::string("Write error: ") + std::strerror(e.code().value()) +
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
    fail(gencode::kWrite, kSubWrite,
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

// ---------------------------------------------------------------- indexes

void WorkArea::attachIndex(const std::filesystem::path& path) {
  requireTable("ORDLISTADD");
  flush();
  AttachedIndex ix;
  ix.file = NtxFile::open(path, false, *journal_);
  // Exclusive use keeps every other workstation out for as long as the table is open, so
  // the index may hold its changes until commit or close (see ntx_file.h).
  if (exclusive_) ix.file->setExclusiveUse(true);
  NtxHeader h = ix.file->header();
  ix.keyText = h.keyExpression;
  ix.keySize = h.keySize;
  ix.decimals = h.decimals;
  // The key text comes from the file: it is compiled and run read-only, and its errors
  // name the index.
  StoredExpressionScope stored(rt_, path.string());
  ix.key = rt_.compiler().compile(ix.keyText);
  Value blank;
  {
    blankMode_ = true;
    struct Off {
      bool& b;
      ~Off() { b = false; }
    } off{blankMode_};
    WorkAreas::Select here(owner_, number_);
    blank = ix.key->eval(rt_, {});
  }
  KeyShape shape = shapeOf(blank);
  if (shape.size != ix.keySize) {
    ErrorDescription d;
    d.genCode = gencode::kCorruption;
    d.subsystem = "DBF";
    d.subCode = kSubIndex;
    d.description = "Corruption detected: key size " + std::to_string(ix.keySize) +
                    " does not match its expression " + ix.keyText + " (" + std::to_string(shape.size) + ")";
    d.fileName = path.string();
    rt_.fail(d);
  }
  indexes_.push_back(std::move(ix));
  if (order_ == 0) order_ = 1;
  pos_.reset();
}

void WorkArea::clearIndexes() {
  requireTable("ORDLISTCLEAR");
  flush();
  for (AttachedIndex& ix : indexes_) ix.file->flush();
  indexes_.clear();
  order_ = 0;
  pos_.reset();
  scope_.reset();
}

void WorkArea::setOrder(int order) {
  requireTable("ORDSETFOCUS");
  flush();
  if (order < 0 || order > static_cast<int>(indexes_.size())) order = 0;
  order_ = order;
  pos_.reset();
}

void WorkArea::buildIndex(const std::filesystem::path& path, std::string_view keyText) {
  requireTable("INDEX");
  flush();
  // The key text will be stored in the file: it runs read-only from the start.
  StoredExpressionScope stored(rt_, path.string());
  std::shared_ptr<const CodeBlock> key = rt_.compiler().compile(keyText);
  WorkAreas::Select here(owner_, number_);
  Value blank;
  {
    blankMode_ = true;
    struct Off {
      bool& b;
      ~Off() { b = false; }
    } off{blankMode_};
    blank = key->eval(rt_, {});
  }
  KeyShape shape = shapeOf(blank);
  if (shape.size <= 0) {
    ErrorDescription d;
    d.genCode = gencode::kDataType;
    d.subsystem = "DBF";
    d.subCode = kSubIndex;
    d.description = "Index key expression gives no text, number, date or logical: " + std::string(keyText);
    d.fileName = path.string();
    rt_.fail(d);
  }
  AttachedIndex shapeOnly;  // for keyBytes
  shapeOnly.keySize = shape.size;
  shapeOnly.decimals = shape.decimals;
  shapeOnly.keyText = keyText;

  // Another workstation building the same missing index waits for us, then builds its own.
  IndexLockGuard g(lockFd(), LockKind::Exclusive, journal_.get());
  if (shared()) table_->refreshCount();
  std::uint32_t count = table_->recordCount();
  std::vector<NtxEntry> entries;
  entries.reserve(count);
  std::uint32_t savedRecno = recno_;
  bool savedEof = eof_;
  std::string savedRec = rec_;
  auto restore = [&] {
    recno_ = savedRecno;
    eof_ = savedEof;
    rec_ = savedRec;
  };
  try {
    // The table is read in large slices: one system call per slice instead of per record.
    const std::uint32_t slice = std::max<std::uint32_t>(1, (1u << 20) / static_cast<std::uint32_t>(rec_.size()));
    std::string chunk;
    const std::size_t len = rec_.size();
    for (std::uint32_t n = 1; n <= count; ++n) {
      std::uint32_t inSlice = (n - 1) % slice;
      if (inSlice == 0) {
        std::uint32_t take = std::min(slice, count - n + 1);
        chunk.resize(static_cast<std::size_t>(take) * len);
        table_->readRecords(n, take, chunk.data());
      }
      std::memcpy(rec_.data(), chunk.data() + static_cast<std::size_t>(inSlice) * len, len);
      recno_ = n;
      eof_ = false;
      Value v = key->eval(rt_, {});
      std::string k;
      if (v.isText())
        k = padRight(v.asText(), static_cast<std::size_t>(shape.size));
      else if (v.isNumber())
        k = formatNumber(v.num(), shape.size, shape.decimals);
      else if (v.isDate())
        k = v.asDate().dtos();
      else if (v.isLogical())
        k = v.asLogical() ? "T" : "F";
      entries.push_back({std::move(k), n});
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  NtxFile::build(path, keyText, shape.size, shape.decimals, false, std::move(entries), rt_.env());
}

void WorkArea::pack() {
  requireTable("PACK");
  if (!exclusive_) fail(gencode::kWrite, kSubExclusive, "Exclusive required");
  commit();  // what came before is a save of its own
  // The indexes go first: a pack that fails part-way leaves them missing, to be built again
  // at the next open, never pointing at the old record numbers.
  std::vector<std::pair<std::filesystem::path, std::string>> attached;
  for (AttachedIndex& ix : indexes_) attached.emplace_back(ix.file->path(), ix.keyText);
  int order = order_;
  clearIndexes();
  try {
    for (const auto& entry : attached) rt_.env().remove(entry.first);
    if (!attached.empty()) rt_.env().syncDir(attached.front().first.parent_path());
  } catch (const std::system_error& e) {
    fail(gencode::kWrite, kSubWrite, std::string("Write error: cannot remove an index before the pack: ") + e.what());
  }
  std::uint32_t count = table_->recordCount();
  std::string buf(static_cast<std::size_t>(table_->recordLength()), ' ');
  std::uint32_t kept = 0;
  for (std::uint32_t n = 1; n <= count; ++n) {
    table_->readRecord(n, buf.data());
    if (buf[0] == '*') continue;
    ++kept;
    if (kept != n) table_->writeRecord(kept, buf.data());
  }
  table_->truncateTo(kept, today());
  headerDirty_ = false;
  toEof();
  commitSave();
  for (const auto& [path, keyText] : attached) {
    buildIndex(path, keyText);
    attachIndex(path);
  }
  setOrder(order);
  goTop();
}

void WorkArea::forEach(const std::function<bool()>& condition, const std::function<void()>& action) {
  requireTable("DBEVAL");
  WorkAreas::Select here(owner_, number_);
  for (goTop(); !eof_; skip(1))
    if (!condition || condition()) action();
}

std::uint32_t WorkArea::copyTo(const std::filesystem::path& path, const std::function<bool()>& condition) {
  requireTable("COPY");
  WorkAreas::Select here(owner_, number_);
  std::filesystem::path tmp = path;
  tmp += ".tmp" + std::to_string(::getpid());
  DbfFile::create(tmp, table_->fields(), today(), rt_.env());
  std::uint32_t copied = 0;
  try {
    auto out = DbfFile::open(tmp, rt_.env());
    for (goTop(); !eof_; skip(1)) {
      if (condition && !condition()) continue;
      out->appendRecord(rec_.data(), today(), false);
      ++copied;
    }
    out->writeHeader(today());
    out->sync();
    std::filesystem::rename(tmp, path);
  } catch (...) {
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    throw;
  }
  return copied;
}

std::uint32_t WorkArea::appendFromText(const std::filesystem::path& path) {
  requireTable("APPEND FROM");
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ErrorDescription d;
    d.genCode = gencode::kOpen;
    d.osCode = 2;
    d.subsystem = "DBF";
    d.subCode = 1001;
    d.description = "Open error";
    d.fileName = path.string();
    rt_.fail(d);
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  if (!text.empty() && text.back() == 0x1A) text.pop_back();
  std::uint32_t added = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    std::string_view line(text.data() + at, (nl == std::string::npos ? text.size() : nl) - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!append()) fail(gencode::kAppendLock, 1024, "Append lock failed");
    setField(0, Value::text(std::string(line)));
    ++added;
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  flush();
  return added;
}

}  // namespace kelvo
