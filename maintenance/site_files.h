// What every maintenance operation needs to know about the site's own files: where the
// tables live, whether a path names one of them (a backup must never be written over a
// live table, index or the configuration file), and the weighing table's two orders.
#pragma once

#include <filesystem>
#include <string>

#include "core/runtime.h"
#include "storage/table_defs.h"

namespace kelvo::maintenance {

// The configured directory prefix of a table ("CDRV1" or "CDRV2" as the Runtime holds it).
std::string tableDirectory(Runtime& rt, const TableDef& def);
// The backup directory prefix ("CDRV3").
std::string backupDirectory(Runtime& rt);

// True when `p` is (or, not existing yet, would be) one of the site's tables or indexes in
// the table or data directory, or the configuration file the workstation runs on.
bool isSiteFile(Runtime& rt, const std::filesystem::path& p);

// Builds each index of WData that is missing and attaches both, in their order, to the
// current work area, which holds WData.
void attachWeighingIndexes(Runtime& rt);

// Creates files readable by their owner only while it lives (backups hold password hashes
// and every weighing); restores the previous mask when it ends.
class PrivateFileMask {
 public:
  PrivateFileMask();
  ~PrivateFileMask();
  PrivateFileMask(const PrivateFileMask&) = delete;
  PrivateFileMask& operator=(const PrivateFileMask&) = delete;

 private:
  unsigned old_;
};

}  // namespace kelvo::maintenance
