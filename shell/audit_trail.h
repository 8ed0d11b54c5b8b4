// The audit trail's recording: one entry per changed value of a weighing (who, when, which
// ticket, what, old and new text) in the table Audit of the data directory. The weighing
// entry records edits and deletion marks, the ticket printing its reprints.
//
// The audit table must be open (under the alias AUDIT; the weighing window opens it).
// Each entry is one append under the append lock, written and committed at once, so
// several workstations record into the same table side by side.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "core/date.h"
#include "core/value.h"

namespace kelvo {

class Runtime;

// Records one entry: nothing when `oldText` equals `newText`. Texts longer than the
// table's 20-character fields are stored cut. The current work area is selected again
// afterwards.
void recordAuditEntry(Runtime& rt, std::string_view ticket, std::string_view oldText, std::string_view newText,
              std::string_view description);

// A number as the audit trail writes it: right-aligned in 15 characters with `decimals`.
std::string auditNumber(double value, int decimals);
// A value as the audit trail writes it: text as stored, a date as "dd/mm/yyyy", a number
// with `decimals` in 15 characters (its own decimals when `decimals` is negative).
std::string auditText(const Value& v, int decimals = -1);

// The fields of a weighing whose edits are recorded, in the order they are recorded:
// 1 TRUCK ... 17 W1 are recorded for every edit, 18 TICKET2 ... 24 ADJ_M only for a
// weighing that has been weighed out.
struct AuditField {
  const char* field;
  const char* description;  // UTF-8 text; nullptr when the description is a setting
  const char* variable;     // the setting that names the field (CTABLE...), or nullptr
  int decimals;             // for numbers: the decimals written; -1 as stored
};
const std::array<AuditField, 24>& auditFields();
// The description of field n (1-24) as recorded: its own text or the configured name.
std::string auditDescription(Runtime& rt, int n);

// Records the edited fields first..last (1-24) of the list above whose text changed, when
// "Audit" of "Misc" is "Y". `before` and `after` give a field's value by name. The ticket
// is the weighing's ticket-in number at the moment of recording.
using FieldValues = std::function<Value(std::string_view field)>;
void auditEditedFields(Runtime& rt, std::string_view ticket, const FieldValues& before, const FieldValues& after,
                       int first, int last);

// Records the marking (true) or unmarking of a weighing for deletion, when "Audit" of
// "Misc" is "Y".
void auditDeletionMark(Runtime& rt, std::string_view ticket1, bool marked);

}  // namespace kelvo
