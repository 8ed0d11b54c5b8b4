/*
 * Implements the table access operations on the runtime's work areas. Opening, locking and
 * appending share one pattern: an attempt lambda, which clears the runtime's network-error flag
 * where the operation can set it, is run through retry until it succeeds or the wait runs out.
 * Before a read-write open, tableAccessProblem checks the account's permissions so that a denied
 * file fails at once instead of waiting. The reader forms open read-only in a free area and select
 * an alias that is already open on the same file. OPEN instead closes a same-alias table first and
 * builds its index when needed.
 */
#include "storage/table_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "core/cp874.h"
#include "core/text.h"
#include "storage/journal.h"
#include "storage/work_areas.h"

namespace kelvo {

namespace {

// A few milliseconds: long enough not to hammer the file server, short enough that a
// released lock is taken up at once.
constexpr std::chrono::milliseconds kRetryPause{5};

// The time check comes before each attempt, the first one included, when 0 seconds have passed.
// Elapsed time is the absolute difference on the seconds-since-midnight clock. With wait 10
// started at 3600.0, the check at 3610.0 gives 10 - 10 = 0 and returns false without another try.
// A wait of 0 or less ends only on success.
template <class Attempt>
bool retry(Runtime& rt, int wait, Attempt attempt) {
  double start = rt.clock().secondsSinceMidnight();
  for (;;) {
    if (wait > 0 && wait - std::fabs(rt.clock().secondsSinceMidnight() - start) <= 0) return false;
    if (attempt()) return true;
    rt.clock().pause(kRetryPause);
  }
}

}  // namespace

std::string openMessageTitle() { return tis("ส่วนการเปิดแฟ้ม"); }

// Checks run in order. First the table is checked for read and write. If the journal beside it
// exists, only the journal is checked for read and write. Otherwise the folder is checked for
// write and search, since the journal would be created there. AT_EACCESS makes each check use the
// effective user and group IDs.
std::optional<AccessProblem> tableAccessProblem(const std::filesystem::path& table) {
  auto problem = [](const std::filesystem::path& p, int mode) -> std::optional<AccessProblem> {
    if (::faccessat(AT_FDCWD, p.c_str(), mode, AT_EACCESS) == 0) return std::nullopt;
    if (errno == ENOENT) return std::nullopt;  // a missing file is reported by the open itself
    return AccessProblem{p, errno};
  };
  if (auto p = problem(table, R_OK | W_OK)) return p;
  std::filesystem::path journal = Journal::journalPathFor(table);
  std::error_code ec;
  // An error while looking for the journal counts as no journal, so the folder is checked instead.
  if (std::filesystem::exists(journal, ec)) return problem(journal, R_OK | W_OK);
  // A bare file name has an empty parent, so "." stands for the working directory.
  std::filesystem::path folder = table.parent_path().empty() ? std::filesystem::path(".") : table.parent_path();
  if (auto p = problem(folder, W_OK | X_OK)) return p;
  return std::nullopt;
}

namespace {
// The alias defaults to the last path component after any backslash, slash or colon: DATA\WDATA
// and C:WDATA both give WDATA.
std::string aliasFor(std::string_view file, std::string_view alias) {
  if (!alias.empty()) return std::string(alias);
  std::string f(file);  // the file name without its directory
  std::size_t cut = f.find_last_of("\\/:");
  return cut == std::string::npos ? f : f.substr(cut + 1);
}

// The path is file plus ".DBF", resolved through the runtime's path rules, and the table opens in
// the current area. An attempt fails when open returns false or when it leaves the net-error flag
// set. The flag is cleared before each try so that an earlier failure does not count against this
// one.
bool useTable(Runtime& rt, std::string_view file, TableUse use, int wait, std::string_view alias) {
  WorkAreas& w = workAreas(rt);
  std::filesystem::path path = rt.paths().resolve(std::string(file) + ".DBF");
  std::string name = aliasFor(file, alias);
  auto attempt = [&] {
    rt.setNetError(false);
    bool opened = w.current().open(path, name, use);
    return opened && !rt.netError();
  };
  // No wait changes a permission (a reader needs none to write).
  if (use != TableUse::ReadOnly && tableAccessProblem(path)) return attempt();
  // Read-only opens skip the permission check and always go through the timed retry.
  return retry(rt, wait, attempt);
}
}  // namespace

bool NET_USE(Runtime& rt, std::string_view file, bool exclusive, int wait, std::string_view alias) {
  CallFrame frame(rt, "NET_USE");
  return useTable(rt, file, exclusive ? TableUse::Exclusive : TableUse::Shared, wait, alias);
}

bool openReadOnly(Runtime& rt, std::string_view file, int wait, std::string_view alias) {
  CallFrame frame(rt, "USE");
  return useTable(rt, file, TableUse::ReadOnly, wait, alias);
}

bool useForReading(Runtime& rt, std::string_view file, int wait, std::string_view alias) {
  CallFrame frame(rt, "NET_USE");
  WorkAreas& w = workAreas(rt);
  std::string name = aliasFor(file, alias);
  // The files are compared with filesystem::equivalent, so two spellings of one path match. An
  // error during the comparison leaves it false, and the alias is then treated as another table.
  if (WorkArea* open = w.find(name)) {
    std::error_code ec;
    if (std::filesystem::equivalent(open->table().path(), rt.paths().resolve(std::string(file) + ".DBF"), ec)) {
      w.select(open->number());
      return true;
    }
    // Another table under that alias: the open below says so, and closes nothing.
  }
  // Selecting area 0 moves to a free area, so the open below cannot replace the table in the
  // current one; a free current area is used as it is.
  if (w.current().used()) w.select(0);
  return useTable(rt, file, TableUse::ReadOnly, wait, name);
}

bool openForReading(Runtime& rt, std::string_view dir, std::string_view table, std::string_view displayName,
                    std::string_view indexName, std::string_view alias) {
  CallFrame frame(rt, "OPEN");
  WorkAreas& w = workAreas(rt);
  // The alias defaults to the bare table name, without the directory.
  const std::string name(alias.empty() ? table : alias);
  const std::string tableFile = std::string(dir) + std::string(table);
  std::error_code ec;
  if (WorkArea* earlier = w.find(name);
      earlier && std::filesystem::equivalent(earlier->table().path(), rt.paths().resolve(tableFile + ".DBF"), ec)) {
    // Open already, maybe by the program itself: selected as it stands, its order and
    // position untouched.
    w.select(earlier->number());
    return true;
  }
  // Both missing-file cases answer with a message and false before any area is selected or opened.
  if (!rt.paths().exists(tableFile + ".DBF")) {
    rt.messages().alert(tis("ไม่พบแฟ้ม ") + std::string(displayName), openMessageTitle());
    return false;
  }
  const std::filesystem::path indexPath = rt.paths().resolve(std::string(dir) + std::string(indexName) + ".NTX");
  if (!std::filesystem::exists(indexPath, ec)) {
    rt.messages().alert(tis("ไม่พบแฟ้ม ") + toCp874Lossy(indexPath.filename().string()), openMessageTitle());
    return false;
  }
  // Waits up to 10 seconds for an exclusive holder. The alias is passed explicitly so that
  // useForReading repeats the same-file check under this name.
  if (!useForReading(rt, tableFile, 10, name)) {
    rt.messages().alert(tis("ไม่สามารถเปิดแฟ้ม ") + std::string(displayName), openMessageTitle());
    return false;
  }
  WorkArea& a = w.current();
  // The index is only attached, never built, and the table is then put at its top.
  a.attachIndex(indexPath);
  a.goTop();
  return true;
}

bool lockForReading(Runtime& rt) { return workAreas(rt).current().used(); }

bool FIL_LOCK(Runtime& rt, int wait) {
  CallFrame frame(rt, "FIL_LOCK");
  WorkArea& a = workAreas(rt).current();
  // One try happens before retry, so a free file locks without reading the clock; retry then tries
  // again at once. REC_LOCK below works the same way.
  if (a.tryLockFile()) return true;
  return retry(rt, wait, [&] { return a.tryLockFile(); });
}

bool REC_LOCK(Runtime& rt, int wait) {
  CallFrame frame(rt, "REC_LOCK");
  WorkArea& a = workAreas(rt).current();
  if (a.tryLockRecord()) return true;
  return retry(rt, wait, [&] { return a.tryLockRecord(); });
}

// Like useTable's attempt, the net-error flag is cleared before each append, and a flag set by the
// append counts as failure.
bool ADD_REC(Runtime& rt, int wait) {
  CallFrame frame(rt, "ADD_REC");
  WorkArea& a = workAreas(rt).current();
  auto attempt = [&] {
    rt.setNetError(false);
    bool ok = a.append();
    return ok && !rt.netError();
  };
  if (attempt()) return true;
  return retry(rt, wait, attempt);
}

bool OPEN(Runtime& rt, std::string_view dir, std::string_view table, std::string_view keyText, bool exclusive,
          std::string_view displayName, std::string_view indexName, std::string_view alias) {
  CallFrame frame(rt, "OPEN");
  WorkAreas& w = workAreas(rt);
  std::string name(alias.empty() ? table : alias);
  // Unlike the reader form, any table under this alias is closed first, even another file, so that
  // the name is free for the open below.
  if (WorkArea* earlier = w.find(name)) earlier->close();
  std::string tableFile = std::string(dir) + std::string(table);
  std::string indexFile = std::string(dir) + std::string(indexName);
  if (!rt.paths().exists(tableFile + ".DBF")) {
    rt.messages().alert(tis("ไม่พบแฟ้ม ") + std::string(displayName), openMessageTitle());
    // Every exit, success included, releases the locks of all work areas through unlockAll.
    w.unlockAll();
    return false;
  }
  // Area 0 selects the lowest free area for the new table.
  w.select(0);
  std::filesystem::path tablePath = rt.paths().resolve(tableFile + ".DBF");
  if (std::optional<AccessProblem> p = tableAccessProblem(tablePath)) {
    // Told at once: no other workstation can lift it.
    std::string why = p->error == EROFS ? tis("แฟ้มอยู่บนระบบแฟ้มที่อ่านได้อย่างเดียว")
                                        : tis("ผู้ใช้นี้ไม่มีสิทธิ์อ่านและเขียนแฟ้มนี้");
    rt.messages().alert(tis("ไม่สามารถเปิดแฟ้ม ") + std::string(displayName) + "\n" + toCp874Lossy(p->file.string()) +
                            "\n" + why + " (" + std::strerror(p->error) + ")",
                        openMessageTitle());
    w.unlockAll();
    return false;
  }
  // Waits up to 10 seconds for another workstation to let the table go.
  if (!NET_USE(rt, tableFile, exclusive, 10, name)) {
    rt.messages().alert(tis("ไม่สามารถเปิดแฟ้ม ") + std::string(displayName), openMessageTitle());
    w.unlockAll();
    return false;
  }
  WorkArea& a = w.current();
  std::filesystem::path indexPath = rt.paths().resolve(indexFile + ".NTX");
  std::error_code ec;
  // The index is rebuilt on every exclusive open, and on a shared open only when its file is
  // missing. Clearing the indexes afterwards leaves this one as the only index attached.
  if (exclusive || !std::filesystem::exists(indexPath, ec)) a.buildIndex(indexPath, keyText);
  a.clearIndexes();
  a.attachIndex(indexPath);
  w.unlockAll();
  a.goTop();
  return true;
}

bool E_SEEK(Runtime& rt, std::string_view prefix) {
  CallFrame frame(rt, "E_SEEK");
  WorkAreas& w = workAreas(rt);
  WorkArea& a = w.current();
  if (!prefix.empty()) {
    std::string key(prefix);
    // The next higher code in the last place; a last byte of 0xFF carries into the one before.
    while (!key.empty() && static_cast<unsigned char>(key.back()) == 0xFF) key.pop_back();
    // A prefix of only 0xFF bytes has no higher key, so the table moves past its last record, as
    // for an empty prefix.
    if (key.empty()) {
      a.goBottom();
      a.skip(1);
      return true;
    }
    // "AB" becomes "AC", and "A" followed by 0xFF becomes "B". The soft seek then lands on the
    // first key at or after that, which is the first key past every key that begins with the
    // prefix.
    key.back() = static_cast<char>(static_cast<unsigned char>(key.back()) + 1);
    w.setSoftSeek(true);
    // The guard sets soft seeking off again whether the seek returns or throws, so DBSEEK's
    // default is not left on.
    struct Off {
      WorkAreas& w;
      ~Off() { w.setSoftSeek(false); }
    } off{w};
    a.seek(key, w.softSeek());
  } else {
    a.goBottom();
    a.skip(1);
  }
  return true;
}

// With n 2.345 and 2 decimals, x is about 234.5. Its fraction reaches 0.499999, so the result is
// 235 / 100 = 2.35, passed on to roundHalfAway at 2 places. For -2.345 the fraction x - whole is
// about -0.5, below the threshold, giving -234 / 100 = -2.34.
double XROUND(double n, int decimals) {
  double scale = std::pow(10.0, decimals);
  double x = n * scale;
  double whole = std::trunc(x);
  double r = (x - whole >= 0.499999) ? std::trunc(x + 1) / scale : whole / scale;
  return roundHalfAway(r, decimals);
}

// The number is formatted without decimals and trimmed of blanks. Zeros are then prepended and the
// last `width` characters kept: a formatted "42" with width 5 becomes "0000042", cut to "00042".
std::string ZERO(double n, int width) {
  if (width <= 0) return {};
  std::string s(trimBlanks(formatNumber(n, width, 0)));
  s = std::string(static_cast<std::size_t>(width), '0') + s;
  return s.substr(s.size() - static_cast<std::size_t>(width));
}

}  // namespace kelvo
