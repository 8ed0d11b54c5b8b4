#include "tools/admin/table_survey.h"

#include <algorithm>
#include <map>

#include "core/error.h"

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
  return blank;
}

std::uint64_t uncountedTail(WorkArea& a) {
  DbfFile& t = a.table();
  std::uint64_t end = static_cast<std::uint64_t>(t.headerLength()) +
                      static_cast<std::uint64_t>(a.reccount()) * static_cast<std::uint64_t>(t.recordLength());
  std::uint64_t size = t.file().size();
  return size > end + 1 ? size - end : 0;
}

std::vector<std::string> indexFaults(WorkArea& a, const fs::path& ntx,
                                     const std::set<std::uint32_t>& blank, std::uint32_t* keys, int limit) {
  std::error_code ec;
  if (!fs::exists(ntx, ec)) return {"missing (kelvo-admin reindex builds it)"};
  a.clearIndexes();
  struct Cleared {
    WorkArea& a;
    ~Cleared() { a.clearIndexes(); }
  } cleared{a};
  try {
    a.attachIndex(ntx);
  } catch (const RuntimeError& e) {
    return {e.description().description};
  }
  NtxFile& f = *a.indexes()[0].file;
  std::vector<std::string> faults = f.verify();
  if (!faults.empty()) return faults;
  // Every record exactly once, under the key its expression gives now.
  std::map<std::uint32_t, std::vector<std::string>> byRecord;
  for (NtxEntry& e : f.entries()) byRecord[e.recno].push_back(std::move(e.key));
  std::uint32_t count = a.reccount();
  int bad = 0;
  auto report = [&](const std::string& s) {
    if (++bad <= limit) faults.push_back(s);
  };
  for (std::uint32_t n = 1; n <= count; ++n) {
    auto it = byRecord.find(n);
    if (it == byRecord.end()) {
      if (!blank.count(n)) report("record " + std::to_string(n) + " is not in the index");
      continue;
    }
    a.goTo(n);
    std::string key = a.currentKey(0);
    if (it->second.size() > 1)
      report("record " + std::to_string(n) + " is in the index " + std::to_string(it->second.size()) + " times");
    if (it->second.front() != key)
      report("record " + std::to_string(n) + " is indexed under \"" + it->second.front() + "\" but its key is \"" + key +
             "\"");
    byRecord.erase(it);
  }
  for (const auto& entry : byRecord) report("key for record " + std::to_string(entry.first) + " beyond the table");
  if (bad > limit) faults.push_back(std::to_string(bad - limit) + " more faults of this kind");
  if (faults.empty() && keys) *keys = f.count();
  return faults;
}

std::string recordList(const std::vector<std::uint32_t>& records, std::size_t shown) {
  std::string s;
  for (std::size_t i = 0; i < records.size() && i < shown; ++i) s += (i ? ", " : "") + std::to_string(records[i]);
  if (records.size() > shown) s += ", ...";
  return s;
}

}  // namespace kelvo::admin
