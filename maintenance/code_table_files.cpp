#include "maintenance/code_table_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <system_error>

#include "core/cp874.h"
#include "core/error.h"
#include "core/text.h"
#include "maintenance/site_files.h"
#include "storage/dbf_file.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"

namespace kelvo::maintenance {

namespace fs = std::filesystem;

std::vector<CodeTableFile> codeTableFiles(Runtime& rt) {
  std::string caption;
  if (const Value* v = rt.vars().find("CTABLE"); v && v->isText()) caption = std::string(trimBlanks(v->asText()));
  return {
      {"cartype.dbf", "CARTYPE", tis("ตารางรหัสประเภท")},
      {"company.dbf", "COMPANY", tis("ตารางรหัสบริษัท")},
      {"product.dbf", "PRODUCT", tis("ตารางรหัสสินค้า")},
      {"subcon.dbf", "SUBCON", tis("ตารางรหัส") + caption},
      {"truckdt.dbf", "TRUCKDT", tis("ตารางรหัสทะเบียนรถ")},
      {"Userlist.dbf", "USERLIST", tis("ตารางรหัสผู้ใช้โปรแกรม")},
      {"replist.dbf", "REPLIST", tis("ตารางรหัสรายงาน")},
  };
}

namespace {

[[noreturn]] void copyFailed(Runtime& rt, const fs::path& file, int osCode, const char* operation) {
  ErrorDescription d;
  d.genCode = gencode::kWrite;
  d.osCode = osCode;
  d.subsystem = "COPY";
  d.description = "Copy error";
  d.fileName = file.string();
  d.operation = operation;
  rt.fail(d);
}

// Copies `from` byte for byte into the new file `to` and syncs it. `to` is made readable by
// its owner only, then given the group and mode of `from`: never readable by more people
// than the table, and shared with the site's group when the table is.
void copyFileSynced(Runtime& rt, const fs::path& from, const fs::path& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) copyFailed(rt, from, errno, "open");
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) {
    int e = errno;
    ::close(in);
    copyFailed(rt, to, e, "create");
  }
  char buf[1 << 16];
  int err = 0;
  const char* op = nullptr;
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno, op = "read";
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        err = errno, op = "write";
        break;
      }
      done += w;
    }
    if (op) break;
  }
  if (!op && ::fdatasync(out) != 0) err = errno, op = "sync";
  ::close(in);
  if (::close(out) != 0 && !op) err = errno, op = "close";
  if (op) {
    std::error_code ec;
    fs::remove(to, ec);
    copyFailed(rt, op == std::string("read") ? from : to, err, op);
  }
  rt.env().keepAccess(from, to);
}

fs::path temporaryBeside(const fs::path& p) {
  fs::path t = p;
  t += ".tmp" + std::to_string(::getpid());
  return t;
}

// The reason `file` is not a sound table of `def`'s kind, or empty when it is.
std::string unsoundTable(const fs::path& file, const TableDef& def) {
  try {
    auto t = DbfFile::open(file);
    for (const DbfField& want : def.fields) {
      bool found = false;
      for (const DbfField& have : t->fields())
        if (iequals(have.name, want.name) && have.type == want.type) found = true;
      if (!found) return "field " + want.name + " missing";
    }
    return {};
  } catch (const std::exception& e) {
    return e.what();
  }
}

CopyResult toBackup(Runtime& rt, const TableDef& def, CopyResult r, const ReplaceQuestion& ask) {
  std::error_code ec;
  if (fs::exists(r.target, ec) && !ask(r.target)) return r.outcome = CopyOutcome::Declined, r;
  // The live table is opened through the engine first, so that a save a workstation left
  // half-done is rolled back before its bytes are copied, and it is locked whole while they
  // are: no save can be half-way through the copy.
  WorkAreas& w = workAreas(rt);
  w.select(w.lowestFree());
  WorkArea& live = w.current();
  rt.setNetError(false);
  if (!live.open(r.source, def.alias, false) || rt.netError()) {
    live.close();
    return r.outcome = CopyOutcome::InUse, r;
  }
  bool locked = false;
  for (int attempt = 0; attempt < 100 && !(locked = live.tryLockFile()); ++attempt)
    rt.clock().pause(std::chrono::milliseconds(50));
  if (!locked) {
    live.close();
    return r.outcome = CopyOutcome::InUse, r;
  }
  fs::path tmp = temporaryBeside(r.target);
  try {
    copyFileSynced(rt, r.source, tmp);
  } catch (...) {
    live.close();
    throw;
  }
  live.close();
  fs::rename(tmp, r.target, ec);
  if (ec) {
    fs::remove(tmp, ec);
    copyFailed(rt, r.target, ec.value(), "rename");
  }
  return r;
}

CopyResult fromBackup(Runtime& rt, const TableDef& def, CopyResult r, const ReplaceQuestion& ask) {
  if (std::string why = unsoundTable(r.source, def); !why.empty()) {
    r.detail = why;
    return r.outcome = CopyOutcome::BadSource, r;
  }
  std::error_code ec;
  if (fs::exists(r.target, ec) && !ask(r.target)) return r.outcome = CopyOutcome::Declined, r;
  WorkAreas& w = workAreas(rt);
  std::string dir = tableDirectory(rt, def);
  fs::path liveIndex = rt.paths().resolve(dir + def.indexes[0].file + ".NTX");
  fs::path tmp = temporaryBeside(r.target), tmpIndex = temporaryBeside(liveIndex);
  struct Cleanup {
    fs::path a, b;
    ~Cleanup() {
      std::error_code e;
      fs::remove(a, e);
      fs::remove(b, e);
    }
  } cleanup{tmp, tmpIndex};
  copyFileSynced(rt, r.source, tmp);
  // The index of the new table, built beside it before anything live changes.
  w.select(w.lowestFree());
  w.current().open(tmp, "RESTORED", true);
  w.current().buildIndex(tmpIndex, def.indexes[0].key);
  w.current().close();
  // The restored table is the site's again: the group and mode the live files have, not
  // the backup's.
  if (fs::exists(r.target, ec)) rt.env().keepAccess(r.target, tmp);
  if (fs::exists(liveIndex, ec)) rt.env().keepAccess(liveIndex, tmpIndex);
  // Holding the live table exclusively proves that no workstation has it open; the two
  // renames replace table and index while nobody can look.
  bool live = fs::exists(r.target, ec);
  if (live) {
    w.select(w.lowestFree());
    rt.setNetError(false);
    if (!w.current().open(r.target, def.alias, true) || rt.netError()) {
      w.current().close();
      return r.outcome = CopyOutcome::InUse, r;
    }
  }
  fs::rename(tmp, r.target, ec);
  if (!ec) fs::rename(tmpIndex, liveIndex, ec);
  if (live) w.current().close();
  if (ec) copyFailed(rt, r.target, ec.value(), "rename");
  return r;
}

}  // namespace

CopyResult copyCodeTable(Runtime& rt, const CodeTableFile& f, CopyDirection direction, const ReplaceQuestion& ask) {
  workAreas(rt).closeAll();
  const TableDef& def = *findTable(f.table);
  fs::path live = rt.paths().resolve(tableDirectory(rt, def) + f.file);
  fs::path backup = rt.paths().resolve(backupDirectory(rt) + f.file);
  CopyResult r;
  r.source = direction == CopyDirection::ToBackup ? live : backup;
  r.target = direction == CopyDirection::ToBackup ? backup : live;
  std::error_code ec;
  if (!fs::is_regular_file(r.source, ec)) return r.outcome = CopyOutcome::SourceMissing, r;
  if (fs::exists(r.target, ec) && fs::equivalent(r.source, r.target, ec))
    return r.outcome = CopyOutcome::SameFile, r;
  if (direction == CopyDirection::ToBackup && isSiteFile(rt, r.target)) return r.outcome = CopyOutcome::SameFile, r;
  CopyResult out = direction == CopyDirection::ToBackup ? toBackup(rt, def, r, ask) : fromBackup(rt, def, r, ask);
  workAreas(rt).closeAll();
  return out;
}

}  // namespace kelvo::maintenance
