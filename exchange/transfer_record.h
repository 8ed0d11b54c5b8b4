// The transfer record: one table record as one fixed-width line of code-page-874 text, as
// two installations exchange them over a line. A line is the record type (2 characters, a
// blank and a digit 1-9), the fields of the type's layout without separators, a 6-character
// checksum (the sum of the byte values of type and fields, right-aligned) and CR LF.
//
// Field encodings: text in its full width; numbers right-aligned with their decimals
// (a value too wide for its wire field loses decimals until it fits, and only a value that
// does not fit even without decimals goes out as asterisks); dates "dd/mm/yyyy", the empty
// date "  /  /    ".
//
// Reading is strict: a line counts as a record only when its type is one asked for, its
// length is the type's exactly, the checksum matches and every number and date is valid.
// Anything else is a damaged line (or, beginning with "<<", a control line). A number that
// arrived as asterisks is marked missing, so the receiver keeps what it has.
//
// The user record (type 8) carries PASS_W in the width of the sender's field: 6 in older
// tables (a 222-character line), kPassWidth in ours (344). Both are read; we always send
// the password field blank, since a credential does not travel to another installation.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.h"

namespace kelvo {
class WorkArea;
}

namespace kelvo::exchange {

inline constexpr int kRecordTypes = 9;

struct WireField {
  const char* name;
  char type;  // 'C', 'N', 'D'
  int width;
  int decimals = 0;
};

struct RecordLayout {
  int type;
  const char* table;        // the table's file name, as in table_defs
  const char* dirVariable;  // "CDRV1" or "CDRV2"
  std::vector<WireField> fields;
};

// The layout of type 1-9; type 8's PASS_W is listed 6 wide.
const RecordLayout& recordLayout(int type);
// The line length of a type, CR LF included (type 8 with a PASS_W `passWidth` wide).
int lineLength(int type, int passWidth = 6);

// The sum of the byte values of `text`.
long checksum(std::string_view text);

// The transfer record of the current record of `area`, which holds the type's table.
// Fields the table lacks go out blank (text), 0 or the empty date.
std::string transferRecord(int type, WorkArea& area);

// A received record, checked.
struct TransferRecord {
  int type = 0;
  int passWidth = 6;                   // type 8: the width PASS_W arrived in
  std::vector<std::optional<Value>> values;  // per layout field; nullopt: arrived as asterisks
  // The merge key as the receiving index holds it (type 1: DTOS(DAYIN)+TMIN+TICKET1;
  // type 2: DTOS(DATE)+TIME; 3-9: CODE).
  std::string key;
};

enum class LineKind { Record, Control, Damaged };

struct ReadLine {
  LineKind kind = LineKind::Damaged;
  TransferRecord record;  // when kind is Record
  std::string why;        // when kind is Damaged: what was wrong, for the log
};

// Reads one line as received, its CR LF included. `selection` is the request's nine
// characters: a type is accepted only where its position holds "1".
ReadLine readTransferRecord(std::string_view line, std::string_view selection);

// Whether the checksum of `text` (as received, CR LF included) matches: the receiving
// side's test, which skips control lines. A text shorter than 9 characters fails.
bool checksumMatches(std::string_view text);

}  // namespace kelvo::exchange
