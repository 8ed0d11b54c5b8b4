// Every table of the system in one place: the persistent tables with their directory
// variable, alias, fields and index files with key texts, and the per-user work tables.
// Whoever creates, opens, checks or rebuilds a table takes its shape from here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/runtime.h"
#include "storage/dbf_field.h"

namespace kelvo {

struct IndexDef {
  std::string file;  // index file name without ".NTX", in the table's directory
  std::string key;   // key expression text
};

struct TableDef {
  std::string file;         // table file name without ".DBF"
  std::string dirVariable;  // "CDRV1" table directory, "CDRV2" data directory
  std::string alias;
  FieldList fields;
  std::vector<IndexDef> indexes;  // in order: the first is order 1
};

// PASS_W holds the password hash form of the log-in (libsodium's crypto_pwhash_str form
// fits); tables of earlier installations have it 6 wide, which still opens and reads.
inline constexpr int kPassWidth = 128;
inline constexpr int kLegacyPassWidth = 6;

// WData, Audit, Company, Product, Cartype, TruckDT, Subcon, Userlist, Replist, consec.
const std::vector<TableDef>& persistentTables();
// The definition of a persistent table by file name or alias (any case), nullptr if none.
const TableDef* findTable(std::string_view name);

// The per-user script tables ("P_" ticket scripts, "R_" report and export definitions):
// one field "Code", C 200.
const FieldList& scriptTableFields();
// True when `code` can name a file: none of "/", "\", ":", "." or a control character.
// Weighing type, report and user codes become file names.
bool codeIsFileSafe(std::string_view code);
// True when a file name built from `code` could lead out of its directory: it holds "/",
// "\", ":" or a control character, or is "." or "..". (Codes made before the editors
// refused dots stay usable: a dot inside a name is harmless.)
bool codeLeavesDirectory(std::string_view code);

// A per-user work table name: the prefix and the user code without blanks ("P_" + "ADMIN").
// The user code comes from a table (and so from restores and transfers): one that would
// lead out of the work directory (codeLeavesDirectory) is a create error naming it, handed
// to the error handler; nothing is built from it.
std::string workTableName(Runtime& rt, std::string_view prefix, std::string_view userCode);

// Creates the empty table `def` in the directory prefix `dir` (configuration form, ending
// in a backslash) with each of its indexes built from its key text, and, for consec, its
// two counter records holding `consecStart`. Replaces nothing: an existing table file is
// a RuntimeError naming it.
void createTable(Runtime& rt, const TableDef& def, std::string_view dir, std::string_view consecStart = "1");

}  // namespace kelvo
