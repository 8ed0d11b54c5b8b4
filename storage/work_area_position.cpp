// The current record of a work area: its fields, and moving through the table in record
// or index order (top, bottom, skip, go to, seek, the position shown as "57/1203"), within
// a scope, with relations followed after each move.
#include "storage/work_area.h"

#include <algorithm>
#include <cstring>

#include "storage/file_lock.h"
#include "storage/storage_error.h"
#include "storage/work_areas.h"

namespace kelvo {

using namespace storagecode;

namespace {
// The smallest text greater than every text that begins with `prefix` (same length or
// shorter); empty when there is none (a prefix of 0xFF bytes).
std::string afterPrefix(std::string prefix) {
  // The last byte below 0xFF is raised by one and anything after it is dropped. For example,
  // "ab\xFF" becomes "ab" and then "ac". Trailing 0xFF bytes are popped because no byte can follow
  // them in order; a text made only of them comes out empty.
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

// ---------------------------------------------------------------- fields

int WorkArea::fieldIndex(std::string_view name) const { return table_ ? table_->fieldIndex(name) : -1; }

// At the end position, or in blank mode, the blank value for the field's type comes back instead
// of the buffer's bytes, so reads there never see stale data. index must be a valid position in
// the table's fields.
void WorkArea::readField(int index, Value& out) const {
  const DbfField& f = table_->fields()[static_cast<std::size_t>(index)];
  if (eof_ || blankMode_)
    out = blankFieldValue(f);
  else
    readFieldInto(f, rec_.data(), out);
}

// An unknown name returns false and leaves out as it was; field() and setField() turn that into an
// error.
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

// Checks run in this order: writable, on a record, record locked. beforeChange() must run before
// writeField alters rec_, so the old index keys are taken from the unchanged bytes.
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
  // Asking for the state the record already has does nothing, so it is not marked dirty and no
  // save follows.
  if ((rec_[0] == '*') == on) return;
  beforeChange();
  rec_[0] = on ? '*' : ' ';
  dirty_ = true;
}

// Old keys are captured only on the first change since the last flush. A pending insert has no
// entries to remove, and without indexes flush has nothing to compare, so neither needs them.
void WorkArea::beforeChange() {
  if (!dirty_ && !pendingInsert_ && !indexes_.empty()) oldKeys_ = computeKeys();
}

// order_ is 1-based into indexes_; 0, or anything past the end, means record order.
AttachedIndex* WorkArea::controlling() {
  return order_ > 0 && order_ <= static_cast<int>(indexes_.size()) ? &indexes_[static_cast<std::size_t>(order_ - 1)]
                                                                    : nullptr;
}

std::optional<NtxEntry> WorkArea::currentEntry() {
  if (eof_ || !controlling()) return std::nullopt;
  // pos_ caches the current record's key. It is recomputed when it was reset or belongs to another
  // record, so repeated calls on one record compute the key only once.
  if (!pos_ || pos_->recno != recno_) pos_ = Pos{computeKey(*controlling()), recno_};
  return NtxEntry{pos_->key, pos_->recno};
}

// ---------------------------------------------------------------- positioning

void WorkArea::loadRecord(std::uint32_t n) {
  table_->readRecord(n, rec_.data());
  recno_ = n;
  eof_ = false;
  // The key of the newly read record is unknown until currentEntry() or positionOn() supplies it.
  pos_.reset();
}

void WorkArea::toEof() {
  // The end position is count + 1 with a blank record. With 10 records, recno_ is 11.
  recno_ = table_->recordCount() + 1;
  rec_ = blank_;
  eof_ = true;
  pos_.reset();
}

bool WorkArea::inScope(const std::string& key) const {
  // Only the leading bytes are compared: scope "AB" admits "ABC" and "AB", not "AC".
  return !scope_ || key.compare(0, scope_->size(), *scope_) == 0;
}

void WorkArea::positionOn(const std::optional<NtxEntry>& e) {
  if (!e) {
    // In shared use the count is refreshed first, so the end position uses the table's current
    // size.
    if (shared()) table_->refreshCount();
    toEof();
    return;
  }
  // A record beyond the cached count may have been appended by another user. The count is
  // refreshed and checked again before the index is reported as pointing past the table.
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

// Each child is positioned from the relation's expression. The Select guard makes this area
// current while the expression is evaluated and restores the previous one when the block ends. A
// child with an index seeks the value. Otherwise a number is treated as a record number; a
// negative one becomes 0, which goTo turns into the end position.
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
  // Pending changes are saved before moving, so the record and keys being left reach the files
  // first.
  flush();
  found_ = false;
  if (AttachedIndex* ix = controlling()) {
    IndexLockGuard g(lockFd(), LockKind::Shared, journal_.get());
    // With a scope, the search starts at the first key not below the prefix. If that key is
    // outside the scope, the range is empty and the area goes to the end.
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
  // Top in an empty range is both the beginning and the end.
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

// Example: scope "AB" gives "AC". The first key at or past "AC" closes the range, and the entry
// before it is the last one starting with "AB". If no such key exists, or afterPrefix is empty,
// the index's last entry is used.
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
  // Single forward steps in a read-ahead section are served from the batch, without taking the
  // index lock per record.
  if (n == 1 && readAhead_ && !eof_) {
    stepFromBatch();
    afterMove();
    return;
  }
  if (n == 0) {
    // A skip of 0 rereads the current record under the lock, picking up changes saved by others.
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
      // Stepping stops at the index end or at the first key outside the scope; the empty entry
      // then sends positionOn to the end.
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
        // Landing on the last entry uses up one step: skip(-1) from the end stops there.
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
      // at is set here: currentEntry() is non-empty on a record when an index controls the order.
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
    // The end counts as count + 1. With 10 records at the end, skip(-3) targets 8; from record 9,
    // skip(5) targets 14, which is past 10, so the area goes to the end.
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

// ---------------------------------------------------------------- reading ahead

namespace {
// Records this close together in the file are read in one go, the ones between included.
constexpr std::uint32_t kReadThrough = 8;
}  // namespace

// Restores the previous flag on destruction. Only the outermost section clears the batch and its
// size, so nested sections share one batch.
WorkArea::ReadAhead::ReadAhead(WorkArea& a) : a_(a), was_(a.readAhead_) { a_.readAhead_ = true; }

WorkArea::ReadAhead::~ReadAhead() {
  a_.readAhead_ = was_;
  if (!was_) {
    a_.batch_.clear();
    a_.batchSize_ = 0;
  }
}

void WorkArea::stepFromBatch() {
  bof_ = false;
  // The batch continues only if the order is the same, no move happened since the last record it
  // handed out (after == recno_), and entries remain. Otherwise a fresh batch starts after the
  // current record.
  bool follows = batch_.order == order_ && batch_.after == recno_ && batch_.next < batch_.recnos.size();
  if (!follows && !fillBatch()) return;  // at the end
  const std::size_t i = batch_.next++;
  const std::size_t len = rec_.size();
  // Records sit back to back in batch_.records, and keys likewise in batch_.keys, so entry i
  // starts at i times the record or key size.
  rec_.assign(batch_.records, i * len, len);
  recno_ = batch_.recnos[i];
  eof_ = false;
  if (order_ > 0) {
    if (!pos_) pos_.emplace();
    pos_->key.assign(batch_.keys, i * batch_.keySize, batch_.keySize);
    pos_->recno = recno_;
  } else {
    pos_.reset();
  }
  batch_.after = recno_;
}

// The entries after the current record, and their records, under one acquisition of the
// index read lock. False, at the end position, when there are none.
bool WorkArea::fillBatch() {
  batch_.clear();
  batch_.order = order_;
  // The first batch is kBatchEntries long. After a write, flush sets batchSize_ to
  // kBatchAfterWrite, and each later refill doubles it up to kBatchEntries.
  const std::size_t size = batchSize_ == 0 ? kBatchEntries : batchSize_;
  batchSize_ = std::min(size * 2, kBatchEntries);
  IndexLockGuard g(lockFd(), LockKind::Shared, journal_.get());
  if (AttachedIndex* ix = controlling()) {
    // currentEntry() is non-empty here because stepFromBatch runs only off the end position.
    ix->file->nextEntries(*currentEntry(), size, batch_.keys, batch_.recnos);
    batch_.keySize = static_cast<std::size_t>(ix->keySize);
    std::size_t inside = 0;
    // Only the leading run of entries inside the scope is kept. The keys past it stay in the
    // buffer but are never indexed.
    if (scope_) {
      std::string_view keys = batch_.keys;
      while (inside < batch_.recnos.size() &&
             keys.substr(inside * batch_.keySize, batch_.keySize).substr(0, scope_->size()) == *scope_)
        ++inside;
    } else {
      inside = batch_.recnos.size();
    }
    batch_.recnos.resize(inside);
  } else {
    if (shared()) table_->refreshCount();
    std::uint32_t count = table_->recordCount();
    // In record order the batch is simply the following record numbers, up to the count and the
    // batch size.
    for (std::uint32_t r = recno_ + 1; r <= count && batch_.recnos.size() < size; ++r)
      batch_.recnos.push_back(r);
  }
  if (batch_.recnos.empty()) {
    positionOn(std::nullopt);
    return false;
  }
  readBatchRecords();
  return true;
}

// The records of the batch, in runs of neighbouring record numbers.
void WorkArea::readBatchRecords() {
  const std::vector<std::uint32_t>& recnos = batch_.recnos;
  std::uint32_t highest = *std::max_element(recnos.begin(), recnos.end());
  // The count is refreshed only when some entry lies past it, in shared use, to pick up appends by
  // others.
  if (highest > table_->recordCount() && shared()) table_->refreshCount();
  for (std::uint32_t r : recnos)
    if (r == 0 || r > table_->recordCount())
      fail(gencode::kCorruption, kIndex,
           "Corruption detected: index " + controlling()->file->path().string() + " points to record " +
               std::to_string(r) + " beyond the table");
  const std::size_t len = rec_.size();
  batch_.records.resize(recnos.size() * len);
  // Records written in key order (a day's weighings in a date index) come back as one
  // block of neighbours: read them straight into place.
  if (std::adjacent_find(recnos.begin(), recnos.end(), [](std::uint32_t a, std::uint32_t b) { return b != a + 1; }) ==
      recnos.end()) {
    table_->readRecords(recnos.front(), static_cast<std::uint32_t>(recnos.size()), batch_.records.data());
    return;
  }
  // Positions are sorted by record number and grouped into runs where neighbours differ by at most
  // kReadThrough. Example: 5, 9, 30 become one read of records 5 to 9 and one of 30. Each record
  // is then copied into its slot in key order.
  std::vector<std::size_t> byRecno(recnos.size());
  for (std::size_t i = 0; i < byRecno.size(); ++i) byRecno[i] = i;
  std::sort(byRecno.begin(), byRecno.end(), [&](std::size_t a, std::size_t b) { return recnos[a] < recnos[b]; });
  for (std::size_t i = 0; i < byRecno.size();) {
    std::uint32_t first = recnos[byRecno[i]];
    std::size_t j = i + 1;
    while (j < byRecno.size() && recnos[byRecno[j]] - recnos[byRecno[j - 1]] <= kReadThrough) ++j;
    std::uint32_t last = recnos[byRecno[j - 1]];
    readRun_.resize(static_cast<std::size_t>(last - first + 1) * len);
    table_->readRecords(first, last - first + 1, readRun_.data());
    for (std::size_t k = i; k < j; ++k)
      std::memcpy(batch_.records.data() + byRecno[k] * len,
                  readRun_.data() + static_cast<std::size_t>(recnos[byRecno[k]] - first) * len, len);
    i = j;
  }
}

// ---------------------------------------------------------------- positioning by number

void WorkArea::goTo(std::uint32_t n) {
  requireTable("DBGOTO");
  flush();
  found_ = false;
  bof_ = false;
  {
    IndexLockGuard g(lockFd(), LockKind::Shared, journal_.get());
    // The count is refreshed only when n lies past it. n of 0, or past the count, goes to the end.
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
  // Keys longer than the index key are cut to its size.
  std::string k(key.substr(0, static_cast<std::size_t>(ix->keySize)));
  bof_ = false;
  {
    IndexLockGuard g(lockFd(), LockKind::Shared, journal_.get());
    // A key sorting before the scope starts at the scope, so the search never lands before the
    // range.
    std::optional<NtxEntry> e = ix->file->seekGE(scope_ && k < *scope_ ? *scope_ : k);
    if (e && !inScope(e->key)) e.reset();
    // Found means the entry begins with the searched key. Example: keys "ADAMS" and "BAKER";
    // seeking "AZ" lands on "BAKER", not found. A soft seek stays on "BAKER"; otherwise the area
    // goes to the end.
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
  // Text goes in as given, so a shorter text seeks as a prefix. Other values become the
  // controlling index's key bytes.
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
  // Without an index the position is the record number, or 0 at the end.
  if (!ix) return eof_ ? 0 : recno_;
  flush();
  std::optional<NtxEntry> at = currentEntry();
  if (!at) return 0;
  IndexLockGuard g(lockFd(), LockKind::Shared, journal_.get());
  std::uint32_t p = ix->file->position(*at);
  // A 0 means the cached key is no longer in the index. The key is recomputed from the record and
  // looked up once more.
  if (p == 0) {  // another workstation changed this record's key since we read it
    pos_.reset();
    at = currentEntry();
    p = ix->file->position(*at);
  }
  if (p != 0 && scope_) {
    std::optional<NtxEntry> first = ix->file->seekGE(*scope_);
    // Inside a scope the position counts from the range start. Example: first in-scope entry at 40
    // and current at 57 gives 18.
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
  // Example: range starting at 40, first key past it at 60: entries 40 to 59, a count of 20.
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
      // k counts from the scope's start. With the first in-scope entry at 40, k = 3 asks for entry
      // 42.
      if (first && inScope(first->key)) offset = ix->file->position(*first) - 1;
    }
    std::optional<NtxEntry> e;
    // k of 0, or a sum beyond 32 bits, finds nothing and goes to the end. So does an entry outside
    // the scope.
    if (k >= 1 && offset + k <= 0xFFFFFFFFu) e = ix->file->nth(static_cast<std::uint32_t>(offset + k));
    if (e && !inScope(e->key)) e.reset();
    positionOn(e);
  }
  afterMove();
}

void WorkArea::setScope(std::optional<std::string> prefix) {
  requireTable("ORDSCOPE");
  flush();
  // The position is left as it is; the new scope applies from the next move.
  scope_ = std::move(prefix);
  // The batch was cut to the old scope, so it cannot be reused.
  batch_.clear();
}

void WorkArea::setRelation(int childArea, std::string expression) {
  requireTable("DBSETRELATION");
  Relation r{childArea, expression, rt_.compiler().compile(expression)};
  relations_.push_back(std::move(r));
  // Children are positioned on the current record at once, not only at the next move.
  afterMove();
}
}  // namespace kelvo
