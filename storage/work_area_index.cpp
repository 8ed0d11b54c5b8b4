// A work area's attached indexes and their upkeep: keys made through the one key codec
// (storage/index_key.h), attaching, building and choosing the controlling index.
#include <algorithm>
#include <cstring>

#include "core/scope_guard.h"
#include "storage/file_lock.h"
#include "storage/index_key.h"
#include "storage/journal.h"
#include "storage/record_slices.h"
#include "storage/storage_error.h"
#include "storage/work_area.h"
#include "storage/work_areas.h"

namespace kelvo {

using namespace storagecode;

namespace {
[[noreturn]] void noKeyType(Runtime& rt, std::string_view keyText, const std::filesystem::path& index) {
  rt.fail(storageError(gencode::kDataType, kIndex,
                       "Index key expression gives no text, number, date or logical: " + std::string(keyText),
                       index.string()));
}
}  // namespace

// ---------------------------------------------------------------- keys

std::string WorkArea::keyBytes(std::size_t i, const Value& v) const {
  const AttachedIndex& ix = indexes_[i];
  std::optional<std::string> k = encodeKey(v, KeyShape{ix.keySize, ix.decimals});
  if (!k) noKeyType(rt_, ix.keyText, ix.file->path());
  return std::move(*k);
}

// The value of `key` on a blank record (every field reads blank), which gives the key's shape.
Value WorkArea::blankKeyValue(const CodeBlock& key) {
  blankMode_ = true;
  ScopeGuard off([this] { blankMode_ = false; });
  WorkAreas::Select here(owner_, number_);
  return key.eval(rt_, {});
}

std::string WorkArea::computeKey(AttachedIndex& ix) {
  WorkAreas::Select here(owner_, number_);
  StoredExpressionScope stored(rt_, ix.file->path().string(), 0, StoredUse::IndexKey);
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

// ---------------------------------------------------------------- indexes

void WorkArea::attachIndex(const std::filesystem::path& path) {
  requireTable("ORDLISTADD");
  flush();
  AttachedIndex ix;
  ix.file = NtxFile::open(path, readOnly_, *journal_);
  // Exclusive use keeps every other workstation out for as long as the table is open, so
  // the index may hold its changes until commit or close (see ntx_file.h).
  if (exclusive_) ix.file->setExclusiveUse(true);
  NtxHeader h = ix.file->header();
  ix.keyText = h.keyExpression;
  ix.keySize = h.keySize;
  ix.decimals = h.decimals;
  // The key text comes from the file: it is compiled and run read-only, and its errors
  // name the index.
  StoredExpressionScope stored(rt_, path.string(), 0, StoredUse::IndexKey);
  ix.key = rt_.compiler().compile(ix.keyText);
  KeyShape shape = keyShapeOf(blankKeyValue(*ix.key));
  if (shape.size != ix.keySize)
    rt_.fail(storageError(gencode::kCorruption, kIndex,
                          "Corruption detected: key size " + std::to_string(ix.keySize) +
                              " does not match its expression " + ix.keyText + " (" + std::to_string(shape.size) +
                              ")",
                          path.string()));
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
  batch_.clear();
}

void WorkArea::setOrder(int order) {
  requireTable("ORDSETFOCUS");
  flush();
  if (order < 0 || order > static_cast<int>(indexes_.size())) order = 0;
  order_ = order;
  pos_.reset();
}

void WorkArea::buildIndex(const std::filesystem::path& path, std::string_view keyText, const Progress& progress) {
  requireWritable("INDEX");
  flush();
  // The key text will be stored in the file: it runs read-only from the start.
  StoredExpressionScope stored(rt_, path.string(), 0, StoredUse::IndexKey);
  std::shared_ptr<const CodeBlock> key = rt_.compiler().compile(keyText);
  KeyShape shape = keyShapeOf(blankKeyValue(*key));
  if (shape.size <= 0) noKeyType(rt_, keyText, path);
  WorkAreas::Select here(owner_, number_);

  // Another workstation building the same missing index waits for us, then builds its own.
  IndexLockGuard g(lockFd(), LockKind::Exclusive, journal_.get());
  if (shared()) table_->refreshCount();
  std::uint32_t count = table_->recordCount();
  std::vector<NtxEntry> entries;
  entries.reserve(count);
  // Keys that only join fields are read from the records' bytes.
  std::optional<RecordKey> direct = RecordKey::of(keyText, table_->fields());
  if (direct && direct->size() != static_cast<std::size_t>(shape.size)) direct.reset();
  ProgressTicker ticker(progress, count);
  std::uint32_t savedRecno = recno_;
  bool savedEof = eof_;
  std::string savedRec = rec_;
  auto restore = [&] {
    recno_ = savedRecno;
    eof_ = savedEof;
    rec_ = savedRec;
  };
  try {
    const std::size_t len = rec_.size();
    eachRecord(*table_, count, [&](std::uint32_t n, const char* rec) {
      if (direct) {
        std::string k;
        direct->extract(rec, k);
        entries.push_back({std::move(k), n});
      } else {
        std::memcpy(rec_.data(), rec, len);
        recno_ = n;
        eof_ = false;
        std::optional<std::string> k = encodeKey(key->eval(rt_, {}), shape);
        if (!k) noKeyType(rt_, keyText, path);
        entries.push_back({std::move(*k), n});
      }
      ticker.at(n);
    });
  } catch (...) {
    restore();
    throw;
  }
  restore();
  NtxFile::build(path, keyText, shape.size, shape.decimals, false, std::move(entries), rt_.env(),
                 [&ticker] { ticker.alive(); });
  ticker.finish();
}
void WorkArea::refuseDamagedIndexes() {
  requireWritable("DBAPPEND");
  if (indexes_.empty()) return;
  IndexLockGuard g(lockFd(), LockKind::Shared, journal_.get());
  for (AttachedIndex& ix : indexes_) ix.file->checkChangeable();
}

std::vector<std::string> WorkArea::verifyIndex(std::size_t i, std::uint32_t* keys) {
  requireTable("CHECK");
  flush();
  IndexLockGuard g(lockFd(), LockKind::Shared, journal_.get());
  std::vector<std::string> faults = indexes_.at(i).file->verify();
  if (faults.empty() && keys) *keys = indexes_.at(i).file->count();
  return faults;
}

WorkArea::IndexLook WorkArea::lookAt(std::size_t i, std::uint32_t n, const std::vector<std::string>& keys) {
  requireTable("CHECK");
  flush();
  AttachedIndex& ix = indexes_.at(i);
  IndexLook look;
  IndexLockGuard g(lockFd(), LockKind::Shared, journal_.get());
  if (shared()) table_->refreshCount();
  auto holds = [&](const std::string& key) {
    for (auto e = ix.file->seekGE(key); e && e->key == key; e = ix.file->next(*e))
      if (e->recno == n) return true;
    return false;
  };
  for (const std::string& k : keys) look.held.push_back(holds(k));
  look.record = n >= 1 && n <= table_->recordCount();
  if (!look.record) return look;
  // The record's key from its bytes as they are now, this area's own record left alone.
  std::string record(rec_.size(), ' ');
  table_->readRecords(n, 1, record.data());
  if (shared() && std::all_of(record.begin(), record.end(), [](char c) { return c == ' '; })) {
    const std::uint64_t byte = static_cast<std::uint64_t>(lockmap::kRecordBase) + n;
    look.beingSaved = !table_->file().tryLock(LockKind::Shared, byte, 1);
    if (!look.beingSaved) table_->file().unlock(byte, 1);
  }
  std::swap(record, rec_);
  const std::uint32_t recno = recno_;
  const bool eof = eof_;
  recno_ = n;
  eof_ = false;
  ScopeGuard back([&] {
    std::swap(record, rec_);
    recno_ = recno;
    eof_ = eof;
  });
  look.keyNow = computeKey(ix);
  look.keyNowHeld = holds(look.keyNow);
  return look;
}

}  // namespace kelvo
