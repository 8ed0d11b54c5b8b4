// The copy of the seven code table files to the backup directory (backUpCodeTables) and
// back (restoreCodeTables), one file at a time (copyCodeTable), in the order and with the
// texts the progress window shows.
//
// A copy into the backup directory reads the live table under its file lock, after the
// engine has rolled back any save left half-done, and goes through a temporary file that is
// synced and renamed, readable by its owner only (Userlist holds password hashes). A restore
// first checks that the source is a sound table with the fields of the code table, builds
// its index beside it, and only then, holding the live table exclusively (so no workstation
// has it open), renames both over the live files: a full disk or a damaged backup leaves the
// live table as it was, and the index always describes the table it sits beside.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/runtime.h"

namespace kelvo::maintenance {

struct CodeTableFile {
  std::string file;   // "cartype.dbf"
  std::string table;  // the table's name in the definitions ("CARTYPE")
  std::string text;   // the progress window's text, code page 874
};
// The seven files in their copy order; the fourth's text carries the site's caption.
std::vector<CodeTableFile> codeTableFiles(Runtime& rt);

enum class CopyDirection { ToBackup, FromBackup };

enum class CopyOutcome {
  Copied,
  SourceMissing,   // "ไม่พบแฟ้ม " + source
  Declined,        // the target existed and the operator kept it
  InUse,           // the live table is held by a workstation (restore: open at all; backup:
                   // open exclusively, or locked for longer than 5 seconds)
  BadSource,       // restore: the backup is not a sound table of that kind (reason in detail)
  SameFile,        // source and target are one file (backup directory = table directory)
};

struct CopyResult {
  CopyOutcome outcome = CopyOutcome::Copied;
  std::filesystem::path source, target;
  std::string detail;
};

// Asked before an existing target is replaced; true replaces it.
using ReplaceQuestion = std::function<bool(const std::filesystem::path& target)>;

// One code table file.
CopyResult copyCodeTable(Runtime& rt, const CodeTableFile& f, CopyDirection direction, const ReplaceQuestion& ask);

}  // namespace kelvo::maintenance
