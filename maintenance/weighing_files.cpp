#include "maintenance/weighing_files.h"

#include <array>

#include "core/cp874.h"
#include "core/error.h"
#include "maintenance/site_files.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"

namespace kelvo::maintenance {

namespace fs = std::filesystem;

namespace {

// The fields a restore copies into a new record; PRINT1, PRINT2, SCALEIN, SCALEOUT and LINK
// stay empty.
constexpr std::array<const char*, 27> kRestoredFields = {
    "STAT",   "TRUCK",   "CARTYPE", "FACTOR", "COMPANY", "VATCASE", "PRODUCT", "SUBCON", "REMARK1",
    "REMARK2", "REMARK3", "PRICE",  "RATE",   "VAT_R",   "TICKET1", "DAYIN",   "TMIN",   "W1",
    "TICKET2", "DAYOUT",  "TMOUT",  "W2",     "ADJ_W1",  "ADJ_W2",  "ADJ_M",   "STAFF",  "PROCESS"};

const TableDef& weighings() { return *findTable("WDATA"); }

std::string weighingsFile(Runtime& rt) { return tableDirectory(rt, weighings()) + weighings().file; }

// Closes every work area however the operation ends.
struct ClosedAfter {
  Runtime& rt;
  explicit ClosedAfter(Runtime& r) : rt(r) { workAreas(rt).closeAll(); }
  ~ClosedAfter() { workAreas(rt).closeAll(); }
};

bool completedInPeriod(WorkArea& a, const Period& p) {
  return a.field("STAT").asText() == "2" && p.contains(a.field("DAYOUT").asDate());
}

// Opens WData shared through OPEN (first order STAT+TRUCK), as the backup does.
bool openShared(Runtime& rt) {
  const TableDef& d = weighings();
  return OPEN(rt, tableDirectory(rt, d), d.file, d.indexes[0].key, false, tis("ข้อมูลการชั่งรถ"), d.indexes[0].file,
              d.alias);
}

}  // namespace

BackupResult backupWeighings(Runtime& rt, const Period& period, const fs::path& target, const Progress& progress) {
  BackupResult r;
  if (isSiteFile(rt, target)) {
    r.outcome = Outcome::TargetIsSiteFile;
    return r;
  }
  ClosedAfter closed(rt);
  if (!openShared(rt)) {
    r.outcome = Outcome::WeighingsInUse;
    return r;
  }
  WorkArea& a = workAreas(rt).current();
  PrivateFileMask privateFile;
  std::uint32_t total = a.reccount(), seen = 0;
  r.copied = a.copyTo(target, [&] {
    if (progress && ++seen % 1024 == 0 && seen < total) progress(seen, total);
    return !a.deleted() && completedInPeriod(a, period);
  });
  if (progress) progress(total, total);
  return r;
}

PurgeCount countPurge(Runtime& rt, const Period& period) {
  PurgeCount c;
  ClosedAfter closed(rt);
  if (!openShared(rt)) {
    c.outcome = Outcome::WeighingsInUse;
    return c;
  }
  WorkArea& a = workAreas(rt).current();
  a.setOrder(0);
  for (a.goTop(); !a.eof(); a.skip(1)) {
    if (a.deleted())
      ++c.markedBefore;
    else if (completedInPeriod(a, period))
      ++c.inPeriod;
  }
  return c;
}

PurgeResult purgeWeighings(Runtime& rt, const Period& period, const Progress& progress) {
  PurgeResult r;
  ClosedAfter closed(rt);
  if (!NET_USE(rt, weighingsFile(rt), true, 5, weighings().alias)) {
    r.outcome = Outcome::WeighingsInUse;
    return r;
  }
  WorkArea& a = workAreas(rt).current();
  attachWeighingIndexes(rt);
  a.setOrder(0);  // record order: marking does not move a record within it
  std::uint32_t total = a.reccount(), done = 0;
  for (a.goTop(); !a.eof(); a.skip(1)) {
    if (!a.deleted() && completedInPeriod(a, period)) a.setDeleted(true);
    if (progress && ++done % 1024 == 0) progress(done, total);
  }
  a.commit();
  std::uint32_t before = a.reccount();
  // Both indexes are attached, so the pack rebuilds them in this same exclusive use: no
  // index can be left pointing at the record numbers of before.
  a.pack();
  r.removed = before - a.reccount();
  if (progress) progress(total, total);
  return r;
}

RestoreResult restoreWeighings(Runtime& rt, const fs::path& source, const Progress& progress) {
  RestoreResult r;
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) {
    r.outcome = Outcome::SourceMissing;
    return r;
  }
  if (isSiteFile(rt, source)) {
    r.outcome = Outcome::TargetIsSiteFile;
    return r;
  }
  ClosedAfter closed(rt);
  WorkAreas& w = workAreas(rt);
  if (!NET_USE(rt, weighingsFile(rt), true, 5, weighings().alias)) {
    r.outcome = Outcome::WeighingsInUse;
    return r;
  }
  WorkArea& target = w.current();
  attachWeighingIndexes(rt);
  target.setOrder(2);  // weigh-in date, time and ticket

  w.select(w.lowestFree());
  WorkArea& src = w.current();
  bool opened = false;
  for (int attempt = 0; attempt < 100 && !opened; ++attempt) {
    rt.setNetError(false);
    opened = src.open(source, "source", true) && !rt.netError();
    if (!opened) rt.clock().pause(std::chrono::milliseconds(50));
  }
  if (!opened) {
    r.outcome = Outcome::SourceInUse;
    return r;
  }
  // Every field a new record takes must be in the source with the same kind, before any
  // record of WData changes.
  for (const char* name : kRestoredFields) {
    int si = src.fieldIndex(name), ti = target.fieldIndex(name);
    if (si < 0 || src.table().fields()[si].type != target.table().fields()[ti].type) {
      r.outcome = Outcome::SourceNotWeighings;
      r.detail = name;
      return r;
    }
  }
  const std::size_t keyIndex = 1;
  std::uint32_t total = src.reccount(), done = 0;
  Value v;
  for (std::uint32_t n = 1; n <= total; ++n) {
    src.goTo(n);
    if (progress && ++done % 1024 == 0) progress(done, total);
    if (src.deleted()) continue;
    std::string key = target.keyBytes(keyIndex, Value::text(src.field("DAYIN").asDate().dtos() +
                                                            src.field("TMIN").asText() +
                                                            src.field("TICKET1").asText()));
    if (target.seek(key, false)) {
      if (target.deleted()) {
        target.setDeleted(false);
        ++r.undeleted;
      } else {
        ++r.unchanged;
      }
      continue;
    }
    w.select(target.number());
    ADD_REC(rt, 0);
    for (const char* name : kRestoredFields) {
      src.readField(src.fieldIndex(name), v);
      target.setField(name, v);
    }
    ++r.added;
    if (r.added % 4096 == 0) target.commit();
  }
  target.commit();
  if (progress) progress(total, total);
  return r;
}

}  // namespace kelvo::maintenance
