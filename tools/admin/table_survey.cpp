#include "tools/admin/table_survey.h"

#include <algorithm>
#include <map>

#include "core/cp874.h"
#include "core/error.h"
#include "storage/file_lock.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

namespace fs = std::filesystem;

std::vector<std::uint32_t> blankRecords(WorkArea& a) {
  std::vector<std::uint32_t> blank;
  DbfFile& t = a.table();
  const std::uint32_t count = a.reccount();
  const std::size_t length = static_cast<std::size_t>(t.recordLength());
  constexpr std::uint32_t kBatch = 2048;
  std::string buf;
  for (std::uint32_t first = 1; first <= count; first += kBatch) {
    std::uint32_t n = std::min(kBatch, count - first + 1);
    buf.resize(n * length);
    t.readRecords(first, n, buf.data());
    for (std::uint32_t i = 0; i < n; ++i) {
      const char* rec = buf.data() + i * length;
      if (std::all_of(rec, rec + length, [](char c) { return c == ' '; })) blank.push_back(first + i);
    }
  }
  if (blank.empty() || a.exclusive()) return blank;
  // A blank record may be a save in progress: a workstation appends the record, and holds
  // its lock, before it writes the fields. Looked at again under the index read lock, so no
  // append is half made meanwhile (the append takes that lock's write side): a record still
  // blank whose lock somebody holds is being saved now, not left over by a crash.
  std::vector<std::uint32_t> leftOver;
  std::string rec(length, ' ');
  IndexLockGuard g(&t.file(), LockKind::Shared);
  for (std::uint32_t n : blank) {
    t.readRecords(n, 1, rec.data());
    if (!std::all_of(rec.begin(), rec.end(), [](char c) { return c == ' '; })) continue;
    const std::uint64_t byte = static_cast<std::uint64_t>(lockmap::kRecordBase) + n;
    if (!t.file().tryLock(LockKind::Shared, byte, 1)) continue;
    t.file().unlock(byte, 1);
    leftOver.push_back(n);
  }
  return leftOver;
}

std::uint64_t uncountedTail(WorkArea& a) {
  DbfFile& t = a.table();
  // The count and the size as of one moment: an append writes its record before the count,
  // under the index write lock.
  IndexLockGuard g(a.exclusive() ? nullptr : &t.file(), LockKind::Shared);
  if (!a.exclusive()) t.refreshCount();
  std::uint64_t end = static_cast<std::uint64_t>(t.headerLength()) +
                      static_cast<std::uint64_t>(t.recordCount()) * static_cast<std::uint64_t>(t.recordLength());
  std::uint64_t size = t.file().size();
  return size > end + 1 ? size - end : 0;
}

std::vector<std::string> indexFaults(WorkArea& a, const fs::path& ntx,
                                     const std::set<std::uint32_t>& blank, std::uint32_t* keys, int limit) {
  std::error_code ec;
  if (!fs::exists(ntx, ec)) return {tr("missing (kelvo-admin reindex builds it)")};
  a.clearIndexes();
  struct Cleared {
    WorkArea& a;
    ~Cleared() { a.clearIndexes(); }
  } cleared{a};
  try {
    a.attachIndex(ntx);
  } catch (const RuntimeError& e) {
    return {toUtf8Lossy(e.description().description)};
  }
  std::uint32_t keyCount = 0;
  std::vector<std::string> faults = a.verifyIndex(0, &keyCount);
  if (!faults.empty()) {
    for (std::string& f : faults) f = toUtf8Lossy(f);
    return faults;
  }
  // Every record exactly once, under the key its expression gives now. The index is read
  // in order a batch at a time, each batch with its records under one index read lock
  // (WorkArea::ReadAhead), so a record and its entry are compared as of one moment. What
  // only shows across batches (a record met twice or not at all, as when its key moved
  // while we read) is looked at once more in one picture before it is called a fault: a
  // workstation saving meanwhile is not damage.
  std::map<std::uint32_t, std::vector<std::string>> seen;  // record -> keys it was met under
  std::vector<std::uint32_t> askAgain;
  a.setOrder(1);
  {
    WorkArea::ReadAhead batches(a);
    for (a.goTop(); !a.eof(); a.skip(1)) {
      const std::string* stored = a.indexedKey();
      std::vector<std::string>& metUnder = seen[a.recno()];
      metUnder.push_back(stored ? *stored : std::string());
      if (metUnder.size() > 1 || !stored || *stored != a.currentKey(0)) askAgain.push_back(a.recno());
    }
  }
  a.setOrder(0);
  std::uint32_t count = a.reccount();
  for (std::uint32_t n = 1; n <= count; ++n)
    if (!seen.count(n) && !blank.count(n)) askAgain.push_back(n);
  for (const auto& entry : seen)
    if (entry.first > count) askAgain.push_back(entry.first);
  std::sort(askAgain.begin(), askAgain.end());
  askAgain.erase(std::unique(askAgain.begin(), askAgain.end()), askAgain.end());

  int bad = 0;
  auto report = [&](const std::string& s) {
    if (++bad <= limit) faults.push_back(s);
  };
  for (std::uint32_t n : askAgain) {
    std::vector<std::string> metUnder;
    if (auto it = seen.find(n); it != seen.end()) {
      std::set<std::string> distinct(it->second.begin(), it->second.end());
      metUnder.assign(distinct.begin(), distinct.end());
    }
    WorkArea::IndexLook look = a.lookAt(0, n, metUnder);
    std::vector<std::string> heldElsewhere;  // keys it is held under that are not its key now
    for (std::size_t k = 0; k < metUnder.size(); ++k)
      if (look.held[k] && (!look.record || metUnder[k] != look.keyNow)) heldElsewhere.push_back(metUnder[k]);
    if (!look.record) {
      if (!heldElsewhere.empty()) report(textf(tr("key for record %u beyond the table"), n));
    } else if (look.keyNowHeld) {
      if (!heldElsewhere.empty()) report(textf(tr("record %u is in the index %zu times"), n, 1 + heldElsewhere.size()));
    } else if (!heldElsewhere.empty()) {
      report(textf(tr("record %u is indexed under \"%s\" but its key is \"%s\""), n,
                   toUtf8Lossy(heldElsewhere.front()).c_str(), toUtf8Lossy(look.keyNow).c_str()));
    } else if (!blank.count(n) && !look.beingSaved) {
      report(textf(tr("record %u is not in the index"), n));
    }
  }
  if (bad > limit) faults.push_back(textf(tr("%d more faults of this kind"), bad - limit));
  if (faults.empty() && keys) *keys = keyCount;
  return faults;
}

std::string recordList(const std::vector<std::uint32_t>& records, std::size_t shown) {
  std::string s;
  for (std::size_t i = 0; i < records.size() && i < shown; ++i) s += (i ? ", " : "") + std::to_string(records[i]);
  if (records.size() > shown) s += ", ...";
  return s;
}

}  // namespace kelvo::admin
