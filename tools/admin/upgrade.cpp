// kelvo-admin upgrade DIR: brings the tables of an earlier installation to this version's
// shapes without losing a record. Today that is the user table, whose password field held
// 6 characters and must hold the hash form: the table is copied record by record into the
// new shape, checked, and put in place; the old file stays beside it as Userlist.OLD.
// Run it while no workstation uses the site.
#include <cstdio>
#include <vector>

#include "storage/dbf_file.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"
#include "tools/admin/commands.h"
#include "tools/admin/options.h"
#include "tools/admin/site_dirs.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

extern const Command kUpgrade;

namespace {

namespace fs = std::filesystem;

int runUpgrade(const Options& line) {
  const Options* o = &line;
  fs::path dir = o->positional()[0];
  if (!siteExists(dir)) return noSite("upgrade", dir);
  announceSite("upgrade", dir);
  AdminStation station(dir);
  Runtime& rt = station.rt;
  const TableDef& def = *findTable("Userlist");
  std::string tableDir = siteDirectory(dir, def);
  fs::path path = rt.paths().resolve(tableDir + def.file + ".DBF");
  if (path.empty() || !fs::exists(path)) {
    std::fprintf(stderr, tr("kelvo-admin upgrade: no user table at %s\n"), path.c_str());
    return 1;
  }

  // Exclusive use for the whole copy: no workstation may write users meanwhile.
  if (auto problem = accessProblem(path, Access::Replace)) {
    std::fprintf(stderr, tr("kelvo-admin upgrade: %s: %s; nothing changed\n"), path.c_str(), problem->c_str());
    return 1;
  }
  if (!NET_USE(rt, tableDir + def.file, true, 5, "USERLIST")) {
    std::fprintf(stderr, tr("kelvo-admin upgrade: %s: %s; nothing changed\n"), path.c_str(), whyNotOpened(path, Access::Replace).c_str());
    return 1;
  }
  DbfFile& old = workAreas(rt).current().table();
  int width = 0;
  for (const DbfField& f : old.fields())
    if (f.name == "PASS_W") width = f.width;
  if (width >= kPassWidth) {
    workAreas(rt).closeAll();
    std::printf(tr("the user table is up to date\n"));
    return 0;
  }

  // The new shape: the old fields as they are, PASS_W as wide as the hash form needs.
  FieldList fields;
  for (DbfField f : old.fields()) {
    if (f.name == "PASS_W") f.width = kPassWidth;
    f.offset = 0;
    fields.push_back(f);
  }
  if (width == 0) fields.push_back({"PASS_W", 'C', kPassWidth});
  fs::path fresh = path.parent_path() / (path.stem().string() + ".NEW");
  DbfFile::create(fresh, fields, rt.clock().today());
  auto out = DbfFile::open(fresh);
  std::uint32_t count = old.refreshCount();
  std::vector<char> in(static_cast<std::size_t>(old.recordLength()));
  std::vector<char> rec(static_cast<std::size_t>(out->recordLength()));
  for (std::uint32_t n = 1; n <= count; ++n) {
    old.readRecord(n, in.data());
    std::fill(rec.begin(), rec.end(), ' ');
    rec[0] = in[0];  // the deletion mark travels with the record
    for (const DbfField& nf : out->fields()) {
      int i = old.fieldIndex(nf.name);
      if (i >= 0) writeField(nf, rec.data(), readField(old.fields()[static_cast<std::size_t>(i)], in.data()));
    }
    out->appendRecord(rec.data(), rt.clock().today(), false);
  }
  out->writeHeader(rt.clock().today());
  out->sync();
  if (out->refreshCount() != count) {
    std::fprintf(stderr, tr("kelvo-admin upgrade: the copy holds %u records instead of %u; nothing was replaced\n"),
                 out->recordCount(), count);
    out.reset();
    fs::remove(fresh);
    workAreas(rt).closeAll();
    return 1;
  }
  out.reset();
  fs::path saved = path.parent_path() / (path.stem().string() + ".OLD");
  fs::rename(path, saved);
  fs::rename(fresh, path);
  workAreas(rt).closeAll();

  // The index follows the new file.
  for (const IndexDef& ix : def.indexes) {
    if (!OPEN(rt, tableDir, def.file, ix.key, true, def.file, ix.file)) return 1;
    workAreas(rt).closeAll();
  }
  std::printf(tr("user table widened: %u users kept; the old file is %s\n"), count, saved.c_str());
  return 0;
}

}  // namespace

extern const Command kUpgrade = {.name = "upgrade",
                                 .usage = N_("upgrade DIR"),
                                 .main = runUpgrade,
                                 .positional = {1, 1}};

}  // namespace kelvo::admin
