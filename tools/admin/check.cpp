// kelvo-admin check DIR: verifies every table and index of the site in DIR: each table's
// header against its file size, each index's structure (page offsets, key order, item
// counts, free list), every record indexed exactly once under the key its expression
// gives, and the index key size against the expression; and lists the users whose
// passwords are of an earlier installation's form (the log-in refuses them until an
// administrator sets them anew; a note, not a fault). Prints one line per file and exits 1
// when anything is wrong. Opens tables shared: it can run while the site works.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "core/cp874.h"
#include "core/error.h"
#include "core/text.h"
#include "shell/passwords.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"
#include "tools/admin/commands.h"
#include "tools/admin/options.h"
#include "tools/admin/site_dirs.h"

namespace kelvo::admin {

extern const Command kCheck;

namespace {

namespace fs = std::filesystem;

struct Report {
  int faults = 0;
  void ok(const std::string& file, const std::string& what) { std::printf("ok     %s: %s\n", file.c_str(), what.c_str()); }
  void fault(const std::string& file, const std::string& what) {
    ++faults;
    std::printf("FAULT  %s: %s\n", file.c_str(), toUtf8Lossy(what).c_str());
  }
  // Something for the administrator to do that is not a fault of the files.
  int notes = 0;
  void note(const std::string& file, const std::string& what) {
    ++notes;
    std::printf("NOTE   %s: %s\n", file.c_str(), toUtf8Lossy(what).c_str());
  }
};

void checkIndex(Runtime& rt, WorkArea& a, const std::string& dir, const IndexDef& def, Report& r) {
  std::string name = def.file + ".NTX";
  fs::path path = rt.paths().resolve(dir + name);
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    r.fault(name, "missing (kelvo-admin reindex builds it)");
    return;
  }
  a.clearIndexes();
  try {
    a.attachIndex(path);
  } catch (const RuntimeError& e) {
    r.fault(name, e.description().description);
    return;
  }
  NtxFile& f = *a.indexes()[0].file;
  std::vector<std::string> faults = f.verify();
  for (const std::string& s : faults) r.fault(name, s);
  if (!faults.empty()) return;
  // Every record exactly once, under the key its expression gives now.
  std::map<std::uint32_t, std::vector<std::string>> byRecord;
  for (NtxEntry& e : f.entries()) byRecord[e.recno].push_back(std::move(e.key));
  std::uint32_t count = a.reccount();
  int bad = 0;
  auto report = [&](const std::string& s) {
    if (++bad <= 10) r.fault(name, s);
  };
  for (std::uint32_t n = 1; n <= count; ++n) {
    a.goTo(n);
    std::string key = a.currentKey(0);
    auto it = byRecord.find(n);
    if (it == byRecord.end()) {
      report("record " + std::to_string(n) + " is not in the index");
      continue;
    }
    if (it->second.size() > 1) report("record " + std::to_string(n) + " is in the index " + std::to_string(it->second.size()) + " times");
    if (it->second.front() != key)
      report("record " + std::to_string(n) + " is indexed under \"" + it->second.front() + "\" but its key is \"" + key + "\"");
    byRecord.erase(it);
  }
  for (const auto& [recno, keys] : byRecord) report("key for record " + std::to_string(recno) + " beyond the table");
  if (bad > 10) r.fault(name, std::to_string(bad - 10) + " more faults of this kind");
  if (bad == 0) r.ok(name, std::to_string(f.count()) + " keys, " + def.key);
}

void checkTable(Runtime& rt, const fs::path& site, const TableDef& def, Report& r) {
  std::string dir = siteDirectory(site, def);
  std::string name = def.file + ".DBF";
  fs::path path = rt.paths().resolve(dir + name);
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    r.fault(name, "missing");
    return;
  }
  std::uint32_t count = 0;
  try {
    auto t = DbfFile::open(path);
    count = t->recordCount();
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) {
      long long end = t->headerLength() + static_cast<long long>(count) * t->recordLength();
      if (st.st_size > end + 1)
        r.fault(name, std::to_string(st.st_size - end) + " bytes after record " + std::to_string(count) +
                          " that the header does not count");
    }
    for (const DbfField& want : def.fields) {
      int i = t->fieldIndex(want.name);
      if (i < 0) r.fault(name, "field " + want.name + " is missing");
    }
  } catch (const RuntimeError& e) {
    r.fault(name, e.description().description);
    return;
  }
  r.ok(name, std::to_string(count) + " records");
  if (def.indexes.empty()) return;
  WorkAreas& w = workAreas(rt);
  w.select(0);
  if (!NET_USE(rt, dir + def.file, false, 5, def.alias)) {
    std::string why = whyNotOpened(path, Access::ReadWrite);
    if (why == "in use by another workstation") why = "held exclusively by another workstation";
    r.fault(name, toCp874Lossy(why) + "; indexes not checked");
    return;
  }
  WorkArea& a = w.current();
  for (const IndexDef& ix : def.indexes) checkIndex(rt, a, dir, ix, r);
  a.close();
}

// Users whose password an earlier installation enciphered in a way we cannot check: the
// log-in refuses them until an administrator sets the password anew.
void checkPasswords(Runtime& rt, const fs::path& site, Report& r) {
  const TableDef* def = findTable("Userlist");
  std::string dir = siteDirectory(site, *def);
  fs::path path = rt.paths().resolve(dir + def->file + ".DBF");
  std::error_code ec;
  if (!fs::exists(path, ec)) return;  // reported with the tables
  std::unique_ptr<DbfFile> t;
  try {
    t = DbfFile::open(path);
  } catch (const RuntimeError&) {
    return;  // reported with the tables
  }
  int code = t->fieldIndex("CODE"), pass = t->fieldIndex("PASS_W");
  if (code < 0 || pass < 0) return;
  const DbfField& codeField = t->fields()[static_cast<std::size_t>(code)];
  const DbfField& passField = t->fields()[static_cast<std::size_t>(pass)];
  std::string rec(static_cast<std::size_t>(t->recordLength()), ' ');
  for (std::uint32_t n = 1; n <= t->recordCount(); ++n) {
    t->readRecord(n, rec.data());
    if (rec[0] == '*') continue;  // a withdrawn account
    std::string passW = rec.substr(static_cast<std::size_t>(passField.offset), static_cast<std::size_t>(passField.width));
    if (storedPasswordForm(passW) != StoredPassword::Legacy) continue;
    std::string user(trimBlanks(rec.substr(static_cast<std::size_t>(codeField.offset),
                                           static_cast<std::size_t>(codeField.width))));
    r.note(def->file + ".DBF", "user " + user + ": the password is of the old form; set it anew with kelvo-admin passwd " +
                                    toCp874Lossy(site.string()) + " " + user);
  }
}

int runCheck(const Args& args) {
  int rc = 0;
  auto o = commandLine(kCheck, args, 1, {}, {}, &rc);
  if (!o) return rc;
  fs::path site = o->positional()[0];
  if (!siteExists(site)) return noSite("check", site);
  announceSite("check", site);
  AdminStation station(site);
  Report r;
  for (const TableDef& d : persistentTables()) checkTable(station.rt, site, d, r);
  checkPasswords(station.rt, site, r);
  if (r.faults) {
    std::printf("%d fault%s found\n", r.faults, r.faults == 1 ? "" : "s");
    return 1;
  }
  if (r.notes) std::printf("%d user%s must be given a password anew (kelvo-admin passwd)\n", r.notes, r.notes == 1 ? "" : "s");
  std::printf("site is sound\n");
  return 0;
}

}  // namespace

extern const Command kCheck = {"check", "check DIR", runCheck};

}  // namespace kelvo::admin
