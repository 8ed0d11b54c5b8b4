// kelvo-admin repair DIR --yes: mends what check reports and a workstation cut off in the
// middle of its work leaves behind: blank records of an interrupted append and a tail of the
// record area the header does not count are removed, and every index that is missing, damaged
// or out of step with its table (or whose table changed) is built afresh. Every table it
// repairs is held exclusively, all of them before the first change: when another workstation
// has one open, the table is named and nothing changes (exit 1). Without --yes it says what
// it would do and changes nothing (exit 2).
#include <cstdio>
#include <set>

#include "core/cp874.h"
#include "core/error.h"
#include "storage/file_lock.h"
#include "storage/journal.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"
#include "tools/admin/commands.h"
#include "tools/admin/options.h"
#include "tools/admin/site_dirs.h"
#include "tools/admin/table_survey.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

extern const Command kRepair;

namespace {

namespace fs = std::filesystem;

// What one table needs.
struct Needs {
  const TableDef* def = nullptr;
  std::string dir;  // configured directory prefix
  fs::path path;    // the DBF
  std::vector<std::uint32_t> blank;
  std::uint64_t tail = 0;
  std::vector<const IndexDef*> stale;
  bool tableChanges() const { return !blank.empty() || tail > 0; }
  bool any() const { return tableChanges() || !stale.empty(); }
};

// Looks at the table open in `a` (shared or exclusive) as check does.
void survey(Runtime& rt, WorkArea& a, Needs& n) {
  n.blank = blankRecords(a);
  n.tail = uncountedTail(a);
  n.stale.clear();
  std::set<std::uint32_t> blankSet(n.blank.begin(), n.blank.end());
  for (const IndexDef& ix : n.def->indexes)
    if (!indexFaults(a, rt.paths().resolve(n.dir + ix.file + ".NTX"), blankSet, nullptr, 1).empty())
      n.stale.push_back(&ix);
}

void describe(const Needs& n) {
  std::string name = n.def->file + ".DBF";
  if (!n.blank.empty())
    std::printf(trn("%s: %zu blank record (%s) left by an interrupted append\n",
                    "%s: %zu blank records (%s) left by an interrupted append\n", n.blank.size()),
                name.c_str(), n.blank.size(), recordList(n.blank).c_str());
  if (n.tail) std::printf(tr("%s: %llu bytes after the counted records\n"), name.c_str(), static_cast<unsigned long long>(n.tail));
  for (const IndexDef* ix : n.stale) std::printf(tr("%s.NTX: out of step with %s or damaged\n"), ix->file.c_str(), name.c_str());
}

// Removes the blank records and the tail of the table held exclusively in `a`, as one save,
// then builds every index of the table afresh. The index files go first, so that a failure
// part-way leaves them missing (built at the next open), never pointing at old record numbers.
void compact(Runtime& rt, WorkArea& a, const Needs& n) {
  a.clearIndexes();
  for (const IndexDef& ix : n.def->indexes) {
    fs::path ntx = rt.paths().resolve(n.dir + ix.file + ".NTX");
    if (rt.env().exists(ntx)) rt.env().remove(ntx);
  }
  if (!n.def->indexes.empty()) rt.env().syncDir(n.path.parent_path());
  DbfFile& t = a.table();
  std::set<std::uint32_t> blank(n.blank.begin(), n.blank.end());
  std::string buf(static_cast<std::size_t>(t.recordLength()), ' ');
  std::uint32_t count = t.recordCount(), kept = 0;
  for (std::uint32_t r = 1; r <= count; ++r) {
    if (blank.count(r)) continue;
    ++kept;
    if (kept == r) continue;
    t.readRecord(r, buf.data());
    t.writeRecord(kept, buf.data());
  }
  t.truncateTo(kept, rt.clock().today());
  a.commit();
}

int runRepair(const Options& line) {
  const Options* o = &line;
  fs::path site = o->positional()[0];
  if (!siteExists(site)) return noSite("repair", site);
  announceSite("repair", site);
  AdminStation station(site);
  Runtime& rt = station.rt;
  WorkAreas& w = workAreas(rt);
  const bool yes = o->has("--yes");

  // A journal that may not be applied keeps its table closed to everyone: it is set aside
  // first (under the table's exclusive open lock), the table's files left as they are.
  std::vector<fs::path> invalid;
  for (const TableDef& d : persistentTables()) {
    fs::path path = rt.paths().resolve(siteDirectory(site, d) + d.file + ".DBF");
    std::error_code ec;
    if (!fs::exists(path, ec)) continue;
    if (std::optional<std::string> why = Journal::problemOf(rt.env(), path)) {
      std::printf(tr("%s: journal not applied: %s\n"), Journal::journalPathFor(path).filename().c_str(), why->c_str());
      invalid.push_back(path);
    }
  }
  if (!invalid.empty() && !yes) {
    std::fprintf(stderr, tr("kelvo-admin repair: nothing changed; --yes sets these journals aside\n"));
    return 2;
  }
  for (const fs::path& path : invalid) {
    try {
      std::unique_ptr<File> f = rt.env().open(path, OpenMode::ReadWrite);
      if (!f->tryLock(LockKind::Exclusive, lockmap::kOpenByte, 1)) {
        std::fprintf(stderr, tr("kelvo-admin repair: %s: in use by another workstation; nothing changed\n"), path.c_str());
        return 1;
      }
      fs::path aside = Journal::setAside(rt.env(), path);
      std::printf(tr("%s: set aside as %s; the table is as its files hold it\n"),
                  Journal::journalPathFor(path).filename().c_str(), aside.filename().c_str());
    } catch (const std::system_error& e) {
      std::fprintf(stderr, "kelvo-admin repair: %s: %s\n", path.c_str(), e.what());
      return 1;
    }
  }

  // First a look through shared opens: what needs doing, and where.
  std::vector<Needs> todo;
  int failures = 0;
  for (const TableDef& d : persistentTables()) {
    Needs n;
    n.def = &d;
    n.dir = siteDirectory(site, d);
    n.path = rt.paths().resolve(n.dir + d.file + ".DBF");
    std::error_code ec;
    if (!fs::exists(n.path, ec)) continue;  // kelvo-admin check reports it; nothing to mend here
    w.select(0);
    try {
      if (!NET_USE(rt, n.dir + d.file, false, 5, d.alias)) {
        std::string why = whyNotOpened(n.path, Access::ReadWrite);
        if (why == inUseByAnother()) why = tr("held exclusively by another workstation");
        std::fprintf(stderr, tr("kelvo-admin repair: %s: %s; not looked at\n"), n.path.c_str(), why.c_str());
        ++failures;
        continue;
      }
      survey(rt, w.current(), n);
    } catch (const RuntimeError& e) {
      std::fprintf(stderr, tr("kelvo-admin repair: %s: %s; not repaired\n"), n.path.c_str(),
                   toUtf8Lossy(e.description().description).c_str());
      ++failures;
    }
    w.current().close();
    if (n.any()) {
      describe(n);
      todo.push_back(std::move(n));
    }
  }
  if (failures) {
    std::fprintf(stderr, tr("kelvo-admin repair: nothing changed\n"));
    return 1;
  }
  if (todo.empty()) {
    std::printf(tr("nothing to repair\n"));
    return 0;
  }
  if (!yes) {
    std::fprintf(stderr, tr("kelvo-admin repair: nothing changed; --yes repairs these\n"));
    return 2;
  }

  // Every table to repair held exclusively before anything changes.
  for (std::size_t i = 0; i < todo.size(); ++i) {
    Needs& n = todo[i];
    w.select(static_cast<int>(i) + 1);
    std::optional<std::string> problem = accessProblem(n.path, Access::Replace);
    bool held = false;
    try {
      held = !problem && NET_USE(rt, n.dir + n.def->file, true, 5, n.def->alias);
    } catch (const RuntimeError& e) {
      problem = toUtf8Lossy(e.description().description);
    }
    if (!held) {
      std::fprintf(stderr, tr("kelvo-admin repair: %s: %s; nothing changed\n"), n.path.c_str(),
                   problem ? problem->c_str() : whyNotOpened(n.path, Access::Replace).c_str());
      w.closeAll();
      return 1;
    }
  }
  for (std::size_t i = 0; i < todo.size(); ++i) {
    Needs& n = todo[i];
    w.select(static_cast<int>(i) + 1);
    WorkArea& a = w.current();
    try {
      survey(rt, a, n);  // again, now that nobody else can change the table
      if (n.tableChanges()) {
        compact(rt, a, n);
        std::printf(trn("%s: %zu blank record and %llu uncounted bytes removed\n",
                        "%s: %zu blank records and %llu uncounted bytes removed\n", n.blank.size()),
                    (n.def->file + ".DBF").c_str(), n.blank.size(), static_cast<unsigned long long>(n.tail));
      }
      for (const IndexDef& ix : n.def->indexes) {
        bool stale = n.tableChanges();
        for (const IndexDef* s : n.stale) stale = stale || s == &ix;
        if (!stale) continue;
        a.buildIndex(rt.paths().resolve(n.dir + ix.file + ".NTX"), ix.key);
        std::printf(tr("%s.NTX: %u keys (%s)\n"), ix.file.c_str(), a.reccount(), ix.key.c_str());
      }
    } catch (const RuntimeError& e) {
      std::fprintf(stderr, "kelvo-admin repair: %s: %s\n", n.path.c_str(), toUtf8Lossy(e.what()).c_str());
      ++failures;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kelvo-admin repair: %s: %s\n", n.path.c_str(), e.what());
      ++failures;
    }
    a.close();
  }
  w.closeAll();
  return failures ? 1 : 0;
}

}  // namespace

extern const Command kRepair = {.name = "repair",
                                .usage = N_("repair DIR --yes"),
                                .main = runRepair,
                                .options = {{"--yes"}},
                                .positional = {1, 1}};

}  // namespace kelvo::admin
