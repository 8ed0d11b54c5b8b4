// The export after a weigh-out (exportWeighing): the site's definition "Export.txt" in the export
// directory (CEXPORT) names a file with its first line, FILE=expression, and fills it with
// the texts of its DATA=expression lines, evaluated against the weighing just saved.
//
// Promises:
// - The expressions are evaluated read-only, with the weighing's work area current, and
//   all of them before anything is written: a failing expression raises its run-time error
//   and leaves the previous export file as it was.
// - The file is written to a temporary name beside it and renamed over it, so a reader
//   never picks up half a file.
// - A target that is a directory, a table or index file (.DBF, .NTX), the configuration
//   file or the definition itself is refused with the "cannot create" message.
// - Every outcome is shown to the operator with the export's messages; the weighing
//   record, its work area and the selected area are left as they were.
// Costs: one small work table written per export, one compile per expression text.
#pragma once

#include <string>

#include "core/runtime.h"

namespace kelvo {
class WorkArea;
}

namespace kelvo::exchange {

enum class ExportOutcome {
  Off,                // CEXPORT is empty: the site exports nothing
  NoDefinition,       // "Export.txt" missing
  WorkTableFailed,    // the "R_" work table could not be made or opened
  NoFileLine,         // the first line is not FILE=
  CannotCreate,       // the target was refused or could not be written
  Created,
};

struct ExportResult {
  ExportOutcome outcome = ExportOutcome::Off;
  std::string file;  // the target as the FILE expression named it (code page 874), when known
};

// The message title of the export.
std::string exportTitle();

// Exports the current record of `wdata` (the open WData table, positioned on the
// weighing just saved). The per-user work table is "R_" + CUSER in CDRV4.
ExportResult exportWeighing(Runtime& rt, WorkArea& wdata);

}  // namespace kelvo::exchange
