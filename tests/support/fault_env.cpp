/*
 * Wraps a real Env so tests can make writes and syncs fail, stop the file layer as if the machine
 * had crashed, and roll files back to their last synced content. Each FaultFile registers in the
 * env's open_ set and passes writes through beforeWrite/afterWrite, syncs through
 * beforeSync/afterSync, and truncates through checkRunning and stepDone. Those calls count
 * operations under the shared mutex_ and compare the counts with planned targets. durable_ holds,
 * for each normalized absolute path, the bytes a power loss restores. track fills it when a path
 * is first seen, markDurable refreshes it on each effective sync, and renames and removals move or
 * clear entries and retarget open files.
 */
#include "tests/support/fault_env.h"

#include <cerrno>
#include <system_error>

namespace kelvo::test {

namespace {
// Absolute and lexically normalized, so "a/../b" and "./b" from one working directory give the
// same key in durable_, unsyncedNames_ and open_; symlinks are not resolved.
std::string keyOf(const std::filesystem::path& p) {
  return std::filesystem::absolute(p).lexically_normal().string();
}
// Every injected failure reaches callers as a std::system_error carrying the chosen errno, like an
// ordinary I/O error.
[[noreturn]] void fail(int err, const std::string& what) {
  throw std::system_error(err, std::generic_category(), what);
}
}  // namespace

class FaultFile final : public File {
 public:
  // Registering in open_ lets rename and remove retarget or clear key_ while this file is still
  // open.
  FaultFile(FaultEnv& env, std::unique_ptr<File> inner, std::string key)
      : env_(env), inner_(std::move(inner)), key_(std::move(key)) {
    std::lock_guard g(env_.mutex_);
    env_.open_.insert(this);
  }
  ~FaultFile() override {
    std::lock_guard g(env_.mutex_);
    env_.open_.erase(this);
  }

  // Reads are never counted and still work after a crash.
  std::size_t readAt(std::uint64_t offset, void* buf, std::size_t n) override {
    return inner_->readAt(offset, buf, n);
  }
  void writeAt(std::uint64_t offset, const void* buf, std::size_t n) override {
    // beforeWrite increments writes_ before checking the plan, so a write that then throws still
    // counts; the throw skips the inner write and afterWrite, so it is not a step.
    env_.beforeWrite("write " + key_);
    inner_->writeAt(offset, buf, n);
    env_.afterWrite();
  }
  std::uint64_t size() override { return inner_->size(); }
  void truncate(std::uint64_t size) override {
    // A truncate is a step but not a write: it is refused after a crash but never counts toward
    // failWrite, crashAfterWrite or diskFullFrom.
    env_.checkRunning("truncate " + key_);
    inner_->truncate(size);
    std::lock_guard g(env_.mutex_);
    env_.stepDone();
  }
  void sync() override {
    // A skipped sync is counted in syncs_ but records nothing and is no step; an effective one
    // snapshots the current bytes through base_ before afterSync may set the crash.
    if (!env_.beforeSync("sync " + key_)) return;
    if (env_.realSyncs_) inner_->sync();
    {
      std::lock_guard g(env_.mutex_);
      if (!key_.empty()) env_.markDurable(key_);  // a file no name leads to any more: nothing to keep
    }
    env_.afterSync();
  }
  bool tryLock(LockKind kind, std::uint64_t start, std::uint64_t length) override {
    return inner_->tryLock(kind, start, length);
  }
  void lockWait(LockKind kind, std::uint64_t start, std::uint64_t length) override {
    inner_->lockWait(kind, start, length);
  }
  void unlock(std::uint64_t start, std::uint64_t length) override { inner_->unlock(start, length); }
  FileId identity() override { return inner_->identity(); }

 private:
  friend class FaultEnv;
  FaultEnv& env_;
  std::unique_ptr<File> inner_;
  std::string key_;  // the name that leads to the file; empty once none does
};

// Names follow files: an open file renamed keeps its content under the new name, and a
// file renamed over or removed is reachable by no name (its syncs keep nothing).
void FaultEnv::renamed(const std::string& from, const std::string& to) {
  // Holders of `to` must be cleared first; otherwise the file just renamed from `from` to `to`
  // would be cleared by the same loop.
  for (FaultFile* f : open_)
    if (f->key_ == to) f->key_.clear();
  for (FaultFile* f : open_)
    if (f->key_ == from) f->key_ = to;
}

void FaultEnv::failWrite(int n, int err) {
  // Targets are absolute counts. With writes_ at 5, failWrite(2) sets 7, so the second write from
  // now fails. Since counts are incremented before comparison, a target of 0 is never reached.
  failWriteAt_ = n > 0 ? writes_ + n : 0;
  failWriteErr_ = err;
}

void FaultEnv::failSync(int n, int err) {
  failSyncAt_ = n > 0 ? syncs_ + n : 0;
  failSyncErr_ = err;
}

void FaultEnv::crashAfterWrite(int n) { crashAt_ = n > 0 ? writes_ + n : 0; }

void FaultEnv::crashAfterSync(int n) { crashSyncAt_ = n > 0 ? syncs_ + n : 0; }

void FaultEnv::afterSync() {
  std::lock_guard g(mutex_);
  // Uses >= because syncs_ also grows on skipped syncs, which never reach here; if the planned
  // sync was skipped, the next effective one sets the crash.
  if (crashSyncAt_ != 0 && syncs_ >= crashSyncAt_) crashed_ = true;
  stepDone();
}

void FaultEnv::crashAfterStep(int n) { crashStepAt_ = n > 0 ? steps_ + n : 0; }

// Callers must hold mutex_.
void FaultEnv::stepDone() {
  ++steps_;
  if (crashStepAt_ != 0 && steps_ == crashStepAt_) crashed_ = true;
}

void FaultEnv::diskFullFrom(int n) { fullFrom_ = n > 0 ? writes_ + n : 0; }

void FaultEnv::clearFaults() {
  // loseUnsyncedNames_, durable_ and unsyncedNames_ are kept, so a later powerLoss still restores
  // the last synced state.
  writes_ = syncs_ = steps_ = 0;
  failWriteAt_ = failSyncAt_ = crashAt_ = crashSyncAt_ = crashStepAt_ = fullFrom_ = 0;
  crashed_ = skipSyncs_ = false;
}

// Only operations that change files call this; reads, size, exists and read-only opens go on after
// a crash.
void FaultEnv::checkRunning(const std::string& what) const {
  if (crashed_) fail(EIO, what + " (after the crash)");
}

void FaultEnv::beforeWrite(const std::string& what) {
  std::lock_guard g(mutex_);
  checkRunning(what);
  ++writes_;
  // The planned error is tested before the full-disk rule, so at the same count it wins over
  // ENOSPC.
  if (writes_ == failWriteAt_) fail(failWriteErr_, what);
  if (fullFrom_ && writes_ >= fullFrom_) fail(ENOSPC, what);
}

void FaultEnv::afterWrite() {
  std::lock_guard g(mutex_);
  if (writes_ == crashAt_) crashed_ = true;
  stepDone();
}

bool FaultEnv::beforeSync(const std::string& what) {
  std::lock_guard g(mutex_);
  checkRunning(what);
  ++syncs_;
  if (syncs_ == failSyncAt_) fail(failSyncErr_, what);
  return !skipSyncs_;
}

std::string FaultEnv::readAll(const std::string& key) {
  // Reads through base_, so it neither counts nor is blocked by a crash.
  std::unique_ptr<File> f = base_.open(key, OpenMode::ReadOnly);
  std::string bytes(f->size(), '\0');
  // Shrinks to what readAt actually returned, in case that is less than size() reported.
  bytes.resize(f->readAt(0, bytes.data(), bytes.size()));
  return bytes;
}

void FaultEnv::track(const std::string& key) {
  // Only the first sighting records a baseline; later calls keep what syncs, renames and removals
  // set. A path absent on disk gets nullopt, so powerLoss deletes it unless a sync records content
  // first.
  if (durable_.count(key)) return;
  if (base_.exists(key))
    durable_[key] = readAll(key);  // what was there before the test's first open is on disk
  else {
    durable_[key] = std::nullopt;
    if (loseUnsyncedNames_) unsyncedNames_.insert(key);
  }
}

void FaultEnv::markDurable(const std::string& key) { durable_[key] = readAll(key); }

std::unique_ptr<File> FaultEnv::open(const std::filesystem::path& path, OpenMode mode) {
  std::string key = keyOf(path);
  {
    std::lock_guard g(mutex_);
    // Read-only opens stay allowed after a crash so a test can inspect the files.
    if (mode != OpenMode::ReadOnly) checkRunning("open " + key);
    track(key);
  }
  return std::make_unique<FaultFile>(*this, base_.open(path, mode), key);
}

void FaultEnv::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::string f = keyOf(from), t = keyOf(to);
  std::lock_guard g(mutex_);
  checkRunning("rename " + f);
  // The source must be tracked before base_.rename, while its content can still be read under that
  // name.
  track(f);
  track(t);
  unsyncedNames_.erase(f);
  unsyncedNames_.erase(t);  // renames count as durable at once (see the header)
  base_.rename(from, to);
  // The target inherits the source's durable state, not its current bytes: renaming a never-synced
  // new file leaves nullopt, so a power loss removes the target.
  durable_[t] = durable_[f];
  durable_[f] = std::nullopt;
  renamed(f, t);
  stepDone();
}

bool FaultEnv::remove(const std::filesystem::path& path) {
  std::string key = keyOf(path);
  std::lock_guard g(mutex_);
  checkRunning("remove " + key);
  track(key);
  // Recorded as gone even when base_.remove reports that nothing was removed.
  durable_[key] = std::nullopt;
  bool removed = base_.remove(path);
  for (FaultFile* f : open_)
    if (f->key_ == key) f->key_.clear();
  stepDone();
  return removed;
}

void FaultEnv::syncDir(const std::filesystem::path& dir) {
  std::lock_guard g(mutex_);
  checkRunning("sync " + dir.string());
  if (realSyncs_) base_.syncDir(dir);
  // An empty dir means the working directory. Only names directly in this folder are cleared, not
  // names in its subfolders.
  std::string folder = keyOf(dir.empty() ? std::filesystem::path(".") : dir);
  for (auto it = unsyncedNames_.begin(); it != unsyncedNames_.end();)
    it = std::filesystem::path(*it).parent_path() == folder ? unsyncedNames_.erase(it) : std::next(it);
  stepDone();
}

void FaultEnv::powerLoss() {
  std::lock_guard g(mutex_);
  // Lost names are marked gone first, so the loop below deletes them.
  for (const std::string& key : unsyncedNames_) durable_[key] = std::nullopt;  // the name is gone
  unsyncedNames_.clear();
  // Works through base_, so no counts or crash checks apply and crashed_ stays as it was; each
  // kept file is cut to zero, then rewritten with the recorded bytes.
  for (auto& [key, bytes] : durable_) {
    if (!bytes) {
      base_.remove(key);
      continue;
    }
    std::unique_ptr<File> f = base_.open(key, OpenMode::ReadWriteCreate);
    f->truncate(0);
    f->writeAt(0, bytes->data(), bytes->size());
  }
}

}  // namespace kelvo::test
