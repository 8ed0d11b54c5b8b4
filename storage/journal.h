// The rollback journal of one table: what makes a save all or nothing.
//
// Every file of the table (the DBF and each attached NTX) is opened through the table's
// Journal, which is an Env over the real one. Between begin() and commit() the writes to
// those files are held in memory, in 1 KB blocks, and reads see them. commit() then:
//   1. writes the before-images of every block the save changes (and the size of every file
//      it touches) to the journal file beside the table, and syncs it;
//   2. writes the blocks to the files (pages added at the end first, each file's block 0,
//      where the DBF and NTX headers live, last) and cuts files that shrank;
//   3. syncs the files (all at the same time);
//   4. empties the journal: this is the moment the save is committed.
// A failure in 1 leaves the files untouched; a failure in 2 or 3 rolls the files back from
// the journal before commit() throws, and the held writes stay for another attempt. A crash
// anywhere leaves either an empty journal (the save happened or never began) or a journal
// whose before-images put every file back as it was before the save: a "hot" journal.
//
// Step 4 waits for no sync: a save waits for the disk twice, not three times. The journal
// of such a save (format 4) also records, with each file, its length and a hash of the
// blocks the save writes. A power loss soon after a commit can bring the journal back;
// whoever finds it then sees that the files hold the whole save (step 3 had synced them)
// and only empties it. The next save's journal sync makes the cut durable anyway. A save
// that was cut short, or that failed and was reported so, is always undone.
//
// A non-empty journal is only ever seen by someone else when its writer died, because the
// writer holds the table's index write lock (or the exclusive open) from begin() to the end
// of commit(). So whoever takes the index lock next and finds the journal non-empty rolls it
// back (rollBackHot()) before reading anything. docs/formats.md describes the file.
//
// When the held writes grow beyond 32 MB (a bulk load in exclusive use), steps 1 to 3 run
// early for what is held (a spill), at the end of a write; the journal then keeps the
// before-images until commit.
//
// A journal only ever writes back into its own table's files: the DBF beside it and index
// files in the same folder, named without any folder part. One that names anything else,
// or whose header is damaged, is invalid: it is never applied (InvalidJournal) and the
// table stays closed until an administrator sets the journal aside (kelvo-admin repair).
//
// Several tables saved as one (storage/journal_group.h) tie their journals to a super-
// journal: each journal then names it, and is only undone while the super-journal exists
// (its removal is the moment the whole save is committed).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/env.h"

namespace kelvo {

class TxFile;

// A journal that may not be applied: what is wrong with it.
class InvalidJournal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Journal final : public Env {
 public:
  // The journal of the table at `tablePath` (its name with the extension .JNL, or .jnl when
  // the table's extension is lower case). `readOnly`: no journal file is made or written (a
  // table on read-only media, or a reader without the right to write); the journal is only
  // looked at, when there is one, and a hot one cannot be rolled back: recover() refuses.
  // `spillBytes`: how much may be held before a spill.
  static constexpr std::int64_t kSpillBytes = 32 << 20;
  Journal(Env& base, const std::filesystem::path& tablePath, bool readOnly = false,
          std::int64_t spillBytes = kSpillBytes);
  ~Journal() override;
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  static std::filesystem::path journalPathFor(const std::filesystem::path& tablePath);
  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& tablePath() const { return tablePath_; }
  // While a save of several tables holds this table's index write lock for its whole length,
  // the table's own index locks are already held (IndexLockGuard does nothing).
  bool heldTogether() const { return heldTogether_; }
  void setHeldTogether(bool on) { heldTogether_ = on; }

  // Files opened here take part in the transactions.
  std::unique_ptr<File> open(const std::filesystem::path& path, OpenMode mode) override;
  // The same for a file already open (the new file of a pack, which keeps the locks taken
  // on it before it was put in place), taking part as the file at `path`.
  std::unique_ptr<File> adopt(std::unique_ptr<File> file, const std::filesystem::path& path);
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    base_.rename(from, to);
  }
  bool remove(const std::filesystem::path& path) override { return base_.remove(path); }
  bool exists(const std::filesystem::path& path) override { return base_.exists(path); }
  std::optional<FileId> identityOf(const std::filesystem::path& path) override { return base_.identityOf(path); }
  void syncDir(const std::filesystem::path& dir) override { base_.syncDir(dir); }
  void keepAccess(const std::filesystem::path& like, const std::filesystem::path& file) override {
    base_.keepAccess(like, file);
  }

  bool readOnly() const { return readOnly_; }
  // True when `f` (an open of the table) is the file at the table's path now: false once a
  // pack or a restore has put another file in its place. One stat and one fstat.
  bool isTableFile(File& f);
  // Raises the table's write error when it is not: the open was made before the file was
  // replaced, and writing into it would write into a file no name leads to any more.
  void requireTableFile(File& f);
  // True when the journal file holds a save that never finished. One fstat (read-only
  // without a journal file: one stat, since a writer may make it meanwhile).
  bool hot();
  // Puts every file the hot journal names back as it was before that save, syncs them and
  // empties the journal. The caller holds the index write lock or the exclusive open.
  // Throws std::system_error when the files cannot be written (the journal stays hot), and
  // InvalidJournal (nothing written) when the journal may not be applied.
  void rollBackHot();
  // Syncs the journal when it is empty: an ordinary save cuts it without a sync, which is
  // enough while the files stay the ones it names; before they are replaced, it is not.
  void makeEmptyDurable();
  // The same, a failure raised as the table's write error (RuntimeError naming the journal),
  // an invalid journal as a corruption error that sends the administrator to repair.
  // Read-only, a hot journal is refused instead: a RuntimeError naming the table that says
  // a read-write open must recover the interrupted save first (its files hold half of it).
  void recover();

  // What makes the journal of the table at `tablePath` invalid, nullopt when it is empty or
  // may be applied. Reads only.
  static std::optional<std::string> problemOf(Env& env, const std::filesystem::path& tablePath);
  // Renames an invalid journal out of the way (to its name + ".invalid", numbered when that
  // is taken), so the table opens with its files as they are; returns the new name. The
  // caller holds the table exclusively.
  static std::filesystem::path setAside(Env& env, const std::filesystem::path& tablePath);

  // Removes what a workstation that died left of this table's files in their folder: the
  // temporary files of an index build or a pack (a file's name + ".tmp" + process number
  // ...), copies an older import kept (".import-undo"), and super-journals named after the
  // table that no journal names any more. Every writer of those holds the table's index
  // write lock or its exclusive open while they exist, so the caller, holding one of them,
  // knows none is in use. Best effort: what cannot be removed stays.
  void removeLeftovers();

  void begin();
  bool active() const { return active_; }
  // True when the transaction holds anything to write.
  bool holdsWrites() const;

  // The steps of a commit, for a save of several tables (storage/journal_group.h): the
  // before-images, naming the super-journal at `superPath` (as a path from this journal's
  // folder) and the save's `id`, with the journal's sync added to `syncs` (the group syncs
  // every journal and the super-journal at the same time, before any file is written); the
  // held writes; their syncs (tasks to run together); the transaction ended once the
  // super-journal is gone, without a sync (a journal left behind then names a super-journal
  // that is not there: nothing to undo).
  void writeBeforeImages(const std::string& superPath, std::uint64_t id, std::vector<std::function<void()>>& syncs);
  void writeHeldBlocks();
  void addSyncs(std::vector<std::function<void()>>& tasks);
  void endCommitted();
  // After a failure in those steps: the files back from the journal, the held writes kept.
  // False when they could not be put back (the disk refuses even that): the journal stays
  // hot, for the next one to take the table's lock to roll back.
  bool undoWritten();

  // Makes every write since begin() durable as one (see above) and ends the transaction.
  // Throws std::system_error; the files are then as before begin() and the writes are still
  // held, so commit() may be called again. When a spill had already reached the files and
  // the rollback itself failed, the journal stays hot for the next one to take the lock.
  void commit();
  // The same, and as part of the same save each first file (a temporary file of the table,
  // complete and synced) takes the place of the second (a file of the table, by rename): a
  // pack puts its packed table and new indexes in place of the old ones. The folder is
  // synced before the commit record, so the temporary files outlive a power loss whenever
  // the record does. A crash before the journal's commit record leaves every file as it was
  // (the temporary files are leftovers); after it, whoever takes the table's lock next
  // completes the renames. True when every file is in place on return; false when the save
  // is committed but a rename failed (the journal stays hot to complete it).
  bool commitReplacing(const std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& files);
  // Forgets every held write and ends the transaction. When a spill had reached the files
  // they are rolled back from the journal first.
  void discard();
  // True when a spill moved writes of this transaction to the files (commit cannot be
  // retried after a failure then: the held writes are gone).
  bool spilled() const { return spilled_; }
  // Called between the steps of a commit or a spill, after each megabyte written and around
  // each sync, while set (a long save tells its progress window it is alive).
  void setHeartbeat(std::function<void()> beat) { heartbeat_ = std::move(beat); }

 private:
  friend class TxFile;
  void add(TxFile* f) { files_.push_back(f); }
  void removeFile(TxFile* f);
  void spillIfOver();
  void spill();
  void requireWritable();
  void finishRenames(const std::vector<std::pair<std::string, std::string>>& renames);
  void resetJournaled();
  // The save is over (made or undone): the files write through again, nothing is held.
  void endSave();
  // Steps 1 and 2 for what is held, the size cuts included.
  void journalAndWrite();
  // Writes what the journal lacks; syncs it unless `syncs` is given, which then gets the sync.
  void appendToJournal(std::vector<std::function<void()>>* syncs = nullptr);
  void syncTouched();
  void emptyJournal();
  void cutJournal();
  // Makes a journal of format 4 one that only undoes (its save was reported as failed).
  void markUndoOnly();
  // rollBackHot(), and with `evenIfMade` the files are put back even when they hold the
  // whole save (a save that failed and was reported so is undone whatever reached the files).
  void rollBack(bool evenIfMade);
  std::string nameInJournal(const std::filesystem::path& file) const;
  // Why `name` (as a journal holds it) is not one of this table's files; nullopt when it is.
  std::optional<std::string> foreignName(const std::string& name) const;

  void openForReading();
  void beat() {
    if (heartbeat_) heartbeat_();
  }

  Env& base_;
  std::filesystem::path tablePath_;
  std::filesystem::path path_;
  bool readOnly_ = false;
  std::unique_ptr<File> file_;  // read-only: null while there is no journal file
  std::vector<TxFile*> files_;
  bool active_ = false;
  bool spilled_ = false;
  bool heldTogether_ = false;
  std::uint64_t journalEnd_ = 0;  // bytes of the journal written in this transaction
  std::uint32_t salt_ = 0;
  bool recordAfter_ = false;  // the journal being written records the files' after-states
  // The super-journal record still to write into this transaction's journal.
  std::optional<std::pair<std::string, std::uint64_t>> super_;
  // The renames still to write into this transaction's journal (commitReplacing).
  std::vector<std::pair<std::string, std::string>> renames_;
  std::function<void()> heartbeat_;
  std::int64_t spillBytes_;
  std::int64_t heldBytes_ = 0;
};

}  // namespace kelvo
