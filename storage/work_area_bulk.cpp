// Whole-table work of a work area: pack, forEach, copyTo and appendFromText.
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/scope_guard.h"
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
    fail(gencode::kWrite, kWrite, std::string("Write error: cannot remove an index before the pack: ") + e.what());
  }
  const std::uint32_t count = table_->recordCount();
  // Progress counts the records once, then the kept ones once for each index: the kept
  // ones are counted first, when someone is told.
  std::uint64_t toKeep = count;
  if (progress && !attached.empty())
    eachRecord(*table_, count, [&](std::uint32_t, const char* rec) {
      if (rec[0] == '*') --toKeep;
    });
  ProgressTicker ticker(progress, count + toKeep * attached.size());
  // The save's long writes and syncs (spills, the commit) keep the progress window told.
  if (progress) journal_->setHeartbeat([&ticker] { ticker.alive(); });
  ScopeGuard quiet([this] { journal_->setHeartbeat(heartbeat_); });
  // Kept records that move go down in runs of about 1 MB: whole blocks for the journal, and
  // one write each instead of one per record.
  const std::size_t len = rec_.size();
  const std::size_t perRun = std::max<std::size_t>(1, (1u << 20) / len);
  std::string run;
  std::uint32_t runFirst = 0, kept = 0;
  auto writeRun = [&] {
    if (!run.empty()) table_->writeRecords(runFirst, static_cast<std::uint32_t>(run.size() / len), run.data());
    run.clear();
  };
  eachRecord(*table_, count, [&](std::uint32_t n, const char* rec) {
    ticker.at(n);
    if (rec[0] == '*') return;
    ++kept;
    if (kept == n) return;  // nothing deleted before it: it stays where it is
    if (run.empty()) runFirst = kept;
    run.append(rec, len);
    if (run.size() >= perRun * len) writeRun();
  });
  writeRun();
  table_->truncateTo(kept, today());
  headerDirty_ = false;
  toEof();
  commitSave();
  std::uint64_t done = count;
  ticker.atNow(done);
  for (const auto& [path, keyText] : attached) {
    buildIndex(path, keyText, progress ? Progress([&](std::uint64_t n, std::uint64_t) { ticker.at(done + n); })
                                       : Progress());
    done += kept;
    ticker.atNow(done);
    attachIndex(path);
  }
  setOrder(order);
  goTop();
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
