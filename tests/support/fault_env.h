// A file layer for tests that fails and crashes on purpose. It passes every call to a real
// Env and can:
// - fail the n-th write (or sync) from now with an errno of the test's choice (EIO, ENOSPC),
//   the call doing nothing;
// - "crash" after the n-th write: that write is made, then every later write, sync,
//   truncate, rename or remove fails with EIO, as if the machine had stopped;
// - lose power: powerLoss() puts every file it has seen back to what it held at its last
//   sync (files never synced since they were created are removed), which is what a disk
//   keeps of data the system had not flushed;
// - skip syncs (they return without making anything durable), so a test can show that it
//   notices when durability is missing.
// Renames and removals count as durable at once (a journaling file system orders them after
// the data synced before them). The disk is simulated: a sync marks the file durable here
// without waiting for the real disk, unless `realSyncs` asks for the system call as well.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "core/env.h"

namespace kelvo::test {

class FaultFile;

class FaultEnv final : public Env {
 public:
  explicit FaultEnv(Env& base = Env::system(), bool realSyncs = false) : base_(base), realSyncs_(realSyncs) {}

  // Plans, counted from the next write or sync (1 = the very next one); 0 clears.
  void failWrite(int n, int err = EIO);
  void failSync(int n, int err = EIO);
  void crashAfterWrite(int n);
  // The same after the n-th sync: that sync is made durable, then the machine stops.
  void crashAfterSync(int n);
  // The same after the n-th step of any kind: a write, a sync (of a file or a folder), a
  // cut, a rename or a removal.
  void crashAfterStep(int n);
  // A full disk: the n-th write from now and every one after it fail with ENOSPC (syncs,
  // cuts and renames still work, as they do on a full disk) until clearFaults().
  void diskFullFrom(int n);
  void skipSyncs(bool on) { skipSyncs_ = on; }
  // Files created from now on keep their name through a power loss only once their folder
  // was synced after they were made (syncDir), as POSIX promises and no more.
  void loseUnsyncedNames(bool on) { loseUnsyncedNames_ = on; }
  // Forgets plans and counts, and ends a crash (the machine is running again).
  void clearFaults();

  int writes() const { return writes_; }
  int syncs() const { return syncs_; }
  int steps() const { return steps_; }
  bool crashed() const { return crashed_; }
  // Every file back to its content at its last sync.
  void powerLoss();

  std::unique_ptr<File> open(const std::filesystem::path& path, OpenMode mode) override;
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool remove(const std::filesystem::path& path) override;
  bool exists(const std::filesystem::path& path) override { return base_.exists(path); }
  std::optional<FileId> identityOf(const std::filesystem::path& path) override { return base_.identityOf(path); }
  void syncDir(const std::filesystem::path& dir) override;

 private:
  friend class FaultFile;
  void renamed(const std::string& from, const std::string& to);
  void beforeWrite(const std::string& what);
  void afterWrite();
  void afterSync();
  void stepDone();  // under mutex_
  // True when the sync is to make the file durable.
  bool beforeSync(const std::string& what);
  void checkRunning(const std::string& what) const;
  void track(const std::string& key);
  void markDurable(const std::string& key);
  std::string readAll(const std::string& key);

  Env& base_;
  std::mutex mutex_;  // syncs of one commit run on several threads
  int writes_ = 0, syncs_ = 0, steps_ = 0;
  int failWriteAt_ = 0, failWriteErr_ = 0, failSyncAt_ = 0, failSyncErr_ = 0, crashAt_ = 0, crashSyncAt_ = 0, crashStepAt_ = 0,
      fullFrom_ = 0;
  bool crashed_ = false, skipSyncs_ = false, loseUnsyncedNames_ = false;
  // Files made whose folder has not been synced since (with loseUnsyncedNames).
  std::set<std::string> unsyncedNames_;
  bool realSyncs_;
  // What the disk holds of each file; nullopt: the file is not there after a power loss.
  std::map<std::string, std::optional<std::string>> durable_;
  std::set<FaultFile*> open_;  // every file open through this Env
};

}  // namespace kelvo::test
