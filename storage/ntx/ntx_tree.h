// The NtxFile behind NtxFile::open: a B-tree read and changed in place through its File.
//
// Every call first reads the first twelve header bytes (one small pread). Pages already
// read and the subtree counts used by position()/count() are kept only while the header's
// version counter, root and free list read the same, so a change made by another
// workstation empties them at our next call. Our own changes keep the counts of every
// subtree they did not touch, so position() after a seek or a skip costs one descent plus
// a few dozen cached counts; the first call after another workstation's change recounts
// the tree once, in one sequential read of the file (tens of milliseconds for a million
// keys).
//
// A change is worked out in memory first; then the pages it appends are written, then
// the pages it rewrites, then the header. When the appended pages cannot be written
// (disk full) the file is cut back to its old length and left as it was.
//
// In exclusive use the header is not read before each call (nobody else can change it)
// and a change's pages are held in memory instead of written: a bulk load rewrites the
// same few pages thousands of times, and each rewrite would otherwise be a write to the
// file. flush() writes the held pages in the same order as a single change (appended,
// rewritten, header), so the file on disk only ever moves from one whole state to the
// next one, just as it does change by change outside exclusive use.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "storage/ntx/ntx_file.h"
#include "storage/ntx/ntx_layout.h"

namespace kelvo::ntx {

class NtxTree final : public NtxFile {
 public:
  NtxTree(std::filesystem::path path, std::unique_ptr<File> file, bool readOnly, NtxHeader header,
          std::uint64_t fileSize);
  ~NtxTree() override;
  NtxTree(const NtxTree&) = delete;
  NtxTree& operator=(const NtxTree&) = delete;

  const std::filesystem::path& path() const override { return path_; }
  NtxHeader header() override;
  void insert(std::string_view key, std::uint32_t recno) override;
  bool remove(std::string_view key, std::uint32_t recno) override;
  std::optional<NtxEntry> first() override;
  std::optional<NtxEntry> last() override;
  std::optional<NtxEntry> seekGE(std::string_view key) override;
  std::optional<NtxEntry> next(const NtxEntry& at) override;
  std::optional<NtxEntry> prev(const NtxEntry& at) override;
  std::size_t nextEntries(const NtxEntry& at, std::size_t max, std::string& keys,
                          std::vector<std::uint32_t>& recnos) override;
  std::uint32_t position(const NtxEntry& at) override;
  std::uint32_t count() override;
  std::optional<NtxEntry> nth(std::uint32_t k) override;
  std::vector<std::string> verify() override;
  std::vector<NtxEntry> entries() override;
  void setExclusiveUse(bool on) override;
  void flush() override;
  void commit() override;
  void invalidate() override;
  const std::string& damage() const override { return damage_; }
  void checkChangeable() override;

 private:
  // One level of a descent: the page and, on the last level, the item index of the entry;
  // above it, the index of the child pointer followed.
  struct Step {
    std::uint32_t page;
    int idx;
  };
  using Path = std::vector<Step>;

  // A change being worked out: the header to be, the pages it rewrites or appends, the
  // pages it frees.
  struct Change {
    NtxHeader h;
    std::uint64_t end;
    std::map<std::uint32_t, NtxNode> nodes;
    std::vector<std::uint32_t> freed;
  };

  void refresh();
  void dropCaches();
  void evictLeaves();
  [[noreturn]] void corrupt(const std::string& fault) const;
  void checkSize();
  void checkFreeList(const NtxHeader& h);
  const std::uint8_t* pageAt(std::uint32_t offset);
  const std::uint8_t* readRun(std::uint32_t offset);
  NtxPageView view(std::uint32_t offset) { return NtxPageView(pageAt(offset), h_.keySize); }
  void checkPageOffset(std::uint32_t offset);
  void readRaw(std::uint32_t offset, std::uint8_t* buf);

  // From the root down to a leaf, at each page the first item greater than `at`, or not
  // less than it with `orEqual` (as boundIn chooses).
  void descendToBound(Path& path, const NtxEntry& at, bool orEqual);
  void descendLeftmost(Path& path, std::uint32_t page);
  void descendRightmost(Path& path, std::uint32_t page);
  // next() once the header has been read.
  std::optional<NtxEntry> nextAfter(const NtxEntry& at);
  bool settleForward(Path& path);
  bool settleBackward(Path& path);
  std::optional<NtxEntry> entryAt(Path& path);  // takes the path over as the hint
  bool hintIs(const NtxEntry& at) const;
  bool findExact(const NtxEntry& at, Path& path);
  std::uint32_t subtreeCount(std::uint32_t page, int depth);
  void recountAll();

  void checkWritable() const;
  void checkKey(std::string_view key) const;
  NtxNode load(Change& ch, std::uint32_t page);
  std::uint32_t allocate(Change& ch);
  void release(Change& ch, std::uint32_t page);
  void rebalance(Change& ch, const Path& path, std::size_t level);
  using PageMap = std::map<std::uint32_t, std::unique_ptr<std::uint8_t[]>>;
  PageMap insertInPlace(const Step& at, std::string_view key, std::uint32_t recno);
  // Makes the change: its nodes encoded, plus `pages` already in their final bytes.
  void apply(Change& ch, const Path& path, PageMap pages = {});
  void writeAt(const std::uint8_t* data, std::size_t size, std::uint64_t offset);
  void writeHeld(bool appended);
  void flushIfFull();

  std::filesystem::path path_;
  std::unique_ptr<File> file_;
  bool readOnly_;
  NtxHeader h_;
  std::uint64_t fileSize_;

  std::unordered_map<std::uint32_t, std::unique_ptr<std::uint8_t[]>> pages_;
  std::unordered_map<std::uint32_t, std::uint32_t> counts_;
  Path hintPath_;  // where the last entry returned stands, while the caches hold
  NtxEntry hintEntry_;
  bool hintValid_ = false;
  bool stale_ = false;  // a change failed half-way: nothing cached can be trusted
  bool readRuns_ = false;  // a bulk walk forward: a missing page brings its next leaves along
  std::vector<std::uint8_t> run_;
  // The first fault any read found in the file, for as long as it is open: nothing is
  // written to a damaged index (a change built on a damaged page spreads the damage).
  mutable std::string damage_;
  std::uint32_t freeListChecked_ = 0;  // the head of a free list walked and found sound

  // Exclusive use: the tree's pages changed since the last flush (their bytes as they are
  // to be written), pages freed since then with the free-list link each is to carry, and
  // whether the header differs from the file's. diskSize_ is the file's own length;
  // fileSize_ counts the held pages beyond it too.
  bool exclusive_ = false;
  std::unordered_map<std::uint32_t, std::unique_ptr<std::uint8_t[]>> held_;
  std::map<std::uint32_t, std::uint32_t> heldFree_;
  bool headerHeld_ = false;
  std::uint64_t diskSize_ = 0;
};

}  // namespace kelvo::ntx
