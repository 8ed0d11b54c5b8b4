// kelvo-admin check DIR: verifies every table and index of the site in DIR: each table's
// header against its file size, every field descriptor (a type the system can read, a width
// that type allows, the type the system keeps there), blank records left by an interrupted
// append, each index's structure (page offsets, key order, item counts, free list), every
// record indexed exactly once under the key its expression gives (read batch by batch under
// the index read lock, so a save in progress is never taken for damage), and the index key
// size against the expression;
// lists the pictures under the data directory's photos folder that belong to no weighing
// (a note each: a purge keeps the pictures no backup holds, for the administrator to decide);
// and lists the users whose passwords are of an earlier installation's form (the log-in
// refuses them until an administrator sets them anew; a note, not a fault). Prints one line
// per file and exits 1 when anything is wrong, after checking every table. Opens tables
// shared through the engine (a save left half-done is rolled back first): it can run while
// the site works. An account that may only read the site gets a read-only look, in which a
// save left half-done is a fault.
#include <algorithm>
#include <cstdio>
#include <set>

#include "camera/photo_copies.h"
#include "core/cp874.h"
#include "core/error.h"
#include "core/text.h"
#include "maintenance/weighing_files.h"
#include "shell/passwords.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"
#include "tools/admin/commands.h"
#include "tools/admin/job_tokens.h"
#include "tools/admin/rights_text.h"
#include "tools/admin/options.h"
#include "tools/admin/site_dirs.h"
#include "tools/admin/table_survey.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

extern const Command kCheck;

namespace {

namespace fs = std::filesystem;

// The lines of the check, in UTF-8.
struct Report {
  int faults = 0;
  void ok(const std::string& file, const std::string& what) { std::printf(tr("ok     %s: %s\n"), file.c_str(), what.c_str()); }
  void fault(const std::string& file, const std::string& what) {
    ++faults;
    std::printf(tr("FAULT  %s: %s\n"), file.c_str(), what.c_str());
  }
  // Something for the administrator to do that is not a fault of the files.
  int notes = 0;
  void note(const std::string& file, const std::string& what) {
    ++notes;
    std::printf(tr("NOTE   %s: %s\n"), file.c_str(), what.c_str());
  }
};

// What a field descriptor says that the system cannot read and write as it must: a type
// other than C, N (or F), D and L, a width that type does not allow, or a type other than
// the one the system's table definition gives the field (`want`, when it names it).
std::string descriptorFault(const DbfField& f, const DbfField* want) {
  const char* field = f.name.c_str();
  const int width = f.width;
  switch (f.type) {
    case 'C':
      if (f.width < 1) return textf(tr("field %s: text of width %d"), field, width);
      break;
    case 'N':
    case 'F':
      if (f.width < 1 || f.width > 20) return textf(tr("field %s: number of width %d"), field, width);
      if (f.decimals >= f.width && f.decimals > 0)
        return textf(tr("field %s: %d decimals in a width of %d"), field, static_cast<int>(f.decimals), width);
      break;
    case 'D':
      if (f.width != 8) return textf(tr("field %s: date of width %d"), field, width);
      break;
    case 'L':
      if (f.width != 1) return textf(tr("field %s: logical of width %d"), field, width);
      break;
    default: {
      unsigned char t = static_cast<unsigned char>(f.type);
      std::string shown = t >= 0x20 && t < 0x7F ? std::string(1, f.type) : textf(tr("byte %d"), t);
      return textf(tr("field %s has type %s, which the system cannot read (C, N, D or L)"), field, shown.c_str());
    }
  }
  auto kind = [](char t) { return t == 'F' ? 'N' : t; };
  if (want && kind(want->type) != kind(f.type))
    return textf(tr("field %s has type %c where the system keeps type %c"), field, f.type, want->type);
  return {};
}

// One table: opened shared through the engine first, so that a save a workstation left
// half-done is rolled back before anything is read; then its header against the file, its
// fields, its blank records and each of its indexes. Whatever goes wrong with one table is
// reported and the next one is checked.
void checkTable(Runtime& rt, const fs::path& site, const TableDef& def, Report& r) {
  std::string dir = siteDirectory(site, def);
  std::string name = def.file + ".DBF";
  fs::path path = rt.paths().resolve(dir + name);
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    r.fault(name, tr("missing"));
    return;
  }
  WorkAreas& w = workAreas(rt);
  w.select(0);
  try {
    // An account that may not write the site only looks: the table is opened for reading,
    // and a save left half-done, which only a writer can roll back, is reported.
    bool readOnly = tableAccessProblem(path).has_value();
    if (!(readOnly ? openReadOnly(rt, dir + def.file, 5, def.alias) : NET_USE(rt, dir + def.file, false, 5, def.alias))) {
      std::string why = whyNotOpened(path, readOnly ? Access::Read : Access::ReadWrite);
      if (why == inUseByAnother()) why = tr("held exclusively by another workstation");
      r.fault(name, textf(tr("%s; not checked"), why.c_str()));
      return;
    }
    WorkArea& a = w.current();
    std::uint32_t count = a.reccount();
    if (std::uint64_t tail = uncountedTail(a))
      r.fault(name, textf(tr("%llu bytes after record %u that the header does not count (kelvo-admin repair removes them)"),
                          static_cast<unsigned long long>(tail), count));
    for (const DbfField& want : def.fields)
      if (a.fieldIndex(want.name) < 0) r.fault(name, textf(tr("field %s is missing"), want.name.c_str()));
    for (const DbfField& f : a.table().fields()) {
      auto want = std::find_if(def.fields.begin(), def.fields.end(),
                               [&](const DbfField& d) { return iequals(d.name, f.name); });
      std::string fault = descriptorFault(f, want == def.fields.end() ? nullptr : &*want);
      if (!fault.empty()) r.fault(name, fault);
    }
    std::vector<std::uint32_t> blank = blankRecords(a);
    if (!blank.empty())
      r.fault(name, textf(trn("%zu blank record (%s) left by an interrupted append (kelvo-admin repair removes them)",
                              "%zu blank records (%s) left by an interrupted append (kelvo-admin repair removes them)",
                              blank.size()),
                          blank.size(), recordList(blank).c_str()));
    r.ok(name, textf(tr("%u records"), count));
    std::set<std::uint32_t> blankSet(blank.begin(), blank.end());
    for (const IndexDef& ix : def.indexes) {
      std::string ntx = ix.file + ".NTX";
      std::uint32_t keys = 0;
      std::vector<std::string> faults = indexFaults(a, rt.paths().resolve(dir + ntx), blankSet, &keys);
      for (const std::string& f : faults) r.fault(ntx, f);
      if (faults.empty()) r.ok(ntx, textf(tr("%u keys, %s"), keys, ix.key.c_str()));
    }
  } catch (const RuntimeError& e) {
    r.fault(name, toUtf8Lossy(e.description().description));
  } catch (const std::exception& e) {
    r.fault(name, e.what());
  }
  w.current().close();
}

// Opens the table for reading into the current work area: shared, or read-only when this
// account may not write it. False when it cannot be opened (reported with the tables).
bool openToLookAt(Runtime& rt, const std::string& dir, const TableDef& def) {
  fs::path path = rt.paths().resolve(dir + def.file + ".DBF");
  bool readOnly = tableAccessProblem(path).has_value();
  return readOnly ? openReadOnly(rt, dir + def.file, 5, def.alias) : NET_USE(rt, dir + def.file, false, 5, def.alias);
}

// Users who cannot log in until an administrator gives them a password: those without one
// (received by a transfer) and those whose password an earlier installation enciphered in
// a way we cannot check.
void checkPasswords(Runtime& rt, const fs::path& site, Report& r) {
  const TableDef* def = findTable("Userlist");
  std::string dir = siteDirectory(site, *def);
  std::error_code ec;
  if (!fs::exists(rt.paths().resolve(dir + def->file + ".DBF"), ec)) return;  // reported with the tables
  WorkAreas& w = workAreas(rt);
  w.select(0);
  try {
    if (!openToLookAt(rt, dir, *def))
      return;  // reported with the tables
    WorkArea& a = w.current();
    if (a.fieldIndex("CODE") < 0 || a.fieldIndex("PASS_W") < 0) return;
    for (a.goTop(); !a.eof(); a.skip()) {
      if (a.deleted()) continue;  // a withdrawn account
      StoredPassword form = storedPasswordForm(a.field("PASS_W").asText());
      if (form == StoredPassword::Hash) continue;
      std::string user(trimBlanks(a.field("CODE").asText()));
      // A user without a password arrived by a transfer (passwords never travel); one of
      // the old form came from an earlier installation. Neither can log in yet.
      std::string command = toCp874Lossy("kelvo-admin passwd " + site.string() + " ") + user + " --user LOGIN";
      const char* why = form == StoredPassword::Blank ? tr("user %s: has no password yet; give one with %s")
                                                      : tr("user %s: the password is of the old form; set it anew with %s");
      r.note(def->file + ".DBF", textf(why, toUtf8Lossy(user).c_str(), toUtf8Lossy(command).c_str()));
    }
  } catch (const std::exception&) {
    // reported with the tables
  }
  w.current().close();
}

// Pictures whose weighing is gone (or that are no picture of ours at all). Weighings marked
// deleted still own theirs until a pack removes them.
int checkPhotos(Runtime& rt, const fs::path& site) {
  const TableDef* def = findTable("WData");
  std::string dir = siteDirectory(site, *def);
  fs::path root = rt.paths().resolve(dir + "photos");
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return 0;
  std::vector<camera::WeighingKey> weighings;
  WorkAreas& w = workAreas(rt);
  w.select(0);
  try {
    if (!openToLookAt(rt, dir, *def))
      return 0;  // reported with the tables
    WorkArea& a = w.current();
    WorkArea::ReadAhead batches(a);
    for (a.goTop(); !a.eof(); a.skip()) weighings.push_back(maintenance::photoKeyOf(a));
  } catch (const std::exception&) {
    w.current().close();
    return 0;  // reported with the tables
  }
  w.current().close();
  std::vector<fs::path> stray = camera::photosWithoutWeighing(root, weighings);
  for (const fs::path& p : stray)
    std::printf(tr("NOTE   %s: a picture of no weighing\n"), (fs::path("photos") / p).c_str());
  return static_cast<int>(stray.size());
}

int runCheck(const Options& line) {
  const Options* o = &line;
  fs::path site = o->positional()[0];
  if (!siteExists(site)) return noSite("check", site);
  announceSite("check", site);
  AdminStation station(site);
  Report r;
  for (const TableDef& d : persistentTables()) checkTable(station.rt, site, d, r);
  checkPasswords(station.rt, site, r);
  int strayPhotos = checkPhotos(station.rt, site);
  // The job tokens scheduled commands log in with, never their secrets.
  try {
    for (const JobToken& t : readTokens(site))
      std::printf(tr("token %s: rights %s; made %s\n"), toUtf8Lossy(t.code).c_str(), rightsByName(t.trustee).c_str(),
                  t.made.c_str());
  } catch (const std::exception& e) {
    std::printf(tr("FAULT  %s\n"), e.what());
    ++r.faults;
  }
  if (strayPhotos)
    std::printf(trn("%d picture belongs to no weighing (kept by a purge without its backup, or left by hand)\n",
                    "%d pictures belong to no weighing (kept by a purge without its backup, or left by hand)\n",
                    strayPhotos),
                strayPhotos);
  if (r.faults) {
    std::printf(trn("%d fault found\n", "%d faults found\n", r.faults), r.faults);
    return 1;
  }
  if (r.notes) std::printf(trn("%d user must be given a password anew (kelvo-admin passwd)\n",
                             "%d users must be given a password anew (kelvo-admin passwd)\n", r.notes),
                r.notes);
  std::printf(tr("site is sound\n"));
  return 0;
}

}  // namespace

extern const Command kCheck = {.name = "check",
                               .usage = N_("check DIR"),
                               .main = runCheck,
                               .positional = {1, 1}};

}  // namespace kelvo::admin
