// Whole-table work of a work area: pack, forEach, copyTo and appendFromText.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/little_endian.h"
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

void WorkArea::pack(const Progress& progress) {
  requireWritable("PACK");
  if (!exclusive_) fail(gencode::kWrite, kExclusive, "Exclusive required");
  commit();  // what came before is a save of its own
  // Each index is built first, from the records that stay and the numbers they will have,
  // into a new file beside it; the packed records then go to a new file beside the table,
  // and the one commit puts the new table and indexes in place of the old ones (Journal::
  // commitReplacing: the renames are recorded in the journal and completed by whoever
  // takes the table next when the pack dies in the middle of them). A crash anywhere
  // leaves the table and its indexes as they were, or packed with their new indexes: never
  // an index missing or pointing at old numbers. The old table is never written.
  struct Rebuilt {
    std::filesystem::path path;
    std::string keyText;
    std::filesystem::path fresh;
  };
  std::vector<Rebuilt> attached;
  for (AttachedIndex& ix : indexes_) attached.push_back({ix.file->path(), ix.keyText, {}});
  const int order = order_;
  const std::uint32_t count = table_->recordCount();
  // Progress counts the kept records once for each index, then every record for the pack:
  // the kept ones are counted first, when someone is told.
  std::uint64_t toKeep = count;
  if (progress && !attached.empty())
    eachRecord(*table_, count, [&](std::uint32_t, const char* rec) {
      if (rec[0] == '*') --toKeep;
    });
  ProgressTicker ticker(progress, count + toKeep * attached.size());
  // The save's long writes and syncs (spills, the commit) keep the progress window told.
  if (progress) journal_->setHeartbeat([&ticker] { ticker.alive(); });
  ScopeGuard quiet([this] {
    if (journal_) journal_->setHeartbeat(heartbeat_);  // none when the pack ended by closing the area
  });
  auto removeFresh = [&] {
    for (const Rebuilt& r : attached) {
      if (r.fresh.empty()) continue;
      try {
        rt_.env().remove(r.fresh);
      } catch (const std::system_error&) {
        // a leftover the next open removes
      }
    }
  };
  std::uint64_t done = 0;
  try {
    for (std::size_t i = 0; i < attached.size(); ++i) {
      AttachedIndex& ix = indexes_[i];
      std::vector<NtxEntry> entries;
      entries.reserve(count);
      std::optional<RecordKey> direct = RecordKey::of(ix.keyText, table_->fields());
      if (direct && direct->size() != static_cast<std::size_t>(ix.keySize)) direct.reset();
      const std::size_t len = rec_.size();
      std::uint32_t kept = 0;
      std::string savedRec = rec_;
      const std::uint32_t savedRecno = recno_;
      const bool savedEof = eof_;
      ScopeGuard back([&] {
        rec_ = savedRec;
        recno_ = savedRecno;
        eof_ = savedEof;
      });
      WorkAreas::Select here(owner_, number_);
      eachRecord(*table_, count, [&](std::uint32_t n, const char* rec) {
        if (rec[0] == '*') return;
        ticker.at(done + ++kept);
        if (direct) {
          std::string k;
          direct->extract(rec, k);
          entries.push_back({std::move(k), kept});
        } else {
          std::memcpy(rec_.data(), rec, len);
          recno_ = n;
          eof_ = false;
          entries.push_back({computeKey(ix), kept});
        }
      });
      // Named after the table, so that the table's next open knows a leftover as its own.
      attached[i].fresh = temporaryPathFor(attached[i].path.parent_path() /
                                           (table_->path().filename().string() + "." +
                                            attached[i].path.filename().string()));
      NtxFile::build(attached[i].fresh, ix.keyText, ix.keySize, ix.decimals, false, std::move(entries), rt_.env(),
                     [&ticker] { ticker.alive(); });
      done += kept;
      ticker.atNow(done);
    }
  } catch (...) {
    removeFresh();
    throw;
  }
  // The packed table goes to a new file beside the table, written whole and synced; the one
  // commit then puts it in place with the new indexes. Its exclusive open lock is taken
  // before it has a name anyone looks for, so the moment it becomes the table it is held
  // as the old one was: a workstation that opened the old file meanwhile finds, once it
  // holds its lock, that its file is no longer the table's and opens the new one.
  const std::filesystem::path tablePath = table_->path();
  const std::filesystem::path packedPath = temporaryPathFor(tablePath);
  std::unique_ptr<File> packed;
  auto removePacked = [&] {
    if (!packed) return;
    packed.reset();
    try {
      rt_.env().remove(packedPath);
    } catch (const std::system_error&) {
      // a leftover the next open removes
    }
  };
  auto abandonPack = [this] {
    try {
      journal_->discard();
    } catch (const std::exception&) {
      // the journal stays hot: the next open rolls it back
    }
  };
  auto putBack = [&] {
    abandonPack();
    journal_->begin();
    removeFresh();
    removePacked();
    table_->refreshCount();
    for (const Rebuilt& r : attached) attachIndex(r.path);
    setOrder(order);
  };
  clearIndexes();
  const std::size_t len = rec_.size();
  std::uint32_t kept = 0;
  bool inPlace = false;
  try {
    packed = rt_.env().open(packedPath, OpenMode::CreateNew);
    packed->tryLock(LockKind::Exclusive, lockmap::kOpenByte, 1);  // a new file: nobody else has it
    rt_.env().keepAccess(tablePath, packedPath);
    for (const Rebuilt& r : attached) rt_.env().keepAccess(r.path, r.fresh);
    // The table's own header (every byte of it, descriptors included), with the count and
    // date of the packed table; then the kept records, 1 MB to a write, synced every 32 MB
    // so that the last sync is short and progress keeps coming.
    std::string out(static_cast<std::size_t>(table_->headerLength()), '\0');
    if (!table_->file().readExact(0, out.data(), out.size()))
      fail(gencode::kCorruption, kCorrupt, "Corruption detected: the header is cut short");
    std::uint64_t at = 0;
    std::size_t writes = 0;
    auto writeOut = [&] {
      packed->writeAt(at, out.data(), out.size());
      at += out.size();
      out.clear();
      if (++writes % 32 == 0) {
        ticker.alive();
        packed->sync();
      }
      ticker.alive();
    };
    const std::size_t perWrite = std::max<std::size_t>(1, (1u << 20) / len) * len;
    eachRecord(*table_, count, [&](std::uint32_t n, const char* rec) {
      ticker.at(done + n);
      if (rec[0] == '*') return;
      ++kept;
      out.append(rec, len);
      if (out.size() >= perWrite) writeOut();
    });
    out.push_back(0x1A);
    writeOut();
    char h[7];
    const Date d = today();
    h[0] = static_cast<char>(d.empty() ? 0 : (d.year() - 1900) & 0xFF);
    h[1] = static_cast<char>(d.empty() ? 1 : d.month());
    h[2] = static_cast<char>(d.empty() ? 1 : d.day());
    le::put32(h + 3, kept);
    packed->writeAt(1, h, sizeof h);
    packed->sync();
    ticker.alive();
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> replacing;
    for (const Rebuilt& r : attached) replacing.emplace_back(r.fresh, r.path);
    replacing.emplace_back(packedPath, tablePath);
    headerDirty_ = false;
    toEof();
    inPlace = journal_->commitReplacing(replacing);
  } catch (const std::system_error& e) {
    putBack();
    fail(gencode::kWrite, kWrite, std::string("Write error: ") + std::strerror(e.code().value()) +
                                      "; the table and its indexes are as they were before the pack");
  } catch (...) {
    putBack();
    throw;
  }
  if (!inPlace) {
    // Packed and committed, but a rename failed: the journal completes it at the next open.
    packed.reset();
    abandon();
    ErrorDescription e = storageError(gencode::kWrite, kWrite,
                                      "Write error: the table is packed, but its new files could not all be put in "
                                      "place; the next open of the table completes it",
                                      tablePath.string());
    rt_.fail(e);
  }
  // The packed file is the table now (the old one closes here, and no name leads to it).
  table_ = DbfFile::adopt(tablePath, journal_->adopt(std::move(packed), tablePath));
  journal_->begin();
  for (const Rebuilt& r : attached) attachIndex(r.path);
  setOrder(order);
  goTop();
  ticker.atNow(done + count);
  ticker.finish();
}

void WorkArea::setHeartbeat(std::function<void()> beat) {
  heartbeat_ = std::move(beat);
  if (journal_) journal_->setHeartbeat(heartbeat_);
}

void WorkArea::forEach(const std::function<bool()>& condition, const std::function<void()>& action) {
  requireTable("DBEVAL");
  WorkAreas::Select here(owner_, number_);
  for (goTop(); !eof_; skip(1))
    if (!condition || condition()) action();
}

std::uint32_t WorkArea::copyTo(const std::filesystem::path& path, const std::function<bool()>& condition,
                               const Progress& progress) {
  requireTable("COPY");
  WorkAreas::Select here(owner_, number_);
  ProgressTicker ticker(progress, progress ? keyCount() : 0);
  std::uint64_t visited = 0;
  std::filesystem::path tmp = path;
  tmp += ".tmp" + std::to_string(::getpid());
  DbfFile::create(tmp, table_->fields(), today(), rt_.env());
  std::uint32_t copied = 0;
  try {
    auto out = DbfFile::open(tmp, rt_.env());
    // Records go out 1 MB at a time, and reach the disk every 32 MB, so that the last sync
    // is short and progress keeps coming.
    const std::size_t perWrite = std::max<std::size_t>(1, (1u << 20) / rec_.size());
    const std::size_t writesPerSync = 32;
    std::string pending;
    std::size_t writes = 0;
    auto writePending = [&] {
      if (pending.empty()) return;
      out->appendRecords(pending.data(), static_cast<std::uint32_t>(pending.size() / rec_.size()), today(), false);
      pending.clear();
      if (++writes % writesPerSync == 0) out->sync();
    };
    ReadAhead batches(*this);
    for (goTop(); !eof_; skip(1)) {
      ticker.at(++visited);
      if (condition && !condition()) continue;
      pending.append(rec_);
      ++copied;
      if (pending.size() >= perWrite * rec_.size()) writePending();
    }
    writePending();
    out->writeHeader(today());
    out->sync();
    std::filesystem::rename(tmp, path);
    ticker.finish();
  } catch (...) {
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    throw;
  }
  return copied;
}

std::uint32_t WorkArea::appendFromText(const std::filesystem::path& path) {
  requireWritable("APPEND FROM");
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ErrorDescription d = storageError(gencode::kOpen, kOpen, "Open error", path.string());
    d.osCode = 2;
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
    if (!append()) fail(gencode::kAppendLock, kAppendLock, "Append lock failed");
    setField(0, Value::text(std::string(line)));
    ++added;
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  flush();
  return added;
}
}  // namespace kelvo
