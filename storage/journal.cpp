#include "storage/journal.h"

#include <signal.h>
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
#include "core/text.h"
#include "storage/journal_group.h"
#include "storage/storage_error.h"
#include "storage/sync_together.h"
#include "storage/table_defs.h"

namespace kelvo {

namespace {

constexpr std::uint64_t kBlock = 1024;
constexpr char kMagic[8] = {'K', 'E', 'L', 'V', 'O', 'J', 'N', 'L'};
// Format 2 seals records with a checksum taken eight bytes at a time; format 1, byte by
// byte, is still read, so that a hot journal left by an older program is rolled back.
// Format 3 is a journal tied to a super-journal (it holds an S record); it is written only
// for saves of several tables, so that an older program never mistakes one for its own.
// Format 4 is the journal of an ordinary save of one table: its file records (G) also say
// what the files hold once the save is made, because the commit empties it without a sync
// (a journal that a power loss brings back is then recognised by its files). Format 5 is
// one of format 4 whose save was reported as failed: it is only ever undone.
constexpr std::uint32_t kFormat = 2;
constexpr std::uint32_t kByteWiseFormat = 1;
constexpr std::uint32_t kGroupFormat = 3;
constexpr std::uint32_t kAfterStateFormat = 4;
constexpr std::uint32_t kUndoOnlyFormat = 5;
constexpr std::size_t kHeaderSize = 16;
constexpr char kFileRecord = 'F';
constexpr char kFileAfterRecord = 'G';
constexpr char kBlockRecord = 'B';
constexpr char kSuperRecord = 'S';
constexpr char kRenameRecord = 'R';
constexpr char kCommitRecord = 'C';
constexpr std::uint64_t kNoCut = ~std::uint64_t{0};
// No table file of ours comes near this; a journal that says so is not ours.
constexpr std::uint64_t kMaxFileSize = std::uint64_t{1} << 42;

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
std::uint64_t fnv64(std::uint64_t h, const char* p, std::size_t n) {
  constexpr std::uint64_t kPrime = 1099511628211ull;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    h ^= le::get64(p + i);
    h *= kPrime;
  }
  for (; i < n; ++i) {
    h ^= static_cast<unsigned char>(p[i]);
    h *= kPrime;
  }
  return h;
}

constexpr std::uint64_t kFnvStart = 14695981039346656037ull;

std::uint32_t checksum(std::uint32_t salt, const char* p, std::size_t n) {
  std::uint64_t h = fnv64(kFnvStart ^ salt, p, n);
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// What a file holds once a save is made: its length, and a hash of the blocks the save
// writes (in block order, each cut at the length).
struct AfterState {
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
  std::vector<std::uint64_t> blocks;
};

// The hash of `blocks` as `read` gives them (block number, buffer, length).
std::uint64_t afterHash(std::uint32_t salt, const AfterState& a,
                        const std::function<std::size_t(std::uint64_t, char*, std::size_t)>& read) {
  std::uint64_t h = kFnvStart ^ salt;
  char buf[kBlock];
  for (std::uint64_t b : a.blocks) {
    const std::uint64_t at = b * kBlock;
    if (at >= a.size) continue;
    const std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, a.size - at));
    if (read(b, buf, len) != len) return ~h;
    h = fnv64(h, buf, len);
  }
  return h;
}


struct Target {
  std::string name;
  std::uint64_t size = 0;
  std::vector<std::pair<std::uint64_t, std::string>> images;
  std::optional<AfterState> after;  // format 4: what the file holds once the save is made
};

// A journal as read back: the files it puts back, and the super-journal it is tied to.
struct JournalImage {
  std::map<std::uint32_t, Target> targets;
  std::optional<SuperRef> super;
  // Files to put in place of others once the save is committed, and whether it is.
  std::vector<std::pair<std::string, std::string>> renames;
  bool committed = false;
  // Format 4: the save is made when every file it names holds its after-state.
  bool recognisesItsSave = false;
  std::uint32_t salt = 0;
  bool empty() const { return targets.empty() && !super; }
};

bool allZero(const std::string& b) {
  return std::all_of(b.begin(), b.end(), [](char c) { return c == 0; });
}

// Reads the records of a journal up to the first one cut short or not sealed (a crash while
// the journal itself was being written: nothing of that segment had reached the files yet).
// `check` is asked about every file name; a name it refuses makes the journal invalid.
// A temporary file of `to` (its name + ".tmp" + process number + "_" + serial, maybe twice).
bool temporaryOf(const std::string& from, const std::string& to) {
  if (from.size() <= to.size() + 4 || from.compare(0, to.size() + 4, to + ".tmp") != 0) return false;
  std::string rest = from.substr(to.size() + 4);
  for (std::size_t at; (at = rest.find(".tmp")) != std::string::npos;) rest.erase(at, 4);
  return !rest.empty() && rest.find_first_not_of("0123456789_") == std::string::npos;
}

JournalImage readJournal(const std::string& bytes, const std::string& owner,
                         const std::function<std::optional<std::string>(const std::string&)>& check) {
  JournalImage out;
  // The first write of a journal cut short by a power loss: a start of the header, or zeros
  // where the file system had only extended the length. Nothing of it reached the files.
  if (bytes.size() < kHeaderSize) {
    if (allZero(bytes) || std::memcmp(bytes.data(), kMagic, bytes.size()) == 0) return out;
    throw InvalidJournal("its header is damaged");
  }
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    if (allZero(bytes)) return out;
    throw InvalidJournal("its header is damaged (not a journal of this program)");
  }
  const std::uint32_t format = le::get32(bytes.data() + 8);
  if (format != kFormat && format != kByteWiseFormat && format != kGroupFormat && format != kAfterStateFormat &&
      format != kUndoOnlyFormat)
    throw InvalidJournal("its header names an unknown format " + std::to_string(format));
  const auto sum = format == kByteWiseFormat ? byteWiseChecksum : checksum;
  std::uint32_t salt = le::get32(bytes.data() + 12);
  out.recognisesItsSave = format == kAfterStateFormat;
  out.salt = salt;
  const bool afterRecords = format == kAfterStateFormat || format == kUndoOnlyFormat;
  std::size_t at = kHeaderSize;
  while (at < bytes.size()) {
    char type = bytes[at];
    if (type == kFileAfterRecord && afterRecords) {
      // G: file number, old length, new length, hash, block count, name length; the block
      // numbers, the name.
      constexpr std::size_t kFixed = 35;
      if (at + kFixed > bytes.size()) break;
      const std::uint64_t count = le::get32(bytes.data() + at + 29);
      const std::size_t nameLen = le::get16(bytes.data() + at + 33);
      if (count > bytes.size() / 8) break;
      const std::size_t var = static_cast<std::size_t>(count) * 8 + nameLen;
      if (at + kFixed + var + 4 > bytes.size()) break;
      if (sum(salt, bytes.data() + at, kFixed + var) != le::get32(bytes.data() + at + kFixed + var)) break;
      const std::string name = bytes.substr(at + kFixed + count * 8, nameLen);
      if (std::optional<std::string> why = check(name)) throw InvalidJournal(*why);
      const std::uint64_t oldSize = le::get64(bytes.data() + at + 5);
      AfterState a;
      a.size = le::get64(bytes.data() + at + 13);
      a.hash = le::get64(bytes.data() + at + 21);
      if (oldSize > kMaxFileSize || a.size > kMaxFileSize) throw InvalidJournal("it gives " + name + " an impossible length");
      for (std::uint64_t i = 0; i < count; ++i) a.blocks.push_back(le::get64(bytes.data() + at + kFixed + i * 8));
      Target& t = out.targets[le::get32(bytes.data() + at + 1)];
      t.name = name;
      t.size = oldSize;
      t.after = std::move(a);
      at += kFixed + var + 4;
      continue;
    }
    std::size_t fixed = type == kFileRecord     ? 15
                        : type == kBlockRecord  ? 17
                        : type == kSuperRecord  ? 11
                        : type == kRenameRecord ? 5
                        : type == kCommitRecord ? 1
                                                : 0;
    if (fixed == 0 || at + fixed > bytes.size()) break;
    std::size_t var = type == kBlockRecord    ? le::get32(bytes.data() + at + 13)
                      : type == kRenameRecord ? std::size_t{le::get16(bytes.data() + at + 1)} + le::get16(bytes.data() + at + 3)
                      : type == kCommitRecord ? 0
                                              : le::get16(bytes.data() + at + fixed - 2);
    if (at + fixed + var + 4 > bytes.size()) break;
    if (sum(salt, bytes.data() + at, fixed + var) != le::get32(bytes.data() + at + fixed + var)) break;
    std::string payload = bytes.substr(at + fixed, var);
    if (type == kCommitRecord) {
      out.committed = true;
    } else if (type == kRenameRecord) {
      std::string from = payload.substr(0, le::get16(bytes.data() + at + 1));
      std::string to = payload.substr(from.size());
      if (std::optional<std::string> why = check(to)) throw InvalidJournal(*why);
      if (!temporaryOf(from, to) && !temporaryOf(from, owner + "." + to))
        throw InvalidJournal("it would put " + from + " in place of " + to + ", which is not a new file of it");
      out.renames.emplace_back(std::move(from), std::move(to));
    } else if (type == kSuperRecord) {
      if (format != kGroupFormat) throw InvalidJournal("it names a super-journal in a journal of one table");
      if (std::optional<std::string> why = superPathProblem(payload)) throw InvalidJournal(*why);
      out.super = SuperRef{payload, le::get64(bytes.data() + at + 1)};
    } else {
      std::uint32_t id = le::get32(bytes.data() + at + 1);
      std::uint64_t where = le::get64(bytes.data() + at + 5);
      if (type == kFileRecord) {
        if (std::optional<std::string> why = check(payload)) throw InvalidJournal(*why);
        if (where > kMaxFileSize) throw InvalidJournal("it gives " + payload + " an impossible length");
        out.targets[id].name = payload;
        out.targets[id].size = where;
      } else if (auto t = out.targets.find(id); t != out.targets.end()) {
        if (where > t->second.size || payload.size() > t->second.size - where || payload.size() > kBlock)
          throw InvalidJournal("it writes " + t->second.name + " beyond the length it had");
        t->second.images.emplace_back(where, std::move(payload));
      }
    }
    at += fixed + var + 4;
  }
  return out;
}

// True when every file the journal names (and was read whole) holds what the save writes:
// its length and the hash of its blocks. A journal cut short names fewer files; the save it
// belongs to never reached the files then, and a file it names holds its after-state only
// when the save left it unchanged, so ending the journal undoes nothing either way.
bool holdsItsSave(Env& env, const JournalImage& image, const std::vector<std::pair<Target*, std::filesystem::path>>& files) {
  if (image.targets.empty() || files.size() != image.targets.size()) return false;
  for (const auto& [t, p] : files) {
    if (!t->after) return false;
    std::unique_ptr<File> f;
    try {
      f = env.open(p, OpenMode::ReadOnly);
    } catch (const std::system_error&) {
      return false;
    }
    if (f->size() != t->after->size) return false;
    auto read = [&](std::uint64_t b, char* buf, std::size_t n) { return f->readAt(b * kBlock, buf, n); };
    if (afterHash(image.salt, *t->after, read) != t->after->hash) return false;
  }
  return true;
}

std::string readWhole(File& f) {
  std::string bytes(f.size(), '\0');
  bytes.resize(f.readAt(0, bytes.data(), bytes.size()));
  return bytes;
}

// The files a journal puts back, each a plain file beside it (a missing one is left out:
// an index removed since, as a pack rebuilds it). Throws InvalidJournal for anything else.
std::vector<std::pair<Target*, std::filesystem::path>> plainFiles(const std::filesystem::path& dir, JournalImage& image) {
  std::vector<std::pair<Target*, std::filesystem::path>> files;
  for (auto& [id, t] : image.targets) {
    std::filesystem::path p = dir / t.name;
    std::error_code ec;
    auto st = std::filesystem::symlink_status(p, ec);
    if (ec || st.type() == std::filesystem::file_type::not_found) continue;
    if (st.type() != std::filesystem::file_type::regular)
      throw InvalidJournal("it names " + t.name + ", which is not a plain file");
    files.emplace_back(&t, p);
  }
  return files;
}

// True when the process whose number starts `digits` runs on this machine.
bool runningHere(const std::string& digits) {
  std::size_t end = digits.find_first_not_of("0123456789");
  std::string number = digits.substr(0, end);
  if (number.empty() || number.size() > 9) return false;
  pid_t pid = static_cast<pid_t>(std::stol(number));
  return pid > 0 && (pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) { return upperAscii(std::string(a)) == upperAscii(std::string(b)); }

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
  FileId identity() override { return inner_->identity(); }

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
  if (readOnly_) {
    openForReading();
    return;
  }
  const bool existed = base_.exists(path_);
  file_ = base_.open(path_, OpenMode::ReadWriteCreate);
  // The journal's name must outlive a power loss as surely as what it will hold: a save
  // synced into a journal whose directory entry was lost could not be undone.
  if (!existed) base_.syncDir(path_.parent_path());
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

std::unique_ptr<File> Journal::adopt(std::unique_ptr<File> file, const std::filesystem::path& path) {
  return std::make_unique<TxFile>(*this, std::move(file), path);
}

bool Journal::isTableFile(File& f) {
  std::optional<FileId> now = base_.identityOf(tablePath_);
  return now && *now == f.identity();
}

void Journal::requireTableFile(File& f) {
  bool same = false;
  int err = 0;
  try {
    same = isTableFile(f);
  } catch (const std::system_error& e) {
    err = e.code().value();
  }
  if (same) return;
  ErrorDescription d = storageError(
      gencode::kWrite, storagecode::kWrite,
      err != 0 ? std::string("Write error: cannot make sure the table is still the file this workstation opened: ") +
                     std::strerror(err) + "; nothing was written"
               : "Write error: the table was replaced (packed or restored) since this workstation opened it; "
                 "nothing was written: open the table again",
      tablePath_.string());
  throw RuntimeError(std::move(d));
}

bool Journal::hot() {
  if (!file_ && readOnly_) openForReading();
  return file_ && file_->size() > 0;
}

std::string Journal::nameInJournal(const std::filesystem::path& file) const {
  std::filesystem::path abs = std::filesystem::absolute(file).lexically_normal();
  std::filesystem::path dir = std::filesystem::absolute(path_).lexically_normal().parent_path();
  // Beside the journal: the bare name, so another workstation mounting the share elsewhere
  // finds it too. Nothing else may take part in a save: its journal could not be applied.
  std::string name = abs.filename().string();
  std::optional<std::string> why;
  if (abs.parent_path() != dir)
    why = "it lies outside the folder of its table";
  else
    why = foreignName(name);
  if (why)
    throw std::system_error(EXDEV, std::generic_category(),
                            file.string() + " cannot take part in a save of " + tablePath_.filename().string() + ": " + *why);
  return name;
}

// A journal may only name its table's DBF (its own name exactly) and index files in its
// folder, by bare name; an index of another table of the system is not one of its files.
std::optional<std::string> Journal::foreignName(const std::string& name) const {
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string("/\\:\0", 4)) != std::string::npos)
    return "it names " + name + ", which is not a file of its table (only bare file names beside it are)";
  const std::string own = tablePath_.filename().string();
  if (name == own) return std::nullopt;
  std::filesystem::path p(name);
  if (!equalsIgnoringCase(p.extension().string(), ".NTX"))
    return "it names " + name + ", which is not a file of table " + own;
  const std::string stem = p.stem().string();
  const std::string ownStem = tablePath_.stem().string();
  for (const TableDef& d : persistentTables()) {
    if (equalsIgnoringCase(d.file, ownStem)) continue;
    for (const IndexDef& ix : d.indexes)
      if (equalsIgnoringCase(ix.file, stem)) return "it names " + name + ", an index of table " + d.file;
  }
  return std::nullopt;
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
void Journal::appendToJournal(std::vector<std::function<void()>>* syncs) {
  std::string out;
  if (journalEnd_ == 0) {
    out.append(kMagic, sizeof kMagic);
    char h[8];
    le::put32(h, super_ ? kGroupFormat : recordAfter_ ? kAfterStateFormat : kFormat);
    le::put32(h + 4, salt_);
    out.append(h, sizeof h);
  } else if (super_) {
    // A spill wrote the start of this journal as one of a single table: its format says
    // so. The header is rewritten in place with the rest (one sync): it only changes the
    // format number, which the S record then needs.
    char f[4];
    le::put32(f, kGroupFormat);
    file_->writeAt(8, f, sizeof f);
  }
  std::uint32_t nextId = 0;
  for (TxFile* f : files_)
    if (f->recorded_) nextId = std::max(nextId, f->id_ + 1);
  auto seal = [&](std::size_t start) {
    char c[4];
    le::put32(c, checksum(salt_, out.data() + start, out.size() - start));
    out.append(c, 4);
  };
  if (super_) {
    std::size_t start = out.size();
    out.push_back(kSuperRecord);
    char r[10];
    le::put64(r, super_->second);
    le::put16(r + 8, static_cast<std::uint16_t>(super_->first.size()));
    out.append(r, sizeof r);
    out.append(super_->first);
    seal(start);
    super_.reset();
  }
  for (const auto& [from, to] : renames_) {
    std::size_t start = out.size();
    out.push_back(kRenameRecord);
    char r[4];
    le::put16(r, static_cast<std::uint16_t>(from.size()));
    le::put16(r + 2, static_cast<std::uint16_t>(to.size()));
    out.append(r, sizeof r);
    out.append(from);
    out.append(to);
    seal(start);
  }
  renames_.clear();
  for (TxFile* f : files_) {
    if (!f->touched_) continue;
    if (!f->recorded_ && recordAfter_) {
      f->id_ = nextId++;
      f->recorded_ = true;
      std::string name = nameInJournal(f->path_);
      AfterState a;
      a.size = f->size_;
      for (const auto& entry : f->blocks_)
        if (entry.first * kBlock < f->size_) a.blocks.push_back(entry.first);
      a.hash = afterHash(salt_, a, [&](std::uint64_t b, char* buf, std::size_t n) {
        std::memcpy(buf, f->blocks_.at(b).data(), n);
        return n;
      });
      std::size_t start = out.size();
      out.push_back(kFileAfterRecord);
      char r[34];
      le::put32(r, f->id_);
      le::put64(r + 4, f->origSize_);
      le::put64(r + 12, a.size);
      le::put64(r + 20, a.hash);
      le::put32(r + 28, static_cast<std::uint32_t>(a.blocks.size()));
      le::put16(r + 32, static_cast<std::uint16_t>(name.size()));
      out.append(r, sizeof r);
      for (std::uint64_t b : a.blocks) {
        char n[8];
        le::put64(n, b);
        out.append(n, sizeof n);
      }
      out.append(name);
      seal(start);
    } else if (!f->recorded_) {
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
  if (syncs) {
    syncs->emplace_back([this] { file_->sync(); });
    return;
  }
  file_->sync();
  beat();
}

void Journal::requireWritable() {
  if (readOnly_ || !file_) throw std::system_error(EROFS, std::generic_category(), "write " + path_.string());
}

// Steps 1 and 2.
void Journal::journalAndWrite() {
  requireWritable();
  appendToJournal();
  writeHeldBlocks();
}

// Step 2.
void Journal::writeHeldBlocks() {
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

// Step 4 of an ordinary save: the cut commits it, and needs no sync of its own. Should a
// power loss bring the journal back, its files already hold the save (step 3 synced them)
// and whoever finds it sees that and only empties it. The next save's own journal sync
// makes the cut durable in any case.
void Journal::cutJournal() {
  file_->truncate(0);
  beat();
  journalEnd_ = 0;
}

void Journal::makeEmptyDurable() {
  if (readOnly_ || !file_ || file_->size() != 0) return;
  file_->sync();
}

void Journal::markUndoOnly() {
  // Best effort: when even this cannot be written, the disk refuses everything, and the
  // files are most likely still as they were before the save.
  try {
    char f[4];
    le::put32(f, kUndoOnlyFormat);
    file_->writeAt(8, f, sizeof f);
    file_->sync();
  } catch (const std::system_error&) {
  }
}

void Journal::commit() {
  if (!active_) return;
  bool anything = false;
  for (TxFile* f : files_) anything = anything || f->touched_;
  if (!anything && !spilled_) {
    active_ = false;
    return;
  }
  // A save that has already written part of itself (a spill) cannot say what its files
  // hold at the end in its first records: its journal is emptied with a sync.
  const bool recognisable = !spilled_;
  try {
    recordAfter_ = recognisable;
    journalAndWrite();
    recordAfter_ = false;
    syncTouched();  // step 3
    if (recognisable)
      cutJournal();  // step 4: committed
    else
      emptyJournal();
  } catch (...) {
    recordAfter_ = false;
    // Put the files back as they were; the held writes stay for another attempt. The
    // journal is marked first, so that files the failed sync did write are undone too.
    if (recognisable && hot()) markUndoOnly();
    undoWritten();
    throw;
  }
  endSave();
}

void Journal::resetJournaled() {
  for (TxFile* f : files_) {
    f->journaled_.clear();
    f->recorded_ = false;
  }
  journalEnd_ = 0;
  super_.reset();
}

bool Journal::holdsWrites() const {
  if (!active_) return false;
  if (spilled_) return true;
  for (TxFile* f : files_)
    if (f->touched_) return true;
  return false;
}

void Journal::writeBeforeImages(const std::string& superPath, std::uint64_t id,
                                std::vector<std::function<void()>>& syncs) {
  requireWritable();
  super_.emplace(superPath, id);
  appendToJournal(&syncs);
}

void Journal::addSyncs(std::vector<std::function<void()>>& tasks) {
  for (TxFile* f : files_)
    if (f->touched_) tasks.emplace_back([f] { f->inner_->sync(); });
}

void Journal::endCommitted() {
  // The super-journal is gone: a journal left behind here undoes nothing. Cut without a
  // sync, before the table's lock goes, so nobody ever looks at it.
  try {
    file_->truncate(0);
  } catch (const std::system_error&) {
    // harmless: it names a super-journal that is no more
  }
  journalEnd_ = 0;
  endSave();
  super_.reset();
}

void Journal::endSave() {
  for (TxFile* f : files_) f->endTransaction();
  active_ = false;
  spilled_ = false;
  heldBytes_ = 0;
}

bool Journal::undoWritten() {
  bool back = true;
  try {
    if (hot()) rollBack(true);
  } catch (const std::exception&) {
    // The journal stays hot: the next one to take the table's index lock rolls it back.
    back = false;
  }
  resetJournaled();
  return back;
}

void Journal::discard() {
  if (!active_) return;
  active_ = false;
  for (TxFile* f : files_) f->endTransaction();
  heldBytes_ = 0;
  journalEnd_ = 0;
  if (spilled_ || hot()) {
    spilled_ = false;
    rollBack(true);
  }
}

void Journal::rollBackHot() { rollBack(false); }

void Journal::rollBack(bool evenIfMade) {
  if (!file_) return;
  if (readOnly_) throw std::system_error(EROFS, std::generic_category(), "roll back " + path_.string());
  JournalImage image = readJournal(readWhole(*file_), tablePath_.filename().string(),
                                   [this](const std::string& n) { return foreignName(n); });
  const std::filesystem::path dir = path_.parent_path();
  if (image.committed) {
    // The save was committed (its files written and synced) before the files made for it
    // were all in place: the rest is done, nothing undone.
    finishRenames(image.renames);
    emptyJournal();
    return;
  }
  std::filesystem::path superPath;
  if (image.super) {
    superPath = (dir / image.super->path).lexically_normal();
    switch (superState(base_, superPath, image.super->id)) {
      case SuperState::Present: break;  // the save of several tables never committed: undo
      case SuperState::Gone:
        // It did commit: the super-journal's removal was the moment. Nothing to undo.
        emptyJournal();
        return;
      case SuperState::Unreachable:
        throw InvalidJournal("the save it belongs to is recorded in " + superPath.string() +
                             ", which cannot be reached from here");
    }
  }
  // Every file first, before anything is written: a journal aimed at something that is not
  // a plain file of the table (a link to elsewhere) is applied to nothing.
  std::vector<std::pair<Target*, std::filesystem::path>> files = plainFiles(dir, image);
  if (!evenIfMade && image.recognisesItsSave && holdsItsSave(base_, image, files)) {
    // The save was made (its files written and synced) and only the emptying of its journal
    // was lost: a power loss soon after the commit. Nothing to undo.
    emptyJournal();
    return;
  }
  for (auto& [t, p] : files) {
    std::unique_ptr<File> f;
    try {
      f = base_.open(p, OpenMode::ReadWrite);
    } catch (const std::system_error& e) {
      if (e.code().value() == ENOENT) continue;
      throw;
    }
    for (const auto& [at, bytes] : t->images) f->writeAt(at, bytes.data(), bytes.size());
    if (f->size() > t->size) f->truncate(t->size);
    f->sync();
  }
  emptyJournal();
  if (image.super) removeSuperIfUnneeded(base_, superPath, image.super->id);
}

void Journal::finishRenames(const std::vector<std::pair<std::string, std::string>>& renames) {
  const std::filesystem::path dir = path_.parent_path();
  for (const auto& [from, to] : renames)
    if (base_.exists(dir / from)) base_.rename(dir / from, dir / to);
  if (!renames.empty()) base_.syncDir(dir);
}

bool Journal::commitReplacing(const std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& files) {
  requireWritable();
  std::vector<std::pair<std::string, std::string>> names;
  for (const auto& [from, to] : files) {
    std::string t = nameInJournal(to);
    std::string f = from.filename().string();
    if (from.parent_path() != to.parent_path() ||
        !(temporaryOf(f, t) || temporaryOf(f, tablePath_.filename().string() + "." + t)))
      throw std::system_error(EINVAL, std::generic_category(), from.string() + " is not a new file of " + t);
    names.emplace_back(f, t);
  }
  if (!active_) begin();
  try {
    renames_ = names;
    appendToJournal();  // before-images and the files to put in place
    writeHeldBlocks();
    syncTouched();
    // The new files' names must be on disk before a commit record that relies on them.
    base_.syncDir(path_.parent_path());
    // The commit: from here on the journal completes the save instead of undoing it.
    std::string c(1, kCommitRecord);
    char sum[4];
    le::put32(sum, checksum(salt_, c.data(), c.size()));
    c.append(sum, 4);
    file_->writeAt(journalEnd_, c.data(), c.size());
    journalEnd_ += c.size();
    beat();
    file_->sync();
    beat();
  } catch (...) {
    renames_.clear();
    undoWritten();
    throw;
  }
  endSave();
  try {
    finishRenames(names);
    emptyJournal();
  } catch (const std::system_error&) {
    // Committed: the next one to take the table's lock finishes the renames.
    return false;
  }
  return true;
}

void Journal::removeLeftovers() {
  if (readOnly_) return;
  const std::filesystem::path dir = tablePath_.parent_path();
  const std::string stem = tablePath_.stem().string();
  const std::string own = tablePath_.filename().string();
  // Only names that are this table's beyond doubt: the DBF (and what a pack names after it),
  // an index of the same name or, for a table of the system, one of its indexes.
  const TableDef* def = findTable(stem);
  if (def && !equalsIgnoringCase(def->file, stem)) def = nullptr;
  auto ownFile = [&](const std::string& name) {
    if (name == own || name.compare(0, own.size() + 1, own + ".") == 0) return true;
    std::filesystem::path p(name);
    if (!equalsIgnoringCase(p.extension().string(), ".NTX") || name.find('/') != std::string::npos) return false;
    if (equalsIgnoringCase(p.stem().string(), stem)) return true;
    if (def)
      for (const IndexDef& ix : def->indexes)
        if (equalsIgnoringCase(ix.file, p.stem().string())) return true;
    return false;
  };
  std::error_code ec;
  std::vector<std::filesystem::path> gone;
  for (auto it = std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (std::size_t at = name.find(".tmp"); at != std::string::npos && ownFile(name.substr(0, at))) {
      // temporaryPathFor(): ".tmp" + process number + "_" + serial (twice for an index a
      // pack builds to a temporary name); a copy's ".tmp" + process number. A process of
      // this machine still running may be about to use its file (a restore prepares the
      // files it puts in place before it takes the table): it stays.
      if (temporaryOf(name, name.substr(0, at)) && !runningHere(name.substr(at + 4))) gone.push_back(it->path());
    } else if (name.size() > 12 && name.compare(name.size() - 12, 12, ".import-undo") == 0 &&
               ownFile(name.substr(0, name.size() - 12))) {
      gone.push_back(it->path());
    } else if (name.size() == stem.size() + 21 && name.compare(0, stem.size() + 1, stem + "-") == 0 &&
               equalsIgnoringCase(name.substr(name.size() - 4), ".SJN")) {
      std::string hex = name.substr(stem.size() + 1, 16);
      if (hex.find_first_not_of("0123456789abcdef") == std::string::npos)
        removeSuperIfUnneeded(base_, it->path(), std::stoull(hex, nullptr, 16));
    }
  }
  for (const std::filesystem::path& p : gone) {
    try {
      base_.remove(p);
    } catch (const std::system_error&) {
      // not ours to remove (another account's folder rights): it stays
    }
  }
}

std::optional<std::string> Journal::problemOf(Env& env, const std::filesystem::path& tablePath) {
  Journal probe(env, tablePath, true);
  if (!probe.file_) return std::nullopt;
  try {
    JournalImage image =
        readJournal(readWhole(*probe.file_), probe.tablePath_.filename().string(),
                    [&probe](const std::string& n) { return probe.foreignName(n); });
    plainFiles(probe.path_.parent_path(), image);
    if (image.super &&
        superState(env, (probe.path_.parent_path() / image.super->path).lexically_normal(), image.super->id) ==
            SuperState::Unreachable)
      return "the save it belongs to is recorded in " + image.super->path + ", which cannot be reached from here";
  } catch (const InvalidJournal& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

std::filesystem::path Journal::setAside(Env& env, const std::filesystem::path& tablePath) {
  std::filesystem::path from = journalPathFor(tablePath);
  std::filesystem::path to = from;
  to += ".invalid";
  for (int n = 2; env.exists(to); ++n) {
    to = from;
    to += ".invalid" + std::to_string(n);
  }
  env.rename(from, to);
  env.syncDir(from.parent_path());
  return to;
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
  } catch (const InvalidJournal& e) {
    ErrorDescription d = storageError(gencode::kCorruption, storagecode::kCorrupt,
                                      "Corruption detected: the journal " + path_.filename().string() +
                                          " was not applied: " + e.what() +
                                          "; the table stays closed until kelvo-admin repair sets the journal aside",
                                      path_.string());
    d.operation = "ROLLBACK";
    throw RuntimeError(std::move(d));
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
