// One numbered work area: at most one open table with its attached indexes, the current
// record, the locks this area holds, its relations and its key range.
//
// Promises:
// - No cache outlives the lock that made it valid. The record is read from disk at every
//   positioning and again when its lock is taken; in shared use the header's record count
//   is read again before every append and every move that depends on it.
// - Changes to the current record stay in this area's buffer until the record is left,
//   committed or unlocked; then the record is written and every attached index updated
//   (old key out, new key in) under the table's index lock. A new record's keys go in at
//   that moment. Commit also flushes table and indexes to disk (fdatasync). In exclusive
//   use the indexes hold their changed pages in memory until commit or close (nobody else
//   can look at them meanwhile; see NtxFile::setExclusiveUse).
// - At the end position every field reads as blank text, zero, the empty date or false.
// Costs: one pread per move, one pwrite per changed record, index work per changed key;
// key expressions are evaluated only when a record changes or a key is needed to move.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime.h"
#include "storage/dbf_file.h"
#include "storage/ntx/ntx_file.h"
#include "storage/progress.h"

namespace kelvo {

class Journal;
class SaveTogether;
class WorkAreas;

// How a work area holds its table: shared with other workstations, exclusively, or shared
// and only for reading (nothing is written, no journal file is made: a table on read-only
// media or in a directory this account may not write).
enum class TableUse { Shared, Exclusive, ReadOnly };

// An index file attached to a table, with its key compiled once.
struct AttachedIndex {
  std::unique_ptr<NtxFile> file;
  std::string keyText;
  std::shared_ptr<const CodeBlock> key;
  int keySize = 0;
  int decimals = 0;
};

class WorkArea {
 public:
  WorkArea(WorkAreas& owner, Runtime& rt, int number);
  ~WorkArea();
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

  int number() const { return number_; }
  bool used() const { return table_ != nullptr; }
  const std::string& alias() const { return alias_; }
  bool exclusive() const { return exclusive_; }
  DbfFile& table();

  // Opens the table at `path` under `alias` (upper-cased). An open refused because another
  // workstation holds the table is handed to the error handler as a quiet open error, and
  // the result is false (the handler has set the failure flag). A missing or damaged file
  // fails through the handler as a RuntimeError. A table open here before is closed first.
  bool open(const std::filesystem::path& path, std::string_view alias, TableUse use);
  bool open(const std::filesystem::path& path, std::string_view alias, bool exclusive) {
    return open(path, alias, exclusive ? TableUse::Exclusive : TableUse::Shared);
  }
  // Read-only use: every write (a field, a deletion mark, an append, a lock, pack, an index
  // build) raises a write error naming the table; nothing reaches the disk. A save another
  // workstation left half made (a hot journal) cannot be undone from here: the open, or the
  // next move that finds it, raises an error saying a read-write open must recover it.
  bool readOnly() const { return readOnly_; }
  // Writes what is pending (in exclusive use: commits) and closes; a failure to write is
  // raised, and the area is closed all the same.
  void close();
  // Closes without writing anything not yet saved: a pending record change is given up and,
  // in exclusive use, everything since the last commit. For an operation left by an error:
  // never throws, and never commits half of what failed.
  void abandon() noexcept;

  // Navigation, in the order of the controlling index when there is one.
  void goTop();
  void goBottom();
  void skip(long n = 1);
  void goTo(std::uint32_t recno);
  // Seeks `key` (bytes; shorter than the index key matches the first key beginning with it).
  // True when found; otherwise at the end, or with `soft` at the first greater key.
  bool seek(std::string_view key, bool soft);
  // Seeks a value turned into key bytes as the controlling index stores them.
  bool seekValue(const Value& key, bool soft);

  // Bulk reading in order. While a ReadAhead lives, skip(1) is served from a batch of the
  // next entries and their records, read under one lock acquisition (256 at a time, the
  // records in as few reads as their numbers allow). A batch is one consistent picture of
  // the table; what other workstations commit meanwhile is seen from the next batch on.
  // Any other move starts afresh, and a write of this area drops the batch (the batches
  // after a write start small, so a loop that writes as it goes reads little in vain). For reports,
  // backups, transfers and dumps; interactive navigation does without, and sees every
  // committed change at its next move.
  class ReadAhead {
   public:
    explicit ReadAhead(WorkArea& a);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

   private:
    WorkArea& a_;
    bool was_;
  };

  std::uint32_t recno() const { return recno_; }
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  bool found() const { return found_; }
  bool deleted() const { return !eof_ && rec_[0] == '*'; }
  // The current record's bytes as the table holds them, deletion flag first (blanks at the end).
  std::string_view recordBytes() const { return rec_; }
  // Records in the file, deleted ones included (read again in shared use).
  std::uint32_t reccount();

  // The current record's place in the controlling index (1-based, within the key range
  // when one is set) and the number of keys; without an index, the record number and count.
  std::uint32_t position();
  std::uint32_t keyCount();
  // Goes to the k-th entry (1-based) of the controlling index within the key range, in
  // logarithmic time; past the last one, the end position. Without an index, record k.
  void goPosition(std::uint32_t k);

  // Fields by name or number (0-based).
  int fieldIndex(std::string_view name) const;
  bool readField(std::string_view name, Value& out) const;
  void readField(int index, Value& out) const;
  Value field(std::string_view name) const;
  // Writes a field of the current record. In shared use the record must be locked by this
  // area (or the file); otherwise, or at the end position, or with a value of the wrong
  // type, a RuntimeError goes to the handler.
  void setField(std::string_view name, const Value& v);
  void setField(int index, const Value& v);
  void setDeleted(bool on);

  // Locks. In exclusive use every lock is granted at once.
  bool tryLockRecord();  // releases this area's other locks first
  bool tryLockFile();
  bool recordLocked(std::uint32_t recno) const;
  bool fileLocked() const { return fileLocked_; }
  void unlockAll();  // writes the current record first

  // A lock on `key` (any bytes, such as a truck's registration) in this table for as long
  // as it lives, waited for when another workstation holds it: taken before looking for a
  // record under the key and held until the record added for it is committed, so that two
  // workstations cannot both find the key free (docs/locking.md, key locks). Nothing in
  // exclusive use; refused read-only. The area's other locks are left alone.
  class KeyLock {
   public:
    KeyLock(WorkArea& a, std::string_view key);
    ~KeyLock();
    KeyLock(const KeyLock&) = delete;
    KeyLock& operator=(const KeyLock&) = delete;

   private:
    WorkArea& a_;
    File* file_;
    std::int64_t byte_ = 0;
  };

  // Raises the corruption error of the first attached index found damaged (see
  // NtxFile::damage), after the checks a change makes first; nothing is written. A save
  // that draws a number or touches other tables first asks here before it starts.
  void refuseDamagedIndexes();

  // Appends a blank record and makes it current and locked. Refused for want of the
  // append lock: a quiet append error goes to the handler and the result is false.
  bool append();
  // Writes the current record and the header, then fdatasync of table and indexes.
  void commit();
  // Writes the current record's pending changes (and their keys) without syncing.
  void flush();

  // Indexes. buildIndex writes a new index file from `keyText` over every record (the key
  // of each computed by the expression language with this area current); the area stays
  // where it was; `progress` counts the records read (storage/progress.h). attachIndex adds
  // an existing file as the next order.
  void buildIndex(const std::filesystem::path& path, std::string_view keyText, const Progress& progress = {});
  void attachIndex(const std::filesystem::path& path);
  void clearIndexes();
  void setOrder(int order);  // 0 = natural order
  int order() const { return order_; }
  const std::vector<AttachedIndex>& indexes() const { return indexes_; }
  // The key bytes of the current record for attached index `i` (0-based).
  std::string currentKey(std::size_t i);
  // The key under which the controlling index holds the current record, as read with it
  // (from the same batch while reading ahead); null when not known.
  const std::string* indexedKey() const { return pos_ && pos_->recno == recno_ ? &pos_->key : nullptr; }

  // Looks for a checker (kelvo-admin check) that compares the table with an index while
  // other workstations save: each is made under one index read lock, so what it returns is
  // one consistent picture, never half of somebody's save.
  // - verifyIndex: the faults of a full walk of index `i` (NtxFile::verify), and the number
  //   of its keys when it is sound.
  // - lookAt: record `n` (its key for index `i` as its fields give it now, or no record),
  //   and which of `keys` the index holds record `n` under. A record that is still blank
  //   while another workstation holds its lock is a weigh-in being saved: appended, its
  //   keys not yet made (`beingSaved`).
  std::vector<std::string> verifyIndex(std::size_t i, std::uint32_t* keys = nullptr);
  struct IndexLook {
    bool record = false;  // n is a record of the table
    std::string keyNow;
    bool keyNowHeld = false;
    std::vector<bool> held;  // for each of `keys`
    bool beingSaved = false;
  };
  IndexLook lookAt(std::size_t i, std::uint32_t n, const std::vector<std::string>& keys);
  // `v` as key bytes of index `i`.
  std::string keyBytes(std::size_t i, const Value& v) const;

  // Called between the steps of a long save in exclusive use (spills and commits: see
  // Journal::setHeartbeat) while set, so that a progress window keeps being told.
  void setHeartbeat(std::function<void()> beat);
  // Removes deleted records (exclusive use only) and rebuilds the attached indexes.
  // `progress` counts the records of the table once for the pack and once for each index.
  void pack(const Progress& progress = {});
  // Runs `action` on each record, in the current order from the top, that meets `condition`.
  void forEach(const std::function<bool()>& condition, const std::function<void()>& action);
  // Copies the records that meet `condition` (deletion marks included) to a new table file
  // with the same fields, replacing an earlier file only once the copy is complete.
  // `progress` counts the records visited, of the keys (or records) in the current order.
  std::uint32_t copyTo(const std::filesystem::path& path, const std::function<bool()>& condition,
                       const Progress& progress = {});
  // Appends one record per line of a text file into the first field (CR LF or LF; one
  // trailing 0x1A is dropped). Returns the number of records added.
  std::uint32_t appendFromText(const std::filesystem::path& path);

  // Relations: after every move of this area, `child` is positioned by a seek of the value
  // of `expression` (evaluated with this area current) on its controlling index, or by
  // record number when it has none.
  void setRelation(int childArea, std::string expression);
  void clearRelations() { relations_.clear(); }
  struct Relation {
    int child;
    std::string expression;
    std::shared_ptr<const CodeBlock> block;
  };
  const std::vector<Relation>& relations() const { return relations_; }

  // A key range: only records whose controlling key begins with `prefix`; nullopt clears it.
  void setScope(std::optional<std::string> prefix);
  const std::optional<std::string>& scope() const { return scope_; }

 private:
  friend class WorkAreas;
  friend class SaveTogether;
  struct Pos {
    std::string key;
    std::uint32_t recno;
  };
  [[noreturn]] void fail(int genCode, int subCode, const std::string& description) const;
  void requireTable(const char* operation) const;
  void requireWritable(const char* operation) const;
  void loadRecord(std::uint32_t n);
  void toEof();
  void afterMove();
  void positionOn(const std::optional<NtxEntry>& e);
  void stepFromBatch();
  bool fillBatch();
  void readBatchRecords();
  bool inScope(const std::string& key) const;
  // The last entry of the controlling index within the key range (caller holds the index lock).
  std::optional<NtxEntry> lastInScope(AttachedIndex& ix);
  AttachedIndex* controlling();
  std::optional<NtxEntry> currentEntry();
  std::string computeKey(AttachedIndex& ix);
  Value blankKeyValue(const CodeBlock& key);
  std::vector<std::string> computeKeys();
  void beforeChange();
  void releaseRecordLocks();
  void releaseFileLock();
  bool shared() const { return !exclusive_; }
  File* lockFd() const;  // null in exclusive use: no lock needed
  Date today();
  void abandonSave();
  void commitSave();
  // The save of several tables this area's writes join, null when none (or read-only).
  SaveTogether* together() const;
  // Everything this area holds (its record, an exclusive header and index pages) into its
  // journal's running save, for a save of several tables.
  void holdForTogether(SaveTogether& t);
  // After a save of several tables was abandoned: what this area read may be gone.
  void forgetAbandoned();
  void closeKeeping(bool keep);

  WorkAreas& owner_;
  Runtime& rt_;
  int number_;
  std::unique_ptr<Journal> journal_;  // before table_: the table's files are opened through it
  std::unique_ptr<DbfFile> table_;
  std::string alias_;
  bool exclusive_ = false;
  bool readOnly_ = false;

  std::string rec_;    // the current record, or blanks at the end position
  std::string blank_;  // a blank record
  std::uint32_t recno_ = 0;
  bool eof_ = true, bof_ = true, found_ = false;
  bool blankMode_ = false;  // fields read blank (key size of an index)

  bool dirty_ = false;           // rec_ differs from the file
  bool pendingInsert_ = false;   // appended; its keys are not in the indexes yet
  bool unwrittenTail_ = false;   // exclusive append not yet on disk
  bool headerDirty_ = false;     // exclusive appends not yet counted in the header
  std::vector<std::string> oldKeys_;  // keys of the record as it is in the indexes

  std::vector<AttachedIndex> indexes_;
  int order_ = 0;
  std::optional<Pos> pos_;  // where we stand in the controlling index, when known

  // What a ReadAhead has read and not yet handed out: the entries that follow record
  // `after` in order `order` (their keys, keySize bytes each; none without an index), and
  // their records.
  struct Batch {
    std::string keys;
    std::size_t keySize = 0;
    std::vector<std::uint32_t> recnos;
    std::string records;
    std::size_t next = 0;
    std::uint32_t after = 0;
    int order = 0;
    void clear() {
      keys.clear();
      recnos.clear();
      records.clear();
      next = 0;
      after = 0;
    }
  };
  static constexpr std::size_t kBatchEntries = 256;
  static constexpr std::size_t kBatchAfterWrite = 4;
  bool readAhead_ = false;
  Batch batch_;
  std::size_t batchSize_ = 0;  // of the next batch: small again after a write, then doubling
  std::string readRun_;  // a run of records as read, before they go into the batch

  std::function<void()> heartbeat_;
  std::vector<std::uint32_t> lockedRecords_;
  bool fileLocked_ = false;

  std::vector<Relation> relations_;
  std::optional<std::string> scope_;
};

}  // namespace kelvo
