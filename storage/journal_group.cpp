#include "storage/journal_group.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "core/little_endian.h"
#include "core/text.h"
#include "storage/journal.h"
#include "storage/sync_together.h"

namespace kelvo {

namespace {

constexpr char kSuperMagic[8] = {'K', 'E', 'L', 'V', 'O', 'S', 'J', 'N'};
constexpr std::uint32_t kSuperFormat = 1;

bool endsWithIgnoringCase(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && upperAscii(s.substr(s.size() - tail.size())) == tail;
}

std::string hex16(std::uint64_t v) {
  static const char* digits = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = digits[v & 15];
  return s;
}

std::filesystem::path absoluteNormal(const std::filesystem::path& p) {
  return std::filesystem::absolute(p).lexically_normal();
}

// `to` as a path from the folder `from`, '/' between the parts.
std::string pathFrom(const std::filesystem::path& from, const std::filesystem::path& to) {
  return absoluteNormal(to).lexically_relative(absoluteNormal(from)).generic_string();
}

// A relative path of plain names and "..", nothing that reads differently elsewhere.
bool plainRelative(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find_first_of(std::string("\\:\0", 3)) != std::string::npos)
    return false;
  for (const auto& part : std::filesystem::path(path))
    if (part.empty() || part == ".") return false;
  return true;
}

// The journals a super-journal lists (paths from its folder); nullopt when it is not one.
std::optional<std::vector<std::string>> superChildren(const std::string& bytes, std::uint64_t id) {
  if (bytes.size() < 24 || std::memcmp(bytes.data(), kSuperMagic, sizeof kSuperMagic) != 0) return std::nullopt;
  if (le::get32(bytes.data() + 8) != kSuperFormat || le::get64(bytes.data() + 12) != id) return std::nullopt;
  std::uint32_t n = le::get32(bytes.data() + 20);
  std::vector<std::string> out;
  std::size_t at = 24;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (at + 2 > bytes.size()) return std::nullopt;
    std::size_t len = le::get16(bytes.data() + at);
    if (at + 2 + len > bytes.size()) return std::nullopt;
    out.push_back(bytes.substr(at + 2, len));
    at += 2 + len;
  }
  return out;
}

// True when the journal bytes name the super-journal save `id` (its S record).
bool namesSave(const std::string& bytes, std::uint64_t id) {
  // Header (16), then the S record first unless a spill wrote records before it: look for
  // the record's type and number anywhere; a false match only keeps a super-journal longer.
  if (bytes.size() < 16 || le::get32(bytes.data() + 8) != 3) return false;
  char pattern[9];
  pattern[0] = 'S';
  le::put64(pattern + 1, id);
  return bytes.find(std::string_view(pattern, sizeof pattern), 16) != std::string::npos;
}

std::string readAll(File& f) {
  std::string bytes(f.size(), '\0');
  bytes.resize(f.readAt(0, bytes.data(), bytes.size()));
  return bytes;
}

}  // namespace

std::optional<std::string> superPathProblem(const std::string& path) {
  if (!plainRelative(path) || !endsWithIgnoringCase(path, ".SJN"))
    return "it names " + path + " as the super-journal of its save, which cannot be one";
  return std::nullopt;
}

SuperState superState(Env& env, const std::filesystem::path& superPath, std::uint64_t) {
  // Its existence alone decides: it is removed at the moment the save commits, and never
  // before. Its content only matters to whoever removes it.
  if (env.exists(superPath)) return SuperState::Present;
  std::error_code ec;
  if (!std::filesystem::is_directory(superPath.parent_path(), ec)) return SuperState::Unreachable;
  return SuperState::Gone;
}

void removeSuperIfUnneeded(Env& env, const std::filesystem::path& superPath, std::uint64_t id) {
  try {
    std::unique_ptr<File> f = env.open(superPath, OpenMode::ReadOnly);
    if (!f->tryLock(LockKind::Shared, 0, 1)) return;  // its writer is still at work
    const std::string bytes = readAll(*f);
    if (bytes.empty()) {
      // Its writer died between making it and writing it: the journals are written after
      // it, so none can name it, and no table of the save was touched.
      f.reset();
      env.remove(superPath);
      env.syncDir(superPath.parent_path());
      return;
    }
    std::optional<std::vector<std::string>> children = superChildren(bytes, id);
    if (!children) return;  // not one of ours: left alone
    for (const std::string& child : *children) {
      if (!plainRelative(child) || !endsWithIgnoringCase(child, ".JNL")) return;
      std::filesystem::path p = (superPath.parent_path() / child).lexically_normal();
      if (!env.exists(p)) continue;
      std::unique_ptr<File> j = env.open(p, OpenMode::ReadOnly);
      if (namesSave(readAll(*j), id)) return;  // a table of the save still to undo
    }
    f.reset();
    env.remove(superPath);
    env.syncDir(superPath.parent_path());
  } catch (const std::system_error&) {
    // left for the next one who rolls back a journal of the save
  }
}

void JournalGroup::commit() {
  std::vector<Journal*> holding;
  for (Journal* j : journals_)
    if (j->holdsWrites()) holding.push_back(j);
  if (holding.empty()) return;
  if (holding.size() == 1) {
    holding.front()->commit();
    return;
  }
  std::uint64_t id = 0;
  while (id == 0) id = (std::uint64_t{std::random_device{}()} << 32) | std::random_device{}();
  const std::filesystem::path first = holding.front()->tablePath();
  const std::filesystem::path folder = first.parent_path();
  std::filesystem::path superPath = folder / (first.stem().string() + "-" + hex16(id) + ".SJN");
  std::unique_ptr<File> super;
  bool created = false;
  try {
    // 1. The super-journal, listing the journals; held locked while the save runs.
    super = env_.open(superPath, OpenMode::CreateNew);
    created = true;
    super->tryLock(LockKind::Exclusive, 0, 1);
    std::string out(kSuperMagic, sizeof kSuperMagic);
    char h[16];
    le::put32(h, kSuperFormat);
    le::put64(h + 4, id);
    le::put32(h + 12, static_cast<std::uint32_t>(holding.size()));
    out.append(h, sizeof h);
    for (Journal* j : holding) {
      std::string name = pathFrom(folder, j->path());
      char len[2];
      le::put16(len, static_cast<std::uint16_t>(name.size()));
      out.append(len, 2);
      out.append(name);
    }
    super->writeAt(0, out.data(), out.size());
    // 2. Each journal, naming it. The super-journal, its folder and every journal reach the
    // disk together, in one wait instead of one after another: nothing is written to a
    // table's files before all of them are there, and until then a journal that names a
    // super-journal which never reached the disk has nothing to undo.
    std::vector<std::function<void()>> journals{[&] { super->sync(); }, [&] { env_.syncDir(folder); }};
    for (Journal* j : holding) j->writeBeforeImages(pathFrom(j->path().parent_path(), superPath), id, journals);
    syncTogether(journals);
    // 3. The files.
    std::vector<std::function<void()>> syncs;
    for (Journal* j : holding) {
      j->writeHeldBlocks();
      j->addSyncs(syncs);
    }
    syncTogether(syncs);
    // 4. Committed.
    env_.remove(superPath);
  } catch (...) {
    bool allBack = true;
    for (Journal* j : holding) allBack = j->undoWritten() && allBack;
    if (created) {
      super.reset();
      // A journal that could not put its files back (a full disk refuses even that) stays
      // hot, and only the super-journal's presence tells whoever takes that table's lock
      // next to undo it: removed now, the half-written save would count as committed.
      // The last journal rolled back removes it then (removeSuperIfUnneeded).
      if (allBack) {
        try {
          env_.remove(superPath);
        } catch (const std::system_error&) {
          // every journal is back: a super-journal left here names nothing hot
        }
      }
    }
    throw;
  }
  super.reset();
  try {
    env_.syncDir(folder);
  } catch (const std::system_error&) {
    // The save is made in every file; only a power loss before the folder reaches the disk
    // could bring the super-journal back, and then the next open undoes the whole save.
  }
  // 5.
  for (Journal* j : holding) j->endCommitted();
}

}  // namespace kelvo
