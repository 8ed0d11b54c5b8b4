#include "maintenance/weighing_files.h"

#include <array>
#include <utility>
#include <vector>

#include "camera/photo_copies.h"
#include "camera/site_photos.h"
#include "core/cp874.h"
#include "core/error.h"
#include "core/text.h"
#include "maintenance/site_files.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"

namespace kelvo::maintenance {

namespace fs = std::filesystem;

namespace {

// The engine's progress callback telling `progress` (whose answer it does not need).
kelvo::Progress engineProgress(const Progress& progress) {
  if (!progress) return {};
  return [&progress](std::uint64_t done, std::uint64_t total) { progress(done, total); };
}

// The fields a restore copies into a new record; PRINT1, PRINT2, SCALEIN, SCALEOUT and LINK
// stay empty.
constexpr std::array<const char*, 27> kRestoredFields = {
    "STAT",   "TRUCK",   "CARTYPE", "FACTOR", "COMPANY", "VATCASE", "PRODUCT", "SUBCON", "REMARK1",
    "REMARK2", "REMARK3", "PRICE",  "RATE",   "VAT_R",   "TICKET1", "DAYIN",   "TMIN",   "W1",
    "TICKET2", "DAYOUT",  "TMOUT",  "W2",     "ADJ_W1",  "ADJ_W2",  "ADJ_M",   "STAFF",  "PROCESS"};

const TableDef& weighings() { return *findTable("WDATA"); }

std::string weighingsFile(Runtime& rt) { return tableDirectory(rt, weighings()) + weighings().file; }

// Starts from closed work areas and closes every one however the operation ends: on the
// way out of an error giving up what was not saved (storage/work_areas.h).
struct ClosedAfter : ClosingAreas {
  explicit ClosedAfter(Runtime& r) : ClosingAreas((workAreas(r).closeAll(), r), Scope::All) {}
};

// Whether the record `a` stands on is a completed weighing of the period; the two fields are
// looked up once per table.
class CompletedInPeriod {
 public:
  CompletedInPeriod(WorkArea& a, const Period& p)
      : a_(a), period_(p), stat_(a.fieldIndex("STAT")), dayout_(a.fieldIndex("DAYOUT")) {}
  bool operator()() {
    a_.readField(stat_, v_);
    if (v_.asText() != "2") return false;
    a_.readField(dayout_, v_);
    return period_.contains(v_.asDate());
  }

 private:
  WorkArea& a_;
  Period period_;
  int stat_, dayout_;
  Value v_;
};

// A picture copy that failed: the backup or restore is not complete, and says so.
[[noreturn]] void photoCopyFailed(Runtime& rt, const std::string& failure, const char* operation) {
  ErrorDescription d;
  d.subsystem = "PHOTO";
  d.description = "Picture copy failed: " + failure;
  d.operation = operation;
  rt.fail(d);
}

// Opens WData shared through OPEN (first order STAT+TRUCK), as the backup does.
bool openShared(Runtime& rt) {
  const TableDef& d = weighings();
  return OPEN(rt, tableDirectory(rt, d), d.file, d.indexes[0].key, false, tis("ข้อมูลการชั่งรถ"), d.indexes[0].file,
              d.alias);
}

}  // namespace

// The names of the record `a` stands on, for its pictures.
camera::WeighingKey photoKeyOf(WorkArea& a) {
  auto text = [&](const char* f) {
    Value v = a.field(f);
    return v.isText() ? std::string(trimBlanks(v.asText())) : std::string();
  };
  auto date = [&](const char* f) {
    Value v = a.field(f);
    return v.isDate() ? v.asDate() : Date();
  };
  return {text("TICKET1"), date("DAYIN"), text("TICKET2"), date("DAYOUT")};
}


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
  CompletedInPeriod completed(a, period);
  std::vector<camera::WeighingKey> copied;
  r.copied = a.copyTo(
      target,
      [&] {
        if (a.deleted() || !completed()) return false;
        copied.push_back(photoKeyOf(a));
        return true;
      },
      engineProgress(progress));
  // Made private, then given the weighing table's own group and mode: a site shared by a
  // group can restore what any of its operators backed up, and a backup is never readable
  // by more people than the table.
  rt.env().keepAccess(a.table().path(), target);
  closed.close();
  // The pictures of the weighings copied go beside the file, still under the private mask.
  camera::PhotoCopy photos = camera::backUpPhotos(camera::photosRoot(rt), copied, target);
  if (!photos.failure.empty()) photoCopyFailed(rt, photos.failure, "BACKUP");
  r.photos = photos.copied;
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
  CompletedInPeriod completed(a, period);
  WorkArea::ReadAhead batches(a);
  for (a.goTop(); !a.eof(); a.skip(1)) {
    if (a.deleted())
      ++c.markedBefore;
    else if (completed())
      ++c.inPeriod;
  }
  closed.close();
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
  const kelvo::Progress told = engineProgress(progress);
  ProgressTicker ticker(told, total);
  // The marks are one save: its long writes (beyond 32 MB held) keep the window told.
  if (progress) a.setHeartbeat([&ticker] { ticker.alive(); });
  CompletedInPeriod completed(a, period);
  std::vector<camera::WeighingKey> removed;  // whose pictures go once the records have gone
  for (a.goTop(); !a.eof(); a.skip(1)) {
    if (a.deleted()) {
      removed.push_back(photoKeyOf(a));
    } else if (completed()) {
      a.setDeleted(true);
      removed.push_back(photoKeyOf(a));
    }
    ticker.at(++done);
  }
  a.commit();
  a.setHeartbeat(nullptr);
  std::uint32_t before = a.reccount();
  // Both indexes are attached, so the pack rebuilds them in this same exclusive use: no
  // index can be left pointing at the record numbers of before.
  a.pack(told);
  r.removed = before - a.reccount();
  closed.close();
  // Only after the pack: a purge that fails leaves every weighing with its pictures. Only
  // the pictures a backup holds go; the others stay for the administrator to decide.
  camera::PhotoPurge photos = camera::removeBackedUpPhotos(camera::photosRoot(rt), removed,
                                                           rt.paths().resolve(backupDirectory(rt)));
  r.photosRemoved = photos.removed;
  r.photosKept = photos.kept;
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
  std::vector<std::pair<int, int>> copied;  // source field, WData field
  copied.reserve(kRestoredFields.size());
  for (const char* name : kRestoredFields) {
    int si = src.fieldIndex(name), ti = target.fieldIndex(name);
    if (si < 0 || src.table().fields()[si].type != target.table().fields()[ti].type) {
      r.outcome = Outcome::SourceNotWeighings;
      r.detail = name;
      return r;
    }
    copied.emplace_back(si, ti);
  }
  const int dayin = src.fieldIndex("DAYIN"), tmin = src.fieldIndex("TMIN"), ticket1 = src.fieldIndex("TICKET1");
  const std::size_t keyIndex = 1;
  // The whole restore is one save: the changes are held (the journal spills them to the
  // files, keeping their before-images, when they grow large) and the one commit at the end
  // makes all of them durable. Stopped by an error or a crash anywhere, WData is as it was.
  std::uint32_t total = src.reccount(), done = 0;
  const kelvo::Progress told = engineProgress(progress);
  ProgressTicker ticker(told, total);
  // A spill's or the commit's long writes and syncs keep the progress window told.
  if (progress) target.setHeartbeat([&ticker] { ticker.alive(); });
  Value v, d, t, k;
  for (std::uint32_t n = 1; n <= total; ++n) {
    src.goTo(n);
    ticker.at(++done);
    if (src.deleted()) continue;
    src.readField(dayin, d);
    src.readField(tmin, t);
    src.readField(ticket1, k);
    std::string key = target.keyBytes(keyIndex, Value::text(d.asDate().dtos() + t.asText() + k.asText()));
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
    for (const auto& [si, ti] : copied) {
      src.readField(si, v);
      target.setField(ti, v);
    }
    ++r.added;
  }
  target.commit();
  target.setHeartbeat(nullptr);
  closed.close();
  camera::PhotoCopy photos = camera::restorePhotos(camera::photosRoot(rt), source);
  if (!photos.failure.empty()) photoCopyFailed(rt, photos.failure, "RESTORE");
  r.photos = photos.copied;
  ticker.finish();
  return r;
}

}  // namespace kelvo::maintenance
