/*
 * Finds the directories of tables from the runtime's text variables (CDRV3 for backups), tells
 * whether a path is one of the site's own files, reattaches the weighing table's indexes, and
 * narrows the file creation mask for a scope.
 */
#include "maintenance/site_files.h"

#include <sys/stat.h>

#include "core/text.h"
#include "storage/work_areas.h"

namespace kelvo::maintenance {

namespace fs = std::filesystem;

namespace {

std::string variableText(Runtime& rt, std::string_view name) {
  const Value* v = rt.vars().find(name);
  return v && v->isText() ? v->asText() : std::string(".\\");
}

// Two paths name the same file: the same inode when both exist, else the same normal form.
bool sameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
  return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

}  // namespace

std::string tableDirectory(Runtime& rt, const TableDef& def) { return variableText(rt, def.dirVariable); }

std::string backupDirectory(Runtime& rt) { return variableText(rt, "CDRV3"); }

bool isSiteFile(Runtime& rt, const fs::path& p) {
  for (const TableDef& d : persistentTables()) {
    std::string dir = tableDirectory(rt, d);
    if (sameFile(p, rt.paths().resolve(dir + d.file + ".DBF"))) return true;
    for (const IndexDef& ix : d.indexes)
      if (sameFile(p, rt.paths().resolve(dir + ix.file + ".NTX"))) return true;
  }
  // VARFILE counts only when it is text that is not blank after trimming.
  if (const Value* f = rt.vars().find("VARFILE"); f && f->isText() && !trimBlanks(f->asText()).empty())
    if (sameFile(p, rt.paths().resolve(std::string(trimBlanks(f->asText()))))) return true;
  return false;
}

void attachWeighingIndexes(Runtime& rt) {
  const TableDef& wdata = *findTable("WDATA");
  WorkArea& a = workAreas(rt).current();
  std::string dir = tableDirectory(rt, wdata);
  // Missing index files are built before any is attached, then all are attached in definition
  // order and the first made the order.
  a.clearIndexes();
  for (const IndexDef& ix : wdata.indexes) {
    fs::path file = rt.paths().resolve(dir + ix.file + ".NTX");
    std::error_code ec;
    if (!fs::exists(file, ec)) a.buildIndex(file, ix.key);
  }
  for (const IndexDef& ix : wdata.indexes) a.attachIndex(rt.paths().resolve(dir + ix.file + ".NTX"));
  a.setOrder(1);
}

// The umask is process-wide: while the object lives, new files get no group or other permission
// bits, and the destructor restores the previous mask.
PrivateFileMask::PrivateFileMask() : old_(::umask(077)) {}
PrivateFileMask::~PrivateFileMask() { ::umask(static_cast<mode_t>(old_)); }

}  // namespace kelvo::maintenance
