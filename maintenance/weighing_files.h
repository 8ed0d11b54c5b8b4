// The weighing table's period work: copy the completed weighings of a period into a backup
// table, purge them from WData, and merge a backup table back. The dialogs (backUpWeighings,
// purgeWeighings, restoreWeighings) and kelvo-admin run these same functions.
//
// A weighing belongs to a period when its weigh-out date DAYOUT lies between the two dates,
// both included. Costs: one pass over WData in its first order (backup, purge), one seek
// per source record (restore); purge packs WData and rebuilds both indexes in the same
// exclusive use.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "camera/photo_files.h"
#include "core/date.h"
#include "core/runtime.h"

namespace kelvo {
class WorkArea;
}

namespace kelvo::maintenance {

struct Period {
  Date from;
  Date to;
  bool contains(Date d) const { return !d.empty() && from <= d && d <= to; }
};

// Called now and then with the records done and the records in all; false asks to stop.
using Progress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

enum class Outcome {
  Done,
  WeighingsInUse,   // WData could not be opened (exclusively) within its wait
  SourceInUse,      // the backup file is held by another workstation
  SourceMissing,    // the backup file does not exist
  SourceNotWeighings,  // the backup file lacks a field of WData (named in `detail`)
  TargetIsSiteFile,    // the chosen file is a live table, index or the configuration file
};

struct BackupResult {
  Outcome outcome = Outcome::Done;
  std::uint32_t copied = 0;
  std::uint32_t photos = 0;  // pictures copied beside the file
};
// Creates `target` afresh (readable by its owner only) holding every completed, unmarked
// weighing of the period in WData's first order. The file appears only when complete. The
// pictures of those weighings go into the folder beside it (camera/photo_copies.h); a
// picture that cannot be copied is a run-time error.
BackupResult backupWeighings(Runtime& rt, const Period& period, const std::filesystem::path& target,
                            const Progress& progress = {});

// The completed weighings of the period (those a purge marks) and the ones marked deleted
// already (a purge removes them too), counted from a shared open of WData.
struct PurgeCount {
  Outcome outcome = Outcome::Done;
  std::uint32_t inPeriod = 0;
  std::uint32_t markedBefore = 0;
};
PurgeCount countPurge(Runtime& rt, const Period& period);

struct PurgeResult {
  Outcome outcome = Outcome::Done;
  std::uint32_t removed = 0;  // records that left the table, including those marked before
  std::uint32_t photosRemoved = 0;
  std::uint32_t photosKept = 0;  // pictures of removed weighings that no backup holds
};
// Marks the period's completed weighings and removes every marked record, holding WData
// exclusively (5 seconds to get it). Then the pictures of the removed weighings that a
// backup in the backup directory holds are removed; the others are kept.
PurgeResult purgeWeighings(Runtime& rt, const Period& period, const Progress& progress = {});

struct RestoreResult {
  Outcome outcome = Outcome::Done;
  std::string detail;  // the missing field for SourceNotWeighings
  std::uint32_t added = 0;
  std::uint32_t undeleted = 0;
  std::uint32_t unchanged = 0;
  std::uint32_t photos = 0;  // pictures put back from the folder beside the source
};
// Merges the unmarked records of the backup table `source` into WData by weigh-in date,
// time and ticket: a new one is appended, a marked one is undeleted, others stay as they are.
// All or nothing: the whole restore is one save of WData and its indexes, so an error or a
// crash at any point leaves WData as it was (memory stays bounded: the save's journal spills
// what it holds to the files as it grows). Then the pictures in the folder beside the source
// that the site lacks are put back.
RestoreResult restoreWeighings(Runtime& rt, const std::filesystem::path& source, const Progress& progress = {});

// The ticket numbers and dates of the weighing `a` stands on: what its pictures are named by.
camera::WeighingKey photoKeyOf(WorkArea& a);

}  // namespace kelvo::maintenance
