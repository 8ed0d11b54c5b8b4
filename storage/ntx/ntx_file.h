// One NTX index file in its classic layout (1024-byte pages, header with signature,
// version counter, root, free-page list, item size, key size, decimals, items per page,
// half page, key expression text and unique flag; see docs/formats.md).
//
// The file is shared between workstations. NtxFile keeps no page cache that outlives a
// call unless it has checked the header's version counter first, so another workstation's
// update is seen at the next call. Callers hold the table's index lock (docs/locking.md)
// around every call that reads or changes the tree; NtxFile itself takes no locks.
//
// The one exception is exclusive use (setExclusiveUse): while the table's exclusive open
// keeps every other workstation out, nobody else can read or change the file, so changed
// pages and the header stay in memory across calls and reach the file at flush(), commit(),
// when exclusive use ends, or when too many have gathered.
//
// Positions are stateless: a place in the index is the pair (key, record number), so a
// caller can step from where it stands even after other workstations changed the tree.
// Keys are raw bytes of exactly keySize() bytes (text keys blank-padded; the caller
// computes them from the key expression).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/env.h"

namespace kelvo {

struct NtxEntry {
  std::string key;  // exactly keySize bytes
  std::uint32_t recno = 0;
};

struct NtxHeader {
  std::uint16_t signature = 6;
  std::uint16_t version = 0;  // bumped on every change of the tree
  std::uint32_t root = 0;     // offset of the root page
  std::uint32_t freeList = 0; // offset of the first free page, 0 when none
  std::uint16_t itemSize = 0;
  std::uint16_t keySize = 0;
  std::uint16_t decimals = 0;
  std::uint16_t maxItems = 0;
  std::uint16_t halfPage = 0;
  std::string keyExpression;
  bool unique = false;
};

class NtxFile {
 public:
  // Builds a new index at `path` from `entries` (any order; sorted here by key bytes, then
  // record number), filling pages bottom-up. Replaces an existing file only when the new
  // one is complete (temporary file, then rename). Throws RuntimeError on failure. `beat`,
  // when given, is called between the steps (the sort, each megabyte written, the sync), so
  // that a progress window stays alive while no more records are read.
  static void build(const std::filesystem::path& path, std::string_view keyExpression, int keySize, int decimals,
                    bool unique, std::vector<NtxEntry> entries, Env& env = Env::system(),
                    const std::function<void()>& beat = {});

  // Opens an existing index for reading and writing (read-only when `readOnly`). Validates
  // the header against the file size; a damaged file raises RuntimeError (general code
  // kCorruption) naming the file and the fault.
  static std::unique_ptr<NtxFile> open(const std::filesystem::path& path, bool readOnly = false,
                                       Env& env = Env::system());

  virtual ~NtxFile() = default;

  virtual const std::filesystem::path& path() const = 0;
  // The header as last read (re-read by every call that touches the tree).
  virtual NtxHeader header() = 0;

  // Changes; each bumps the version counter and leaves the file consistent on return.
  virtual void insert(std::string_view key, std::uint32_t recno) = 0;
  // Removes the entry (key, recno); false when it is not there.
  virtual bool remove(std::string_view key, std::uint32_t recno) = 0;

  // Navigation in key order (ties by record number).
  virtual std::optional<NtxEntry> first() = 0;
  virtual std::optional<NtxEntry> last() = 0;
  // First entry whose key is >= `key` compared over key.size() bytes (a shorter search key
  // matches the first key that begins with it).
  virtual std::optional<NtxEntry> seekGE(std::string_view key) = 0;
  virtual std::optional<NtxEntry> next(const NtxEntry& at) = 0;
  virtual std::optional<NtxEntry> prev(const NtxEntry& at) = 0;
  // Up to `max` entries after `at`, with the header read once (the caller holds the index's
  // read lock for one consistent run): their keys appended to `keys` (header().keySize
  // bytes each) and their record numbers to `recnos`. Returns how many.
  virtual std::size_t nextEntries(const NtxEntry& at, std::size_t max, std::string& keys,
                                  std::vector<std::uint32_t>& recnos) = 0;

  // 1-based ordinal of (key, recno) in index order, 0 when absent; and the number of keys.
  // Must not walk the whole index on every call (the weighing window shows "57/1203" after
  // every move on tables of a million records).
  virtual std::uint32_t position(const NtxEntry& at) = 0;
  virtual std::uint32_t count() = 0;
  // The k-th entry (1-based) in index order, nullopt past the end; one descent guided by
  // the same subtree counts, so a scroll bar's thumb lands anywhere in logarithmic time.
  virtual std::optional<NtxEntry> nth(std::uint32_t k) = 0;

  // Every fault found by a full walk (page offsets inside the file, keys in order, item
  // counts within bounds, free list sane). Empty when the index is sound.
  virtual std::vector<std::string> verify() = 0;
  // All entries in order (for checks and tools).
  virtual std::vector<NtxEntry> entries() = 0;

  // Exclusive use: the caller promises that no other open of this file reads or changes
  // it until exclusive use ends (the table is open exclusively). Changes are then held in
  // memory; ending exclusive use writes them first (and throws when that fails).
  virtual void setExclusiveUse(bool on) = 0;
  // Writes held changes to the file (pages it appends, then pages it rewrites, then the
  // header), without waiting for the disk. When the appended pages cannot be written the
  // file is cut back and left as it was; the changes stay held for the next attempt.
  // Does nothing outside exclusive use, where every change is written at once.
  virtual void flush() = 0;
  // Writes held changes and then the file's data to disk (fdatasync).
  virtual void commit() = 0;
  // Forgets every page and count read so far: the file was changed behind this handle's
  // back (a failed save rolled back). Held changes of exclusive use stay.
  virtual void invalidate() = 0;

  // The first damage any call found in the file since it was opened (a page outside the
  // file or cut short, an item count beyond the page, child pages that loop or are reached
  // twice, a free list that loops or leaves the file, a file that is not whole pages);
  // empty while none was found. Once set, every change is refused with a corruption
  // error naming the file and the remedy, before anything is written.
  virtual const std::string& damage() const = 0;
  // Makes the checks a change makes before it touches anything (the header, the file's
  // size, the free list) and raises the corruption error when the file is damaged; the
  // caller holds the index lock. For a save that must know before it starts.
  virtual void checkChangeable() = 0;
};

}  // namespace kelvo
