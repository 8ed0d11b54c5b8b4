#include "storage/journal.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <system_error>

#include "core/error.h"
#include "core/little_endian.h"
#include "storage/storage_error.h"
#include "storage/sync_together.h"

namespace kelvo {

namespace {

constexpr std::uint64_t kBlock = 1024;
constexpr char kMagic[8] = {'K', 'E', 'L', 'V', 'O', 'J', 'N', 'L'};
// Format 2 seals records with a checksum taken eight bytes at a time; format 1, byte by
// byte, is still read, so that a hot journal left by an older program is rolled back.
constexpr std::uint32_t kFormat = 2;
constexpr std::uint32_t kByteWiseFormat = 1;
constexpr std::size_t kHeaderSize = 16;
constexpr char kFileRecord = 'F';
constexpr char kBlockRecord = 'B';
constexpr std::uint64_t kNoCut = ~std::uint64_t{0};

// FNV-1a (32 bits), seeded with the journal's salt, byte by byte: format 1.
std::uint32_t byteWiseChecksum(std::uint32_t salt, const char* p, std::size_t n) {
  std::uint32_t h = 2166136261u ^ salt;
  for (std::size_t i = 0; i < n; ++i) {
    h ^= static_cast<unsigned char>(p[i]);
    h *= 16777619u;
  }
  return h;
}

// FNV-1a (64 bits), seeded with the salt, over little-endian 8-byte words and then the
// last bytes one by one, folded to 32 bits: format 2. An eighth of the multiplications of
// the byte-wise sum, which took longer than writing the journal of a large save.
std::uint32_t checksum(std::uint32_t salt, const char* p, std::size_t n) {
  constexpr std::uint64_t kPrime = 1099511628211ull;
  std::uint64_t h = 14695981039346656037ull ^ salt;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    h ^= le::get64(p + i);
    h *= kPrime;
  }
  for (; i < n; ++i) {
    h ^= static_cast<unsigned char>(p[i]);
    h *= kPrime;
  }
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

}  // namespace

// A file of the table seen through its journal: writes are held while a transaction runs.
class TxFile final : public File {
 public:
  TxFile(Journal& j, std::unique_ptr<File> inner, std::filesystem::path path)
      : j_(j), inner_(std::move(inner)), path_(std::move(path)) {
    j_.add(this);
  }
  ~TxFile() override { j_.removeFile(this); }

  std::size_t readAt(std::uint64_t offset, void* buf, std::size_t n) override {
    if (!touched_) return inner_->readAt(offset, buf, n);
    if (offset >= size_) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
    auto* out = static_cast<char*>(buf);
    std::size_t done = 0;
    while (done < n) {
      std::uint64_t at = offset + done;
      std::uint64_t b = at / kBlock;
      std::size_t in = static_cast<std::size_t>(at % kBlock);
      std::size_t take = std::min<std::size_t>(n - done, static_cast<std::size_t>(kBlock) - in);
      if (auto it = blocks_.find(b); it != blocks_.end()) {
        std::memcpy(out + done, it->second.data() + in, take);
      } else {
        readBelow(at, out + done, take);
      }
      done += take;
    }
    return n;
  }

  void writeAt(std::uint64_t offset, const void* buf, std::size_t n) override {
    if (!j_.active()) return inner_->writeAt(offset, buf, n);
    touch();
    const auto* in = static_cast<const char*>(buf);
    std::size_t done = 0;
    while (done < n) {
      std::uint64_t at = offset + done;
      std::uint64_t b = at / kBlock;
      std::size_t pos = static_cast<std::size_t>(at % kBlock);
      std::size_t take = std::min<std::size_t>(n - done, static_cast<std::size_t>(kBlock) - pos);
      std::string& block = blockFor(b, take == kBlock);
      std::memcpy(block.data() + pos, in + done, take);
      done += take;
    }
    size_ = std::max(size_, offset + n);
    // Only here, with the whole write held and the size saying so: a spill in the middle
    // would write a block that this write had only partly filled, cut at the old size.
    j_.spillIfOver();
  }

  std::uint64_t size() override { return touched_ ? size_ : inner_->size(); }

  void truncate(std::uint64_t size) override {
    if (!j_.active()) return inner_->truncate(size);
    touch();
    if (size < size_) {
      for (auto it = blocks_.lower_bound((size + kBlock - 1) / kBlock); it != blocks_.end();) {
        j_.heldBytes_ -= static_cast<std::int64_t>(kBlock);
        it = blocks_.erase(it);
      }
      if (size % kBlock != 0)
        if (auto it = blocks_.find(size / kBlock); it != blocks_.end())
          std::memset(it->second.data() + size % kBlock, 0, kBlock - size % kBlock);
      cutFrom_ = std::min(cutFrom_, size);
    }
    size_ = size;
  }

  // Inside a transaction the commit syncs; outside, the file itself.
  void sync() override {
    if (!j_.active()) inner_->sync();
  }

  bool tryLock(LockKind kind, std::uint64_t start, std::uint64_t length) override {
    return inner_->tryLock(kind, start, length);
  }
  void lockWait(LockKind kind, std::uint64_t start, std::uint64_t length) override {
    inner_->lockWait(kind, start, length);
  }
  void unlock(std::uint64_t start, std::uint64_t length) override { inner_->unlock(start, length); }

 private:
  friend class Journal;

  void touch() {
    if (touched_) return;
    origSize_ = size_ = inner_->size();
    touched_ = true;
  }

  // Bytes as the file below holds them, zeros past its end or past a cut held here.
  void readBelow(std::uint64_t at, char* out, std::size_t n) {
    std::memset(out, 0, n);
    if (at >= cutFrom_) return;
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, cutFrom_ - at));
    inner_->readAt(at, out, want);
  }

  // The held block `b`, made from the file below unless `overwritten` whole by the caller.
  std::string& blockFor(std::uint64_t b, bool overwritten) {
    auto it = blocks_.find(b);
    if (it != blocks_.end()) return it->second;
    std::string block(kBlock, '\0');
    std::uint64_t at = b * kBlock;
    if (at < size_ && !overwritten) readBelow(at, block.data(), static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size_ - at)));
    j_.heldBytes_ += static_cast<std::int64_t>(kBlock);
    return blocks_.emplace(b, std::move(block)).first->second;
  }

  void endTransaction() {
    blocks_.clear();
    journaled_.clear();
    touched_ = false;
    recorded_ = false;
    cutFrom_ = kNoCut;
  }

  Journal& j_;
  std::unique_ptr<File> inner_;
  std::filesystem::path path_;

  bool touched_ = false;
  std::uint64_t origSize_ = 0;  // at the start of the transaction
  std::uint64_t size_ = 0;      // as the transaction has it
  std::uint64_t cutFrom_ = kNoCut;
  std::map<std::uint64_t, std::string> blocks_;  // held, by block number
  std::set<std::uint64_t> journaled_;            // before-images in the journal
  bool recorded_ = false;                        // its file record is in the journal
  std::uint32_t id_ = 0;
};

std::filesystem::path Journal::journalPathFor(const std::filesystem::path& tablePath) {
  std::string ext = tablePath.extension().string();
  bool lower = !ext.empty() && std::any_of(ext.begin(), ext.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  std::filesystem::path p = tablePath;
  p.replace_extension(lower ? ".jnl" : ".JNL");
  return p;
}

Journal::Journal(Env& base, const std::filesystem::path& tablePath, bool readOnly, std::int64_t spillBytes)
    : base_(base), tablePath_(tablePath), path_(journalPathFor(tablePath)), readOnly_(readOnly),
      spillBytes_(spillBytes) {
  if (readOnly_)
    openForReading();
  else
    file_ = base_.open(path_, OpenMode::ReadWriteCreate);
}

void Journal::openForReading() {
  if (!base_.exists(path_)) return;
  try {
    file_ = base_.open(path_, OpenMode::ReadOnly);
  } catch (const std::system_error& e) {
    if (e.code().value() != ENOENT) throw;  // removed meanwhile: none
  }
}

Journal::~Journal() = default;

void Journal::removeFile(TxFile* f) { files_.erase(std::remove(files_.begin(), files_.end(), f), files_.end()); }

std::unique_ptr<File> Journal::open(const std::filesystem::path& path, OpenMode mode) {
  return std::make_unique<TxFile>(*this, base_.open(path, mode), path);
}

bool Journal::hot() {
  if (!file_ && readOnly_) openForReading();
  return file_ && file_->size() > 0;
}

std::string Journal::nameInJournal(const std::filesystem::path& file) const {
  std::filesystem::path abs = std::filesystem::absolute(file).lexically_normal();
  std::filesystem::path dir = std::filesystem::absolute(path_).lexically_normal().parent_path();
  // Beside the journal: the bare name, so another workstation mounting the share elsewhere
  // finds it too.
  if (abs.parent_path() == dir) return abs.filename().string();
  return abs.string();
}

void Journal::begin() {
  if (active_) return;
  active_ = true;
  spilled_ = false;
  journalEnd_ = 0;
  heldBytes_ = 0;
  salt_ = std::random_device{}();
}

void Journal::spillIfOver() {
  if (active_ && heldBytes_ > spillBytes_) spill();
}

void Journal::spill() {
  journalAndWrite();
  spilled_ = true;
  // What a spill wrote goes to disk now rather than all at the commit, whose sync would
  // otherwise take the whole save at once (most of a second for a packed WData).
  syncTouched();
  for (TxFile* f : files_) {
    if (!f->touched_) continue;
    f->blocks_.clear();
    f->cutFrom_ = kNoCut;
  }
  heldBytes_ = 0;
}

// Step 1: the before-images of every held block not yet journaled (and of every block a cut
// takes away), after the header on a transaction's first segment; then one sync.
void Journal::appendToJournal() {
  std::string out;
  if (journalEnd_ == 0) {
    out.append(kMagic, sizeof kMagic);
    char h[8];
    le::put32(h, kFormat);
    le::put32(h + 4, salt_);
    out.append(h, sizeof h);
  }
  std::uint32_t nextId = 0;
  for (TxFile* f : files_)
    if (f->recorded_) nextId = std::max(nextId, f->id_ + 1);
  auto seal = [&](std::size_t start) {
    char c[4];
    le::put32(c, checksum(salt_, out.data() + start, out.size() - start));
    out.append(c, 4);
  };
  for (TxFile* f : files_) {
    if (!f->touched_) continue;
    if (!f->recorded_) {
      f->id_ = nextId++;
      f->recorded_ = true;
      std::string name = nameInJournal(f->path_);
      std::size_t start = out.size();
      out.push_back(kFileRecord);
      char r[14];
      le::put32(r, f->id_);
      le::put64(r + 4, f->origSize_);
      le::put16(r + 12, static_cast<std::uint16_t>(name.size()));
      out.append(r, sizeof r);
      out.append(name);
      seal(start);
    }
    std::vector<std::uint64_t> wanted;
    for (const auto& entry : f->blocks_)
      if (entry.first * kBlock < f->origSize_) wanted.push_back(entry.first);
    if (f->cutFrom_ < f->origSize_)
      for (std::uint64_t b = f->cutFrom_ / kBlock; b * kBlock < f->origSize_; ++b) wanted.push_back(b);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    wanted.erase(std::remove_if(wanted.begin(), wanted.end(), [&](std::uint64_t b) { return f->journaled_.count(b); }),
                 wanted.end());
    // Not yet written in this transaction (else they would be journaled): the file holds
    // them. Runs of neighbouring blocks are read together, up to 1 MB at a time.
    std::string images;
    for (std::size_t first = 0, end = 0; first < wanted.size(); first = end) {
      end = first + 1;
      while (end < wanted.size() && wanted[end] == wanted[end - 1] + 1 && end - first < 1024) ++end;
      const std::uint64_t from = wanted[first] * kBlock;
      const std::uint64_t to = std::min<std::uint64_t>(wanted[end - 1] * kBlock + kBlock, f->origSize_);
      images.assign(static_cast<std::size_t>(to - from), '\0');
      images.resize(f->inner_->readAt(from, images.data(), images.size()));
      for (std::size_t i = first; i < end; ++i) {
        const std::uint64_t at = wanted[i] * kBlock;
        const std::size_t in = std::min(static_cast<std::size_t>(at - from), images.size());
        const std::string_view image(images.data() + in, std::min<std::size_t>(kBlock, images.size() - in));
        std::size_t start = out.size();
        out.push_back(kBlockRecord);
        char r[16];
        le::put32(r, f->id_);
        le::put64(r + 4, at);
        le::put32(r + 12, static_cast<std::uint32_t>(image.size()));
        out.append(r, sizeof r);
        out.append(image);
        seal(start);
        f->journaled_.insert(wanted[i]);
      }
    }
  }
  if (out.empty()) return;
  file_->writeAt(journalEnd_, out.data(), out.size());
  journalEnd_ += out.size();
  beat();
  file_->sync();
  beat();
}

// Steps 1 and 2.
void Journal::journalAndWrite() {
  if (readOnly_ || !file_) throw std::system_error(EROFS, std::generic_category(), "write " + path_.string());
  appendToJournal();
  for (TxFile* f : files_) {
    if (!f->touched_) continue;
    // Pages added at the end first (nothing points to them yet), then the pages rewritten in
    // place, block 0 (the header) last; then a cut.
    std::vector<std::uint64_t> order;
    for (const auto& entry : f->blocks_)
      if (entry.first * kBlock >= f->origSize_) order.push_back(entry.first);
    for (const auto& entry : f->blocks_)
      if (entry.first * kBlock < f->origSize_ && entry.first != 0) order.push_back(entry.first);
    if (f->blocks_.count(0) && f->origSize_ > 0) order.push_back(0);
    std::string run;
    std::uint64_t runAt = 0;
    auto writeRun = [&] {
      if (!run.empty()) f->inner_->writeAt(runAt, run.data(), run.size());
      run.clear();
      beat();
    };
    for (std::uint64_t b : order) {
      std::uint64_t at = b * kBlock;
      if (at >= f->size_) continue;
      std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, f->size_ - at));
      if (run.empty() || at != runAt + run.size() || run.size() >= (1u << 20)) {
        writeRun();
        runAt = at;
      }
      run.append(f->blocks_.at(b).data(), len);
    }
    writeRun();
    if (f->inner_->size() > f->size_) f->inner_->truncate(f->size_);
  }
}

// Every file the save touched, all at the same time.
void Journal::syncTouched() {
  std::vector<std::function<void()>> syncs;
  for (TxFile* f : files_)
    if (f->touched_) syncs.emplace_back([f] { f->inner_->sync(); });
  syncTogether(syncs);
  beat();
}

void Journal::emptyJournal() {
  file_->truncate(0);  // a tenth of a second and more for the journal of a pack
  beat();
  file_->sync();
  beat();
  journalEnd_ = 0;
}

void Journal::commit() {
  if (!active_) return;
  bool anything = false;
  for (TxFile* f : files_) anything = anything || f->touched_;
  if (!anything && !spilled_) {
    active_ = false;
    return;
  }
  try {
    journalAndWrite();
    syncTouched();  // step 3
    emptyJournal();  // step 4: committed
  } catch (...) {
    // Put the files back as they were; the held writes stay for another attempt.
    try {
      if (hot()) rollBackHot();
    } catch (const std::system_error&) {
      // The journal stays hot: the next one to take the table's index lock rolls it back.
    }
    for (TxFile* f : files_) {
      f->journaled_.clear();
      f->recorded_ = false;
    }
    journalEnd_ = 0;
    throw;
  }
  for (TxFile* f : files_) f->endTransaction();
  active_ = false;
  spilled_ = false;
  heldBytes_ = 0;
}

void Journal::discard() {
  if (!active_) return;
  active_ = false;
  for (TxFile* f : files_) f->endTransaction();
  heldBytes_ = 0;
  journalEnd_ = 0;
  if (spilled_ || hot()) {
    spilled_ = false;
    rollBackHot();
  }
}

void Journal::rollBackHot() {
  if (!file_) return;
  if (readOnly_) throw std::system_error(EROFS, std::generic_category(), "roll back " + path_.string());
  std::string bytes(file_->size(), '\0');
  bytes.resize(file_->readAt(0, bytes.data(), bytes.size()));
  struct Target {
    std::string name;
    std::uint64_t size;
    std::vector<std::pair<std::uint64_t, std::string>> images;
  };
  std::map<std::uint32_t, Target> targets;
  const std::uint32_t format = bytes.size() >= kHeaderSize ? le::get32(bytes.data() + 8) : 0;
  if (bytes.size() >= kHeaderSize && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0 &&
      (format == kFormat || format == kByteWiseFormat)) {
    const auto sum = format == kFormat ? checksum : byteWiseChecksum;
    std::uint32_t salt = le::get32(bytes.data() + 12);
    std::size_t at = kHeaderSize;
    // Records up to the first one cut short or not sealed (a crash while the journal itself
    // was being written: nothing of that segment had reached the files yet).
    while (at < bytes.size()) {
      char type = bytes[at];
      std::size_t fixed = type == kFileRecord ? 15 : type == kBlockRecord ? 17 : 0;
      if (fixed == 0 || at + fixed > bytes.size()) break;
      std::size_t var = type == kFileRecord ? le::get16(bytes.data() + at + 13) : le::get32(bytes.data() + at + 13);
      if (at + fixed + var + 4 > bytes.size()) break;
      if (sum(salt, bytes.data() + at, fixed + var) != le::get32(bytes.data() + at + fixed + var)) break;
      std::uint32_t id = le::get32(bytes.data() + at + 1);
      std::string payload = bytes.substr(at + fixed, var);
      if (type == kFileRecord) {
        targets[id].name = payload;
        targets[id].size = le::get64(bytes.data() + at + 5);
      } else if (auto t = targets.find(id); t != targets.end()) {
        t->second.images.emplace_back(le::get64(bytes.data() + at + 5), std::move(payload));
      }
      at += fixed + var + 4;
    }
  }
  for (auto& [id, t] : targets) {
    std::filesystem::path p = t.name;
    if (p.is_relative()) p = path_.parent_path() / p;
    std::unique_ptr<File> f;
    try {
      f = base_.open(p, OpenMode::ReadWrite);
    } catch (const std::system_error& e) {
      if (e.code().value() == ENOENT) continue;  // removed since (an index a pack rebuilds)
      throw;
    }
    for (const auto& [at, image] : t.images) f->writeAt(at, image.data(), image.size());
    if (f->size() > t.size) f->truncate(t.size);
    f->sync();
  }
  emptyJournal();
}

}  // namespace kelvo

namespace kelvo {

void Journal::recover() {
  if (readOnly_) {
    if (!hot()) return;
    ErrorDescription d = storageError(
        gencode::kOpen, storagecode::kReadOnly,
        "Open error: a save was interrupted on this table (its journal " + path_.filename().string() +
            " is not empty); an interrupted save must be recovered by a read-write open first",
        tablePath_.string());
    d.operation = "ROLLBACK";
    throw RuntimeError(std::move(d));
  }
  try {
    rollBackHot();
  } catch (const std::system_error& e) {
    ErrorDescription d = storageError(gencode::kWrite, storagecode::kWrite,
                                      std::string("Write error: cannot undo the save a workstation left unfinished: ") +
                                          std::strerror(e.code().value()),
                                      path_.string());
    d.operation = "ROLLBACK";
    throw RuntimeError(std::move(d));
  }
}

}  // namespace kelvo
