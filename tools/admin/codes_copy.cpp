// kelvo-admin codes-backup DIR [--force] and codes-restore DIR --yes: the copy of the seven
// code table files to the backup directory and back, as the program's code table copies do.
// A backup replaces existing copies only with --force; a restore needs --yes, refuses to
// start while a workstation has a code table open, and rebuilds each restored table's index.
#include <cstdio>

#include "core/cp874.h"
#include "core/error.h"
#include "maintenance/code_table_files.h"
#include "maintenance/site_files.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"
#include "tools/admin/commands.h"
#include "tools/admin/site_session.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

// Declared extern first so the two const tables defined below get external linkage, which lets
// main.cpp list them.
extern const Command kCodesBackup;
extern const Command kCodesRestore;

namespace {

namespace fs = std::filesystem;
using namespace kelvo::maintenance;

// The code tables a workstation has open: each tried for exclusive use and let go at once.
std::vector<std::string> tablesInUse(Runtime& rt) {
  // Collects the resolved path of each live table that could not be taken for exclusive use.
  std::vector<std::string> busy;
  WorkAreas& w = workAreas(rt);
  for (const CodeTableFile& f : codeTableFiles(rt)) {
    const TableDef& d = *findTable(f.table);
    fs::path live = rt.paths().resolve(tableDirectory(rt, d) + f.file);
    std::error_code ec;
    // A table with no live file is skipped, since nothing can hold a file that is absent.
    if (!fs::exists(live, ec)) continue;
    // All areas are closed and the net error flag is cleared before each try, so an earlier
    // table's open area or flag is not counted against this one.
    w.closeAll();
    rt.setNetError(false);
    // A failed open and a network error raised during the open both count as busy.
    if (!w.current().open(live, d.alias, true) || rt.netError()) busy.push_back(live.string());
    // Closed at once, so the check itself holds no table when the copy starts.
    w.closeAll();
  }
  return busy;
}

// Serves both commands: the direction picks the command name and the consent flag. Exit codes are
// 2 when targets exist without consent, 1 on any failed table or RuntimeError, and 0 otherwise.
int copyAll(const Options& o, CopyDirection direction) {
  const char* name = direction == CopyDirection::ToBackup ? "codes-backup" : "codes-restore";
  const char* consent = direction == CopyDirection::ToBackup ? "--force" : "--yes";
  auto site = SiteSession::open(o.positional()[0], name);
  if (!site) return 1;
  Runtime& rt = site->rt();
  try {
    // Every existing target is gathered before anything is copied, so a refusal leaves every file
    // as it was.
    std::vector<fs::path> existing;
    for (const CodeTableFile& f : codeTableFiles(rt)) {
      fs::path target = direction == CopyDirection::ToBackup
                            ? rt.paths().resolve(backupDirectory(rt) + f.file)
                            : rt.paths().resolve(tableDirectory(rt, *findTable(f.table)) + f.file);
      std::error_code ec;
      if (fs::exists(target, ec)) existing.push_back(target);
    }
    // Without consent, each target that would be overwritten is listed and nothing is copied.
    if (!existing.empty() && !o.has(consent)) {
      for (const fs::path& p : existing)
        std::fprintf(stderr, "%s%s ?\n", toUtf8Lossy(tis("เขียนทับแฟ้ม ")).c_str(), p.c_str());
      std::fprintf(stderr, tr("kelvo-admin %s: nothing copied; %s replaces these files\n"), name, consent);
      return 2;
    }
    // The in-use check runs only for a restore, after consent, because a restore overwrites the
    // live tables.
    if (direction == CopyDirection::FromBackup) {
      std::vector<std::string> busy = tablesInUse(rt);
      for (const std::string& b : busy) std::fprintf(stderr, tr("kelvo-admin %s: %s is open on another workstation\n"), name, b.c_str());
      if (!busy.empty()) return 1;
    }
    int failed = 0;
    for (const CodeTableFile& f : codeTableFiles(rt)) {
      // The callback always answers yes because consent was settled above, so Declined is not
      // expected here and is passed over silently.
      CopyResult r = copyCodeTable(rt, f, direction, [](const fs::path&) { return true; });
      switch (r.outcome) {
        // Copied pairs go to standard output. Each failure goes to standard error, adds to failed,
        // and the loop moves on to the next table.
        case CopyOutcome::Copied: std::printf("%s -> %s\n", r.source.c_str(), r.target.c_str()); break;
        case CopyOutcome::Declined: break;
        case CopyOutcome::SourceMissing:
          std::fprintf(stderr, "%s%s\n", toUtf8Lossy(tis("ไม่พบแฟ้ม ")).c_str(), r.source.c_str());
          ++failed;
          break;
        case CopyOutcome::InUse:
          std::fprintf(stderr, tr("kelvo-admin %s: %s is held by another workstation; %s unchanged\n"), name,
                       (direction == CopyDirection::ToBackup ? r.source : r.target).c_str(), r.target.c_str());
          ++failed;
          break;
        case CopyOutcome::BadSource:
          std::fprintf(stderr, tr("kelvo-admin %s: %s is damaged (%s); %s unchanged\n"), name, r.source.c_str(),
                       r.detail.c_str(), r.target.c_str());
          ++failed;
          break;
        case CopyOutcome::SameFile:
          std::fprintf(stderr, tr("kelvo-admin %s: %s and %s are the same file; the backup directory must differ\n"), name,
                       r.source.c_str(), r.target.c_str());
          ++failed;
          break;
      }
    }
    // One failed table gives exit code 1, even when the others were copied.
    return failed ? 1 : 0;
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "kelvo-admin %s: %s\n", name, toUtf8Lossy(errorMessage(e.description())).c_str());
    return 1;
  }
}

int codesBackup(const Options& o) { return copyAll(o, CopyDirection::ToBackup); }
int codesRestore(const Options& o) { return copyAll(o, CopyDirection::FromBackup); }

}  // namespace

// --force is accepted only by the backup and --yes only by the restore. Each takes exactly one
// positional DIR.
const Command kCodesBackup{.name = "codes-backup",
                           .usage = N_("codes-backup DIR [--force]"),
                           .main = codesBackup,
                           .options = {{"--force"}},
                           .positional = {1, 1}};
const Command kCodesRestore{.name = "codes-restore",
                            .usage = N_("codes-restore DIR --yes"),
                            .main = codesRestore,
                            .options = {{"--yes"}},
                            .positional = {1, 1}};

}  // namespace kelvo::admin
