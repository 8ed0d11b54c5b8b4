// Bulk build of an NTX file: sort once, then lay the tree down bottom-up in one sequential
// write. The shape is computed from the number of entries, so every leaf is at the same
// depth and pages are filled close to full, as a freshly built index should be. Costs one
// sort of 24-byte records plus one contiguous copy of the keys (about 42 MB for a million
// 26-byte keys) besides the caller's entries, which are released once copied.
#include <algorithm>
#include <cerrno>
#include <system_error>

#include "storage/ntx/ntx_error.h"
#include "storage/ntx/ntx_file.h"
#include "storage/ntx/ntx_layout.h"

namespace kelvo {

namespace {

using namespace ntx;

// The first 16 key bytes, big-endian in two integers, decide most comparisons without
// reaching into the key buffer: keys that begin with a date (8 bytes) and a time still
// differ there.
struct SortRecord {
  std::uint64_t high, low;
  std::uint32_t recno;
  std::uint32_t index;  // into the packed key buffer
};

// A new file beside the target, removed unless it was put in the target's place.
class TempFile {
 public:
  TempFile(Env& env, std::filesystem::path target) : env_(env), target_(std::move(target)) {
    for (int attempt = 0; attempt < 16 && !file_; ++attempt) {
      path_ = temporaryPathFor(target_);
      try {
        file_ = env_.open(path_, OpenMode::CreateNew);
      } catch (const std::system_error& e) {
        if (e.code().value() != EEXIST) throwIo(gencode::kCreate, target_, "cannot create the new index", e.code().value());
      }
    }
    if (!file_) throwIo(gencode::kCreate, target_, "cannot create the new index", EEXIST);
  }
  ~TempFile() {
    file_.reset();
    if (!done_) {
      try {
        env_.remove(path_);
      } catch (const std::system_error&) {
        // a temporary file nobody points to stays behind
      }
    }
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  void pwriteAll(const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
    try {
      file_->writeAt(offset, data, size);
    } catch (const std::system_error& e) {
      throwIo(gencode::kWrite, target_, "cannot write the new index", e.code().value());
    }
  }

  // Flushes the data and puts the file in place of the target in one rename.
  void install() {
    try {
      file_->sync();
    } catch (const std::system_error& e) {
      throwIo(gencode::kWrite, target_, "cannot flush the new index", e.code().value());
    }
    file_.reset();
    try {
      env_.rename(path_, target_);
    } catch (const std::system_error& e) {
      throwIo(gencode::kWrite, target_, "cannot replace the index", e.code().value());
    }
    done_ = true;
    try {
      env_.syncDir(target_.parent_path());  // makes the rename durable
    } catch (const std::system_error& e) {
      throwIo(gencode::kWrite, target_, "cannot flush the directory of the index", e.code().value());
    }
  }

 private:
  Env& env_;
  std::filesystem::path target_;
  std::filesystem::path path_;
  std::unique_ptr<File> file_;
  bool done_ = false;
};

class TreeWriter {
 public:
  TreeWriter(TempFile& file, const NtxHeader& h, const std::vector<char>& keys, const std::vector<SortRecord>& order,
             const std::function<void()>& beat)
      : file_(file), h_(h), keys_(keys), order_(order), beat_(beat) {
    buffer_.reserve(kBufferPages * kPageSize);
  }

  // Writes a subtree of `height` levels holding the next `n` entries; returns its page.
  // Children share the entries evenly, as few children as can hold them.
  std::uint32_t subtree(int height, std::uint64_t n) {
    NtxNode node;
    if (height == 1) {
      for (std::uint64_t i = 0; i < n; ++i) node.items.push_back(nextItem(0));
      return emit(node);
    }
    std::uint64_t childCap = capacity(height - 1);
    std::uint64_t children = std::max<std::uint64_t>(2, (n + 1 + childCap) / (childCap + 1));
    std::uint64_t inChildren = n - (children - 1);
    std::uint64_t each = inChildren / children, extra = inChildren % children;
    for (std::uint64_t c = 0; c < children; ++c) {
      std::uint32_t child = subtree(height - 1, each + (c < extra ? 1 : 0));
      if (c + 1 < children)
        node.items.push_back(nextItem(child));
      else
        node.right = child;
    }
    return emit(node);
  }

  // Entries a subtree of `height` levels can hold.
  std::uint64_t capacity(int height) const {
    std::uint64_t cap = 1;
    for (int i = 0; i < height; ++i) {
      cap *= std::uint64_t{h_.maxItems} + 1;
      if (cap > (std::uint64_t{1} << 40)) break;
    }
    return cap - 1;
  }

  void finish() { flush(); }
  std::uint64_t fileEnd() const { return nextOffset_; }

 private:
  static constexpr std::size_t kBufferPages = 1024;

  NtxItem nextItem(std::uint32_t child) {
    const SortRecord& r = order_[cursor_++];
    return {child, r.recno, std::string(&keys_[std::size_t{r.index} * h_.keySize], h_.keySize)};
  }

  std::uint32_t emit(const NtxNode& node) {
    std::uint32_t off = static_cast<std::uint32_t>(nextOffset_);
    nextOffset_ += kPageSize;
    std::size_t at = buffer_.size();
    buffer_.resize(at + kPageSize);
    encodeNode(node, h_, buffer_.data() + at);
    if (buffer_.size() >= kBufferPages * kPageSize) flush();
    return off;
  }

  void flush() {
    if (buffer_.empty()) return;
    file_.pwriteAll(buffer_.data(), buffer_.size(), flushedTo_);
    flushedTo_ += buffer_.size();
    buffer_.clear();
    if (beat_) beat_();
  }

  TempFile& file_;
  const NtxHeader& h_;
  const std::vector<char>& keys_;
  const std::vector<SortRecord>& order_;
  const std::function<void()>& beat_;
  std::size_t cursor_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t nextOffset_ = kPageSize;
  std::uint64_t flushedTo_ = kPageSize;
};

}  // namespace

void NtxFile::build(const std::filesystem::path& path, std::string_view keyExpression, int keySize, int decimals,
                    bool unique, std::vector<NtxEntry> entries, Env& env, const std::function<void()>& beat) {
  auto tell = [&] {
    if (beat) beat();
  };
  if (keySize < 1 || keySize > kMaxKeySize) throwArgument(path, "key size " + std::to_string(keySize) + " out of range");
  if (keyExpression.size() > kExpressionSize)
    throwArgument(path, "key expression longer than " + std::to_string(kExpressionSize) + " bytes");
  if (entries.size() >= 0xFFFFFFFFu) throwArgument(path, "too many keys for one index");
  NtxHeader h = makeHeader(keyExpression, keySize, decimals, unique);

  // Keys packed side by side: one allocation instead of one per key, and cache-friendly.
  const std::size_t ks = static_cast<std::size_t>(keySize);
  std::vector<char> keys(entries.size() * ks);
  std::vector<SortRecord> order(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const NtxEntry& e = entries[i];
    if (e.key.size() != ks)
      throwArgument(path, "key of " + std::to_string(e.key.size()) + " bytes for key size " + std::to_string(keySize));
    std::memcpy(&keys[i * ks], e.key.data(), ks);
    std::uint64_t high = 0, low = 0;
    for (std::size_t b = 0; b < 8; ++b) high = (high << 8) | (b < ks ? static_cast<std::uint8_t>(e.key[b]) : 0);
    for (std::size_t b = 8; b < 16; ++b) low = (low << 8) | (b < ks ? static_cast<std::uint8_t>(e.key[b]) : 0);
    order[i] = {high, low, e.recno, static_cast<std::uint32_t>(i)};
  }
  entries = {};
  tell();

  auto keyAt = [&](const SortRecord& r) { return &keys[std::size_t{r.index} * ks]; };
  std::sort(order.begin(), order.end(), [&](const SortRecord& a, const SortRecord& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    if (ks > 16) {
      int c = std::memcmp(keyAt(a) + 16, keyAt(b) + 16, ks - 16);
      if (c != 0) return c < 0;
    }
    return a.recno < b.recno;
  });
  if (unique) {
    // A unique index holds the first record of every key.
    auto same = [&](const SortRecord& a, const SortRecord& b) {
      return a.high == b.high && a.low == b.low && std::memcmp(keyAt(a), keyAt(b), ks) == 0;
    };
    order.erase(std::unique(order.begin(), order.end(), same), order.end());
  }

  tell();
  TempFile file(env, path);
  TreeWriter writer(file, h, keys, order, beat);
  int height = 1;
  while (writer.capacity(height) < order.size()) ++height;
  h.root = writer.subtree(height, order.size());
  writer.finish();
  if (writer.fileEnd() > 0xFFFFFFFFu) throwArgument(path, "index would exceed 4 GB");
  std::uint8_t header[kPageSize];
  encodeHeader(h, header);
  file.pwriteAll(header, kPageSize, 0);
  file.install();
  tell();
}

}  // namespace kelvo
