#include "storage/ntx/ntx_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>

#include "storage/ntx/ntx_error.h"

namespace kelvo {

namespace {

using namespace ntx;

// Pages kept between calls (while nobody changes the file), 48 MB at most; beyond this the
// leaves are dropped at the next call. A million 26-byte keys take about 40 000 pages, of
// which a seek touches four: the upper ones are soon all held, and with room for every
// leaf too, random seeks stop reading the index once they have seen it.
constexpr std::size_t kCachedPages = 49152;
// Changed pages held in exclusive use before they are written out: 32 MB per index.
constexpr std::size_t kHeldPages = 32768;
// Pages read at once while walking forward in bulk (nextEntries): a freshly built index
// lays its leaves down one after the other, and one grown by appends in key order does
// nearly so, so the next leaves of a walk are most often the next pages of the file.
constexpr std::size_t kRunPages = 32;

// Reads up to `size` bytes; false (errno set) on an I/O error, `got` short at the end.
bool readFully(File& f, std::uint8_t* buf, std::size_t size, std::uint64_t offset, std::size_t& got) {
  try {
    got = f.readAt(offset, buf, size);
    return true;
  } catch (const std::system_error& e) {
    errno = e.code().value();
    got = 0;
    return false;
  }
}

std::uint64_t sizeOf(File& f, const std::filesystem::path& path) {
  try {
    return f.size();
  } catch (const std::system_error& e) {
    throwIo(gencode::kRead, path, "cannot read the index size", e.code().value());
  }
}

void truncateQuietly(File& f, std::uint64_t size) {
  try {
    f.truncate(size);
  } catch (const std::system_error&) {
    // the tail stays as pages nothing points to; the tree is untouched either way
  }
}

// First item of the page that is greater than (key, recno), or not less when `orEqual`.
int boundIn(const NtxPageView& v, const NtxEntry& at, bool orEqual) {
  int lo = 0, hi = v.count();
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    int c = compareEntry(v.keyBytes(mid), v.recno(mid), at.key, at.recno);
    if (c < 0 || (c == 0 && !orEqual))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

}  // namespace

std::unique_ptr<NtxFile> NtxFile::open(const std::filesystem::path& path, bool readOnly, Env& env) {
  std::unique_ptr<File> f;
  try {
    f = env.open(path, readOnly ? OpenMode::ReadOnly : OpenMode::ReadWrite);
  } catch (const std::system_error& e) {
    throwIo(gencode::kOpen, path, "cannot open the index", e.code().value());
  }
  std::uint64_t size = sizeOf(*f, path);
  std::uint8_t page[kPageSize] = {};
  std::size_t got = 0;
  if (!readFully(*f, page, kPageSize, 0, got)) throwIo(gencode::kRead, path, "cannot read the index header", errno);
  if (got < kPageSize) throwCorruption(path, "file too short for a header (" + std::to_string(size) + " bytes)");
  NtxHeader h = decodeHeader(page);
  if (std::string fault = headerFault(h, size); !fault.empty()) throwCorruption(path, fault);
  auto tree = std::make_unique<ntx::NtxTree>(path, std::move(f), readOnly, h, size);
  tree->first();  // reads the root: a damaged root page is reported at open
  return tree;
}

namespace ntx {

NtxTree::NtxTree(std::filesystem::path path, std::unique_ptr<File> file, bool readOnly, NtxHeader header,
                 std::uint64_t fileSize)
    : path_(std::move(path)), file_(std::move(file)), readOnly_(readOnly), h_(std::move(header)), fileSize_(fileSize) {
  checkSize();
}

NtxTree::~NtxTree() {
  if (exclusive_) {
    try {
      flush();
    } catch (...) {
      // Closing cannot report; the owner flushes first where an error can still be raised.
    }
  }
}

void NtxTree::corrupt(const std::string& fault) const {
  if (damage_.empty()) damage_ = fault;
  throwCorruption(path_, fault);
}

// Pages are written whole, and a crash part-way is rolled back from the journal: a file
// that is not whole pages lost its end (a copy cut short, a truncation). Reading the pages
// that remain is still of use; changing the tree is not.
void NtxTree::checkSize() {
  if (fileSize_ % kPageSize != 0 && damage_.empty())
    damage_ = "file of " + std::to_string(fileSize_) + " bytes is not whole pages: its last page is cut";
}

// Walks the free list before a change may take a page from it: a list that loops, or runs
// outside the file, would hand out a page the tree still uses. Once per list head.
void NtxTree::checkFreeList(const NtxHeader& h) {
  if (h.freeList == 0 || h.freeList == freeListChecked_ || !damage_.empty()) return;
  auto bad = [this](const std::string& fault) { damage_ = fault; };
  std::vector<bool> seen(static_cast<std::size_t>(fileSize_ / kPageSize + 1), false);
  for (std::uint32_t page = h.freeList; page != 0;) {
    if (page < kPageSize || page % kPageSize != 0 || page + std::uint64_t{kPageSize} > fileSize_)
      return bad("free page list points to offset " + std::to_string(page));
    if (seen[page / kPageSize]) return bad("free page list loops at offset " + std::to_string(page));
    seen[page / kPageSize] = true;
    if (auto held = heldFree_.find(page); held != heldFree_.end()) {
      page = held->second;
      continue;
    }
    std::uint8_t buf[4];
    std::size_t got = 0;
    if (!readFully(*file_, buf, 4, page, got) || got < 4)
      return bad("free page at offset " + std::to_string(page) + " cannot be read");
    page = get32(buf);
  }
  freeListChecked_ = h.freeList;
}

// Branch pages are few (one in thirty for 26-byte keys) and every descent passes through
// them; leaves are many and each is seldom read twice. So leaves go first.
void NtxTree::evictLeaves() {
  for (auto it = pages_.begin(); it != pages_.end();) {
    if (NtxPageView(it->second.get(), h_.keySize).leaf())
      it = pages_.erase(it);
    else
      ++it;
  }
  if (pages_.size() > kCachedPages) pages_.clear();
}

void NtxTree::dropCaches() {
  pages_.clear();
  counts_.clear();
  hintValid_ = false;
  freeListChecked_ = 0;
}

// The header's first twelve bytes tell whether anything changed since our last call.
void NtxTree::refresh() {
  if (exclusive_ && !stale_) {  // nobody else can have changed the file
    if (pages_.size() > kCachedPages) evictLeaves();
    return;
  }
  std::uint8_t head[12];
  std::size_t got = 0;
  if (!readFully(*file_, head, sizeof head, 0, got)) throwIo(gencode::kRead, path_, "cannot read the index header", errno);
  if (got < sizeof head) {
    dropCaches();
    stale_ = true;
    corrupt("file truncated to " + std::to_string(got) + " bytes");
  }
  if (!stale_ && get16(head) == h_.signature && get16(head + 2) == h_.version && get32(head + 4) == h_.root &&
      get32(head + 8) == h_.freeList) {
    if (pages_.size() > kCachedPages) evictLeaves();
    return;
  }
  dropCaches();
  stale_ = true;
  std::uint8_t page[kPageSize] = {};
  if (!readFully(*file_, page, kPageSize, 0, got)) throwIo(gencode::kRead, path_, "cannot read the index header", errno);
  fileSize_ = sizeOf(*file_, path_);
  NtxHeader h = decodeHeader(page);
  if (std::string fault = headerFault(h, fileSize_); !fault.empty()) corrupt(fault);
  h_ = std::move(h);
  stale_ = false;
  checkSize();
}

NtxHeader NtxTree::header() {
  refresh();
  return h_;
}

void NtxTree::checkPageOffset(std::uint32_t offset) {
  auto inside = [&] {
    return offset >= kPageSize && offset % kPageSize == 0 && offset + std::uint64_t{kPageSize} <= fileSize_;
  };
  if (inside()) return;
  fileSize_ = sizeOf(*file_, path_);  // another workstation may have added pages since
  if (!inside()) corrupt("page offset " + std::to_string(offset) + " outside the file");
}

void NtxTree::readRaw(std::uint32_t offset, std::uint8_t* buf) {
  checkPageOffset(offset);
  std::size_t got = 0;
  if (!readFully(*file_, buf, kPageSize, offset, got)) throwIo(gencode::kRead, path_, "cannot read an index page", errno);
  if (got < kPageSize) corrupt("page at offset " + std::to_string(offset) + " cut short");
  if (std::string fault = pageFault(buf, h_); !fault.empty())
    corrupt("page at offset " + std::to_string(offset) + ": " + fault);
}

const std::uint8_t* NtxTree::pageAt(std::uint32_t offset) {
  if (!held_.empty())
    if (auto h = held_.find(offset); h != held_.end()) return h->second.get();
  auto it = pages_.find(offset);
  if (it != pages_.end()) return it->second.get();
  if (readRuns_) return readRun(offset);
  auto buf = std::make_unique_for_overwrite<std::uint8_t[]>(kPageSize);
  readRaw(offset, buf.get());
  return pages_.emplace(offset, std::move(buf)).first->second.get();
}

// The page at `offset` and the leaves that follow it in the file, in one read. The page
// asked for is checked as readRaw checks it; a following page joins the cache only when it
// is a sound leaf we do not hold already (anything else there, say a free page or an upper
// page, is left to be read when a walk reaches it).
const std::uint8_t* NtxTree::readRun(std::uint32_t offset) {
  checkPageOffset(offset);
  const std::uint64_t pages = std::min<std::uint64_t>(kRunPages, (fileSize_ - offset) / kPageSize);
  run_.resize(static_cast<std::size_t>(pages) * kPageSize);
  std::size_t got = 0;
  if (!readFully(*file_, run_.data(), run_.size(), offset, got)) throwIo(gencode::kRead, path_, "cannot read an index page", errno);
  if (got < kPageSize) corrupt("page at offset " + std::to_string(offset) + " cut short");
  if (std::string fault = pageFault(run_.data(), h_); !fault.empty())
    corrupt("page at offset " + std::to_string(offset) + ": " + fault);
  auto first = std::make_unique_for_overwrite<std::uint8_t[]>(kPageSize);
  std::memcpy(first.get(), run_.data(), kPageSize);
  const std::uint8_t* asked = pages_.emplace(offset, std::move(first)).first->second.get();
  for (std::size_t at = kPageSize; at + kPageSize <= got; at += kPageSize) {
    const std::uint32_t page = static_cast<std::uint32_t>(offset + at);
    const std::uint8_t* bytes = run_.data() + at;
    if (!pageFault(bytes, h_).empty() || !NtxPageView(bytes, h_.keySize).leaf()) continue;
    if (!held_.empty() && held_.count(page)) continue;
    auto [it, added] = pages_.try_emplace(page);
    if (!added) continue;
    it->second = std::make_unique_for_overwrite<std::uint8_t[]>(kPageSize);
    std::memcpy(it->second.get(), bytes, kPageSize);
  }
  return asked;
}

// --- navigation -------------------------------------------------------------------------
//
// A path's last step names an entry (page, item); the steps above name the child pointer
// followed. While settling, the last step is a gap: (page, j) stands just before item j.

void NtxTree::descendLeftmost(Path& path, std::uint32_t page) {
  for (;;) {
    if (path.size() > kMaxDepth) corrupt("child pages form a loop");
    path.push_back({page, 0});
    NtxPageView v = view(page);
    if (v.leaf()) return;
    page = v.child(0);
  }
}

void NtxTree::descendRightmost(Path& path, std::uint32_t page) {
  for (;;) {
    if (path.size() > kMaxDepth) corrupt("child pages form a loop");
    NtxPageView v = view(page);
    path.push_back({page, v.count()});
    if (v.leaf()) return;
    page = v.child(v.count());
  }
}

// From the gap at the end of the path to the first entry after it.
bool NtxTree::settleForward(Path& path) {
  while (!path.empty()) {
    if (path.back().idx < view(path.back().page).count()) return true;
    path.pop_back();
  }
  return false;
}

// From the gap at the end of the path to the last entry before it.
bool NtxTree::settleBackward(Path& path) {
  while (!path.empty()) {
    if (path.back().idx > 0) {
      --path.back().idx;
      return true;
    }
    path.pop_back();
  }
  return false;
}

std::optional<NtxEntry> NtxTree::entryAt(Path& path) {
  NtxPageView v = view(path.back().page);
  hintEntry_.key.assign(v.key(path.back().idx));
  hintEntry_.recno = v.recno(path.back().idx);
  hintPath_.swap(path);
  hintValid_ = true;
  return hintEntry_;
}

bool NtxTree::hintIs(const NtxEntry& at) const {
  return hintValid_ && hintEntry_.recno == at.recno && hintEntry_.key == at.key;
}

std::optional<NtxEntry> NtxTree::first() {
  refresh();
  Path path;
  descendLeftmost(path, h_.root);
  if (!settleForward(path)) return std::nullopt;
  return entryAt(path);
}

std::optional<NtxEntry> NtxTree::last() {
  refresh();
  Path path;
  descendRightmost(path, h_.root);
  if (!settleBackward(path)) return std::nullopt;
  return entryAt(path);
}

std::optional<NtxEntry> NtxTree::seekGE(std::string_view key) {
  refresh();
  if (key.size() > h_.keySize) key = key.substr(0, h_.keySize);
  Path path;
  std::uint32_t page = h_.root;
  for (;;) {
    if (path.size() > kMaxDepth) corrupt("child pages form a loop");
    NtxPageView v = view(page);
    int lo = 0, hi = v.count();
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      if (std::memcmp(v.keyBytes(mid), key.data(), key.size()) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    path.push_back({page, lo});
    if (v.leaf()) break;
    page = v.child(lo);
  }
  if (!settleForward(path)) return std::nullopt;
  return entryAt(path);
}

void NtxTree::descendToBound(Path& path, const NtxEntry& at, bool orEqual) {
  std::uint32_t page = h_.root;
  for (;;) {
    if (path.size() > kMaxDepth) corrupt("child pages form a loop");
    NtxPageView v = view(page);
    int i = boundIn(v, at, orEqual);
    path.push_back({page, i});
    if (v.leaf()) break;
    page = v.child(i);
  }
}

std::optional<NtxEntry> NtxTree::next(const NtxEntry& at) {
  refresh();
  return nextAfter(at);
}

std::size_t NtxTree::nextEntries(const NtxEntry& at, std::size_t max, std::string& keys,
                                 std::vector<std::uint32_t>& recnos) {
  refresh();
  if (max == 0) return 0;
  readRuns_ = true;
  struct RunsOff {
    bool& on;
    ~RunsOff() { on = false; }
  } runsOff{readRuns_};
  if (!nextAfter(at)) return 0;
  // From the first one on, the walk goes on along the path instead of through the hint.
  Path path;
  path.swap(hintPath_);
  hintValid_ = false;
  std::size_t n = 0;
  // Most steps stay on the same leaf: look its bytes up once, not at every entry.
  std::uint32_t viewed = 0;
  NtxPageView v(nullptr, h_.keySize);
  for (;;) {
    if (path.back().page != viewed || viewed == 0) {
      viewed = path.back().page;
      v = view(viewed);
    }
    int i = path.back().idx;
    keys.append(v.key(i));
    recnos.push_back(v.recno(i));
    if (++n == max) {  // where the run ends is where the next call will start
      hintEntry_.key.assign(v.key(i));
      hintEntry_.recno = v.recno(i);
      hintPath_.swap(path);
      hintValid_ = true;
      break;
    }
    path.back().idx = i + 1;
    if (!v.leaf()) descendLeftmost(path, v.child(i + 1));
    if (!settleForward(path)) break;
  }
  return n;
}

std::optional<NtxEntry> NtxTree::nextAfter(const NtxEntry& at) {
  checkKey(at.key);
  Path path;
  if (hintIs(at)) {
    path.swap(hintPath_);
    hintValid_ = false;
    NtxPageView v = view(path.back().page);
    int i = path.back().idx;
    path.back().idx = i + 1;
    if (!v.leaf()) descendLeftmost(path, v.child(i + 1));
  } else {
    descendToBound(path, at, false);
  }
  if (!settleForward(path)) return std::nullopt;
  return entryAt(path);
}

std::optional<NtxEntry> NtxTree::prev(const NtxEntry& at) {
  refresh();
  checkKey(at.key);
  Path path;
  if (hintIs(at)) {
    path.swap(hintPath_);
    hintValid_ = false;
    NtxPageView v = view(path.back().page);
    if (!v.leaf()) descendRightmost(path, v.child(path.back().idx));
  } else {
    descendToBound(path, at, true);
  }
  if (!settleBackward(path)) return std::nullopt;
  return entryAt(path);
}

bool NtxTree::findExact(const NtxEntry& at, Path& path) {
  if (hintIs(at)) {
    path = hintPath_;
    return true;
  }
  std::uint32_t page = h_.root;
  for (;;) {
    if (path.size() > kMaxDepth) corrupt("child pages form a loop");
    NtxPageView v = view(page);
    int i = boundIn(v, at, true);
    path.push_back({page, i});
    if (i < v.count() && compareEntry(v.keyBytes(i), v.recno(i), at.key, at.recno) == 0) return true;
    if (v.leaf()) return false;
    page = v.child(i);
  }
}

// --- counting ---------------------------------------------------------------------------

std::uint32_t NtxTree::subtreeCount(std::uint32_t page, int depth) {
  if (page == 0) return 0;
  if (auto it = counts_.find(page); it != counts_.end()) return it->second;
  if (depth > kMaxDepth) corrupt("child pages form a loop");
  // A private buffer: a recount visits every page, which must not flood the page cache.
  std::uint8_t buf[kPageSize];
  if (auto h = held_.find(page); h != held_.end())
    std::memcpy(buf, h->second.get(), kPageSize);
  else if (auto it = pages_.find(page); it != pages_.end())
    std::memcpy(buf, it->second.get(), kPageSize);
  else
    readRaw(page, buf);
  NtxPageView v(buf, h_.keySize);
  std::uint64_t n = static_cast<std::uint64_t>(v.count());
  if (!v.leaf())
    for (int i = 0; i <= v.count(); ++i) n += subtreeCount(v.child(i), depth + 1);
  if (n > 0xFFFFFFFFu) corrupt("more keys than a file can hold: child pages are shared");
  counts_[page] = static_cast<std::uint32_t>(n);
  return static_cast<std::uint32_t>(n);
}

// Counts every subtree at once from one sequential read of the file, which is several
// times faster than reading the tree page by page: the first position shown after another
// workstation's change pays for it.
void NtxTree::recountAll() {
  flush();  // the count reads the file itself
  const std::uint64_t pages = fileSize_ / kPageSize;
  struct PageInfo {
    std::uint32_t firstChild = 0;  // into `children`, for a branch page
    std::uint16_t items = 0;
    enum class Kind : std::uint8_t { Unsound, Leaf, Branch } kind = Kind::Unsound;
  };
  std::vector<PageInfo> info(pages);
  std::vector<std::uint32_t> children;
  constexpr std::size_t kChunkPages = 1024;
  std::vector<std::uint8_t> chunk(kChunkPages * kPageSize);
  for (std::uint64_t first = 1; first < pages; first += kChunkPages) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkPages, pages - first)) * kPageSize;
    std::size_t got = 0;
    if (!readFully(*file_, chunk.data(), want, first * kPageSize, got))
      throwIo(gencode::kRead, path_, "cannot read the index", errno);
    for (std::size_t off = 0; off + kPageSize <= got; off += kPageSize) {
      const std::uint8_t* page = chunk.data() + off;
      if (!pageFault(page, h_).empty()) continue;  // free or damaged: an error only if the tree reaches it
      NtxPageView v(page, h_.keySize);
      PageInfo& pi = info[first + off / kPageSize];
      pi.items = static_cast<std::uint16_t>(v.count());
      pi.kind = v.leaf() ? PageInfo::Kind::Leaf : PageInfo::Kind::Branch;
      if (pi.kind == PageInfo::Kind::Branch) {
        pi.firstChild = static_cast<std::uint32_t>(children.size());
        for (int i = 0; i <= v.count(); ++i) children.push_back(v.child(i));
      }
    }
  }
  auto count = [&](auto&& self, std::uint32_t page, int depth) -> std::uint64_t {
    if (depth > kMaxDepth) corrupt("child pages form a loop");
    if (page < kPageSize || page % kPageSize != 0 || page / kPageSize >= pages)
      corrupt("page offset " + std::to_string(page) + " outside the file");
    // Every subtree is counted once from the root: a page met again is shared by two parents.
    if (counts_.count(page)) corrupt("page at offset " + std::to_string(page) + " reached twice from the root");
    const PageInfo& pi = info[page / kPageSize];
    if (pi.kind == PageInfo::Kind::Unsound) {
      std::uint8_t buf[kPageSize];
      readRaw(page, buf);  // raises the page's own fault
      corrupt("page at offset " + std::to_string(page) + " changed while being counted");
    }
    std::uint64_t n = pi.items;
    if (pi.kind == PageInfo::Kind::Branch)
      for (int i = 0; i <= pi.items; ++i) n += self(self, children[pi.firstChild + i], depth + 1);
    if (n > 0xFFFFFFFFu) corrupt("more keys than a file can hold: child pages are shared");
    counts_[page] = static_cast<std::uint32_t>(n);
    return n;
  };
  count(count, h_.root, 0);
}

std::uint32_t NtxTree::count() {
  refresh();
  if (counts_.empty()) recountAll();
  return subtreeCount(h_.root, 0);
}

std::uint32_t NtxTree::position(const NtxEntry& at) {
  refresh();
  if (at.key.size() != h_.keySize) return 0;
  Path path;
  if (!findExact(at, path)) return 0;
  if (counts_.empty()) recountAll();
  std::uint64_t pos = 0;
  for (std::size_t level = 0; level < path.size(); ++level) {
    NtxPageView v = view(path[level].page);
    int k = path[level].idx;
    int depth = static_cast<int>(level) + 1;
    for (int j = 0; j < k; ++j) pos += std::uint64_t{subtreeCount(v.child(j), depth)} + 1;
    if (level + 1 == path.size()) pos += std::uint64_t{subtreeCount(v.child(k), depth)} + 1;
  }
  return static_cast<std::uint32_t>(pos);
}

std::optional<NtxEntry> NtxTree::nth(std::uint32_t k) {
  refresh();
  if (k == 0) return std::nullopt;
  if (counts_.empty()) recountAll();
  if (k > subtreeCount(h_.root, 0)) return std::nullopt;
  Path path;
  std::uint32_t page = h_.root;
  for (;;) {
    if (path.size() > kMaxDepth) corrupt("child pages form a loop");
    NtxPageView v = view(page);
    int depth = static_cast<int>(path.size()) + 1;
    if (v.leaf()) {
      if (k > static_cast<std::uint32_t>(v.count())) corrupt("subtree counts disagree with the pages");
      path.push_back({page, static_cast<int>(k - 1)});
      return entryAt(path);
    }
    int j = 0;
    for (; j <= v.count(); ++j) {
      std::uint32_t below = subtreeCount(v.child(j), depth);
      if (k <= below) break;
      k -= below;
      if (j < v.count()) {
        if (k == 1) {
          path.push_back({page, j});
          return entryAt(path);
        }
        --k;
      }
    }
    if (j > v.count()) corrupt("subtree counts disagree with the pages");
    path.push_back({page, j});
    page = v.child(j);
  }
}

// --- walks ------------------------------------------------------------------------------

std::vector<NtxEntry> NtxTree::entries() {
  std::vector<NtxEntry> out;
  std::optional<NtxEntry> e = first();
  while (e) {
    out.push_back(*e);
    e = next(*e);
  }
  return out;
}

std::vector<std::string> NtxTree::verify() {
  std::vector<std::string> faults;
  try {
    refresh();
    flush();  // the walk reads the file itself
  } catch (const RuntimeError& e) {
    faults.push_back(e.description().description);
    return faults;
  }
  std::set<std::uint32_t> seen;
  std::optional<NtxEntry> previous;
  int leafDepth = -1;
  const std::size_t kFaultLimit = 100;

  auto validOffset = [&](std::uint32_t off) {
    return off >= kPageSize && off % kPageSize == 0 && off + std::uint64_t{kPageSize} <= fileSize_;
  };
  auto at = [](std::uint32_t off) { return "page at offset " + std::to_string(off) + ": "; };

  // In-order walk: every key must follow the one before it, every leaf at one depth.
  auto walk = [&](auto&& self, std::uint32_t page, int depth) -> void {
    if (faults.size() >= kFaultLimit) return;
    if (!validOffset(page)) {
      faults.push_back("page offset " + std::to_string(page) + " outside the file or not on a page boundary");
      return;
    }
    if (!seen.insert(page).second) {
      faults.push_back(at(page) + "reached twice (shared or looping child pointers)");
      return;
    }
    std::uint8_t buf[kPageSize];
    std::size_t got = 0;
    if (!readFully(*file_, buf, kPageSize, page, got) || got < kPageSize) {
      faults.push_back(at(page) + "cannot be read");
      return;
    }
    if (std::string fault = pageFault(buf, h_); !fault.empty()) {
      faults.push_back(at(page) + fault);
      return;
    }
    NtxPageView v(buf, h_.keySize);
    bool leaf = v.leaf();
    if (v.count() == 0 && (depth > 0 || !leaf)) faults.push_back(at(page) + "no items");
    if (leaf) {
      if (leafDepth < 0) leafDepth = depth;
      if (leafDepth != depth)
        faults.push_back(at(page) + "leaf at depth " + std::to_string(depth) + ", others at " +
                         std::to_string(leafDepth));
    }
    for (int i = 0; i <= v.count(); ++i) {
      std::uint32_t child = v.child(i);
      if (leaf && child != 0) faults.push_back(at(page) + "leaf item with a child page");
      if (!leaf && child == 0) faults.push_back(at(page) + "branch item without a child page");
      if (!leaf && child != 0) self(self, child, depth + 1);
      if (i == v.count()) break;
      NtxEntry e{std::string(v.key(i)), v.recno(i)};
      if (previous) {
        int c = compareEntry(reinterpret_cast<const std::uint8_t*>(previous->key.data()), previous->recno, e.key,
                             e.recno);
        if (c >= 0 || (h_.unique && previous->key == e.key))
          faults.push_back(at(page) + "key of record " + std::to_string(e.recno) + " out of order");
      }
      previous = std::move(e);
    }
  };
  walk(walk, h_.root, 0);

  std::set<std::uint32_t> freeSeen;
  for (std::uint32_t off = h_.freeList; off != 0 && faults.size() < kFaultLimit;) {
    if (!validOffset(off)) {
      faults.push_back("free page offset " + std::to_string(off) + " outside the file or not on a page boundary");
      break;
    }
    if (!freeSeen.insert(off).second) {
      faults.push_back("free page list loops at offset " + std::to_string(off));
      break;
    }
    if (seen.count(off)) faults.push_back("free page at offset " + std::to_string(off) + " is also in the tree");
    std::uint8_t next[4];
    std::size_t got = 0;
    if (!readFully(*file_, next, 4, off, got) || got < 4) {
      faults.push_back("free page at offset " + std::to_string(off) + " cannot be read");
      break;
    }
    off = get32(next);
  }
  return faults;
}

// --- changes ----------------------------------------------------------------------------

void NtxTree::checkWritable() const {
  if (readOnly_) throwArgument(path_, "index opened read-only cannot be changed");
  if (!damage_.empty())
    throwCorruption(path_, damage_ + "; nothing was written to it (kelvo-admin reindex builds it again, "
                                     "kelvo-admin repair mends the site)");
}

void NtxTree::checkChangeable() {
  checkWritable();
  refresh();
  checkFreeList(h_);
  checkWritable();
}

void NtxTree::checkKey(std::string_view key) const {
  if (key.size() != h_.keySize)
    throwArgument(path_, "key of " + std::to_string(key.size()) + " bytes for key size " + std::to_string(h_.keySize));
}

NtxNode NtxTree::load(Change& ch, std::uint32_t page) {
  if (auto it = ch.nodes.find(page); it != ch.nodes.end()) return it->second;
  return decodeNode(pageAt(page), page, h_);
}

std::uint32_t NtxTree::allocate(Change& ch) {
  if (ch.h.freeList != 0) {
    std::uint32_t page = ch.h.freeList;
    checkPageOffset(page);
    std::uint32_t next;
    if (auto held = heldFree_.find(page); held != heldFree_.end()) {
      next = held->second;
    } else {
      std::uint8_t buf[4];
      std::size_t got = 0;
      if (!readFully(*file_, buf, 4, page, got) || got < 4)
        corrupt("free page at offset " + std::to_string(page) + " cannot be read");
      next = get32(buf);
    }
    if (next != 0 && (next < kPageSize || next % kPageSize != 0 || next + std::uint64_t{kPageSize} > fileSize_ ||
                      next == page || ch.nodes.count(next)))
      corrupt("free page list points to offset " + std::to_string(next));
    ch.h.freeList = next;
    return page;
  }
  if (ch.end + kPageSize > 0xFFFFFFFFu) throwArgument(path_, "index would exceed 4 GB");
  std::uint32_t page = static_cast<std::uint32_t>(ch.end);
  ch.end += kPageSize;
  return page;
}

void NtxTree::release(Change& ch, std::uint32_t page) {
  ch.nodes.erase(page);
  ch.freed.push_back(page);
}

// Most inserts go into a leaf with room to spare. Then the page is changed as its layout
// intends: the new item goes into the unused item slot the offset table names next, and
// the offsets from the insertion point on move up by one; no decoding into a node and
// back. Empty when the leaf is full or its unused slot is not plainly free (another
// writer's odd layout or damage): the general path below rewrites the page whole.
NtxTree::PageMap NtxTree::insertInPlace(const Step& at, std::string_view key, std::uint32_t recno) {
  PageMap out;
  const std::uint8_t* page = pageAt(at.page);
  NtxPageView v(page, h_.keySize);
  const int n = v.count();
  if (n >= h_.maxItems || at.idx < 0 || at.idx > n) return out;
  const std::size_t firstItem = 2 + 2 * (std::size_t{h_.maxItems} + 1);
  const std::uint16_t slot = get16(page + 2 + 2 * (n + 1));
  if (slot < firstItem || slot + std::size_t{h_.itemSize} > kPageSize) return out;
  for (int i = 0; i <= n; ++i) {
    std::uint16_t used = get16(page + 2 + 2 * i);
    if (used < slot + h_.itemSize && slot < used + h_.itemSize) return out;  // overlaps a live item
  }
  auto buf = std::make_unique_for_overwrite<std::uint8_t[]>(kPageSize);
  std::memcpy(buf.get(), page, kPageSize);
  std::uint8_t* offsets = buf.get() + 2;
  std::memmove(offsets + 2 * (at.idx + 1), offsets + 2 * at.idx, 2 * static_cast<std::size_t>(n + 1 - at.idx));
  put16(offsets + 2 * at.idx, slot);
  put32(buf.get() + slot, 0);
  put32(buf.get() + slot + 4, recno);
  std::memcpy(buf.get() + slot + 8, key.data(), h_.keySize);
  put16(buf.get(), static_cast<std::uint16_t>(n + 1));
  out.emplace(at.page, std::move(buf));
  return out;
}

void NtxTree::insert(std::string_view key, std::uint32_t recno) {
  checkChangeable();
  flushIfFull();
  checkKey(key);
  NtxEntry target{std::string(key), recno};
  Path path;
  std::uint32_t page = h_.root;
  for (;;) {
    if (path.size() > kMaxDepth) corrupt("child pages form a loop");
    NtxPageView v = view(page);
    int i = boundIn(v, target, false);
    if (i > 0 && std::memcmp(v.keyBytes(i - 1), key.data(), key.size()) == 0 && (h_.unique || v.recno(i - 1) == recno))
      return;  // already there (a unique index keeps the first record of a key)
    if (h_.unique && i < v.count() && std::memcmp(v.keyBytes(i), key.data(), key.size()) == 0) return;
    path.push_back({page, i});
    if (v.leaf()) break;
    page = v.child(i);
  }

  Change ch{h_, (fileSize_ + kPageSize - 1) / kPageSize * kPageSize, {}, {}};
  if (PageMap page = insertInPlace(path.back(), key, recno); !page.empty()) {
    apply(ch, path, std::move(page));
    return;
  }
  std::size_t level = path.size() - 1;
  NtxNode node = load(ch, path[level].page);
  node.items.insert(node.items.begin() + path[level].idx, NtxItem{0, recno, std::string(key)});
  for (;;) {
    if (node.items.size() <= h_.maxItems) {
      ch.nodes[node.offset] = std::move(node);
      break;
    }
    // Split: the lower half moves to a new page and the middle item goes up, pointing to
    // it; the parent's pointer to this page stays right for the upper half.
    std::size_t m = node.items.size() / 2;
    NtxNode left;
    left.offset = allocate(ch);
    left.items.assign(std::make_move_iterator(node.items.begin()),
                      std::make_move_iterator(node.items.begin() + static_cast<std::ptrdiff_t>(m)));
    left.right = node.items[m].child;
    NtxItem up = std::move(node.items[m]);
    up.child = left.offset;
    node.items.erase(node.items.begin(), node.items.begin() + static_cast<std::ptrdiff_t>(m) + 1);
    ch.nodes[left.offset] = std::move(left);
    std::uint32_t nodeOffset = node.offset;
    ch.nodes[nodeOffset] = std::move(node);
    if (level == 0) {
      NtxNode root;
      root.offset = allocate(ch);
      root.items.push_back(std::move(up));
      root.right = nodeOffset;
      ch.h.root = root.offset;
      ch.nodes[root.offset] = std::move(root);
      break;
    }
    --level;
    node = load(ch, path[level].page);
    node.items.insert(node.items.begin() + path[level].idx, std::move(up));
  }
  apply(ch, path);
}

bool NtxTree::remove(std::string_view key, std::uint32_t recno) {
  checkChangeable();
  flushIfFull();
  checkKey(key);
  Path path;
  if (!findExact(NtxEntry{std::string(key), recno}, path)) return false;

  Change ch{h_, (fileSize_ + kPageSize - 1) / kPageSize * kPageSize, {}, {}};
  std::size_t found = path.size() - 1;
  NtxNode target = load(ch, path[found].page);
  std::size_t i = static_cast<std::size_t>(path[found].idx);
  if (target.items[i].child != 0) {
    // A branch entry is replaced by its predecessor, the last entry of its left subtree,
    // so that the removal itself always happens in a leaf.
    std::uint32_t page = target.items[i].child;
    for (;;) {
      if (path.size() > kMaxDepth) corrupt("child pages form a loop");
      NtxPageView v = view(page);
      path.push_back({page, v.count()});
      if (v.leaf()) break;
      page = v.child(v.count());
    }
    NtxNode leaf = load(ch, path.back().page);
    if (leaf.items.empty()) corrupt("page at offset " + std::to_string(leaf.offset) + ": no items");
    target.items[i].key = std::move(leaf.items.back().key);
    target.items[i].recno = leaf.items.back().recno;
    leaf.items.pop_back();
    ch.nodes[target.offset] = std::move(target);
    ch.nodes[leaf.offset] = std::move(leaf);
  } else {
    target.items.erase(target.items.begin() + static_cast<std::ptrdiff_t>(i));
    ch.nodes[target.offset] = std::move(target);
  }
  rebalance(ch, path, path.size() - 1);
  apply(ch, path);
  return true;
}

// Restores the minimum fill of the page at `level` after a removal: merges it with a
// neighbour when both fit in one page, otherwise shares their items evenly. A merge takes
// an item from the parent, so the parent is looked at in turn.
void NtxTree::rebalance(Change& ch, const Path& path, std::size_t level) {
  for (;;) {
    NtxNode node = load(ch, path[level].page);
    if (level == 0) {
      if (node.items.empty() && node.right != 0) {
        ch.h.root = node.right;
        release(ch, node.offset);
      }
      return;
    }
    if (node.items.size() >= h_.halfPage) return;
    NtxNode parent = load(ch, path[level - 1].page);
    std::size_t k = static_cast<std::size_t>(path[level - 1].idx);
    if (parent.items.empty()) return;  // no neighbour to work with; verify() reports such a page
    std::size_t sep = k > 0 ? k - 1 : k;
    NtxNode a = load(ch, parent.items[sep].child);
    NtxNode b = load(ch, parent.childAt(sep + 1));

    std::vector<NtxItem> all = std::move(a.items);
    all.push_back(NtxItem{a.right, parent.items[sep].recno, parent.items[sep].key});
    for (auto& it : b.items) all.push_back(std::move(it));
    std::uint32_t rightmost = b.right;

    if (all.size() <= h_.maxItems) {
      b.items = std::move(all);
      b.right = rightmost;
      ch.nodes[b.offset] = std::move(b);
      release(ch, a.offset);
      parent.items.erase(parent.items.begin() + static_cast<std::ptrdiff_t>(sep));
      ch.nodes[parent.offset] = std::move(parent);
      --level;
      continue;
    }
    std::size_t m = all.size() / 2;
    a.items.assign(std::make_move_iterator(all.begin()),
                   std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(m)));
    a.right = all[m].child;
    parent.items[sep].key = std::move(all[m].key);
    parent.items[sep].recno = all[m].recno;
    b.items.assign(std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(m) + 1),
                   std::make_move_iterator(all.end()));
    b.right = rightmost;
    ch.nodes[a.offset] = std::move(a);
    ch.nodes[b.offset] = std::move(b);
    ch.nodes[parent.offset] = std::move(parent);
    return;
  }
}

void NtxTree::writeAt(const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
  try {
    file_->writeAt(offset, data, size);
  } catch (const std::system_error& e) {
    throwIo(gencode::kWrite, path_, "cannot write the index", e.code().value());
  }
}

void NtxTree::apply(Change& ch, const Path& path, PageMap out) {
  ch.h.version = static_cast<std::uint16_t>(ch.h.version + 1);
  for (const auto& [offset, node] : ch.nodes) {
    auto buf = std::make_unique_for_overwrite<std::uint8_t[]>(kPageSize);
    encodeNode(node, h_, buf.get());
    out[offset] = std::move(buf);
  }
  if (exclusive_) {
    // Held, not written: nothing below can fail, so the change is all in memory or not at all.
    for (std::uint32_t page : ch.freed) {
      heldFree_[page] = ch.h.freeList;
      ch.h.freeList = page;
      held_.erase(page);
      pages_.erase(page);
    }
    for (auto& [offset, buf] : out) {
      held_[offset] = std::move(buf);
      pages_.erase(offset);
      heldFree_.erase(offset);
      counts_.erase(offset);
    }
    for (const Step& s : path) counts_.erase(s.page);
    for (std::uint32_t page : ch.freed) counts_.erase(page);
    hintValid_ = false;
    fileSize_ = std::max<std::uint64_t>(fileSize_, ch.end);
    h_ = std::move(ch.h);
    headerHeld_ = true;
    return;
  }
  std::vector<std::uint32_t> treePages;
  for (const auto& entry : out) treePages.push_back(entry.first);
  for (std::uint32_t page : ch.freed) {
    auto buf = std::make_unique_for_overwrite<std::uint8_t[]>(kPageSize);
    std::memset(buf.get(), 0, kPageSize);
    put32(buf.get(), ch.h.freeList);
    ch.h.freeList = page;
    out[page] = std::move(buf);
  }
  std::uint8_t header[kPageSize];
  encodeHeader(ch.h, header);

  std::uint64_t oldEnd = fileSize_;
  try {
    // New pages first: they are the only writes that need more room, and until the header
    // is written nothing points to them, so a failure here leaves the index as it was.
    for (auto& [offset, buf] : out)
      if (offset >= oldEnd) writeAt(buf.get(), kPageSize, offset);
  } catch (...) {
    truncateQuietly(*file_, oldEnd);
    dropCaches();
    throw;
  }
  try {
    for (auto& [offset, buf] : out)
      if (offset < oldEnd) writeAt(buf.get(), kPageSize, offset);
    writeAt(header, kPageSize, 0);
  } catch (...) {
    dropCaches();
    stale_ = true;  // half written: read everything afresh at the next call
    throw;
  }

  // Every subtree whose count changed holds a page we rewrote or freed, and every such
  // page hangs below the descent path; all other cached counts still hold.
  for (const Step& s : path) counts_.erase(s.page);
  for (const auto& entry : out) counts_.erase(entry.first);
  for (std::uint32_t page : ch.freed) pages_.erase(page);
  for (std::uint32_t offset : treePages) pages_[offset] = std::move(out[offset]);
  hintValid_ = false;
  fileSize_ = std::max<std::uint64_t>(fileSize_, ch.end);
  h_ = std::move(ch.h);
}

void NtxTree::flushIfFull() {
  if (exclusive_ && held_.size() >= kHeldPages) flush();
}

// Held pages go out in runs of neighbouring pages, one write per run.
void NtxTree::writeHeld(bool appended) {
  std::vector<std::uint32_t> offsets;
  for (const auto& entry : held_)
    if ((entry.first >= diskSize_) == appended) offsets.push_back(entry.first);
  for (const auto& entry : heldFree_)
    if ((entry.first >= diskSize_) == appended) offsets.push_back(entry.first);
  std::sort(offsets.begin(), offsets.end());
  constexpr std::size_t kRunPages = 256;
  std::vector<std::uint8_t> run;
  run.reserve(kRunPages * kPageSize);
  std::uint64_t runStart = 0;
  auto writeRun = [&] {
    if (!run.empty()) writeAt(run.data(), run.size(), runStart);
    run.clear();
  };
  for (std::uint32_t offset : offsets) {
    if (run.empty() || offset != runStart + run.size() || run.size() >= kRunPages * kPageSize) {
      writeRun();
      runStart = offset;
    }
    std::size_t at = run.size();
    run.resize(at + kPageSize);
    if (auto h = held_.find(offset); h != held_.end()) {
      std::memcpy(run.data() + at, h->second.get(), kPageSize);
    } else {
      std::memset(run.data() + at, 0, kPageSize);
      put32(run.data() + at, heldFree_.at(offset));
    }
  }
  writeRun();
}

void NtxTree::flush() {
  if (!exclusive_ || (held_.empty() && heldFree_.empty() && !headerHeld_)) return;
  try {
    writeHeld(true);
  } catch (...) {
    truncateQuietly(*file_, diskSize_);
    throw;  // everything stays held for the next attempt
  }
  writeHeld(false);  // a failure leaves the file half-written, as a failed change does; all stays held
  std::uint8_t header[kPageSize];
  encodeHeader(h_, header);
  writeAt(header, kPageSize, 0);
  diskSize_ = fileSize_;
  for (auto& [offset, buf] : held_) pages_[offset] = std::move(buf);
  held_.clear();
  heldFree_.clear();
  headerHeld_ = false;
}

void NtxTree::setExclusiveUse(bool on) {
  if (on == exclusive_) return;
  if (on) {
    refresh();
    fileSize_ = sizeOf(*file_, path_);
    diskSize_ = fileSize_;
    exclusive_ = true;
  } else {
    flush();
    exclusive_ = false;
  }
}

void NtxTree::invalidate() {
  dropCaches();
  if (!exclusive_) stale_ = true;  // held pages and header of exclusive use are the file to be
}

void NtxTree::commit() {
  flush();
  if (readOnly_) return;
  try {
    file_->sync();
  } catch (const std::system_error& e) {
    throwIo(gencode::kWrite, path_, "cannot flush the index to disk", e.code().value());
  }
}

}  // namespace ntx
}  // namespace kelvo
