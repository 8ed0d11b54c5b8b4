/*
 * Writes the audit entries within a date range as CSV text, formatting each field by its value
 * type. It walks the date-and-time index from the first entry on or after the start day.
 * writeAuditCsv passes the result to writeFileAtomically and returns the line count.
 */
#include "shell/audit_export.h"

#include "core/text.h"
#include "core/value.h"
#include "storage/work_area.h"

namespace kelvo {

namespace {

void appendField(std::string& out, const DbfField& f, const Value& v) {
  switch (v.type()) {
    case Value::Type::Text: {
      out += '"';
      for (char c : rtrimBlanks(v.asText())) {
        // An inner quote is doubled, so a"b is written as "a""b".
        if (c == '"') out += '"';
        out += c;
      }
      out += '"';
      break;
    }
    case Value::Type::Date:
      if (!v.asDate().empty()) out += v.asDate().dtos();
      break;
    // formatNumber pads to the field's width and decimals, and trimBlanks removes that padding
    // again.
    case Value::Type::Number: out += trimBlanks(formatNumber(v.num(), f.width, f.decimals)); break;
    case Value::Type::Logical: out += v.asLogical() ? 'T' : 'F'; break;
    // Any other value type leaves the field empty between its commas.
    default: break;
  }
}

}  // namespace

std::string auditCsv(WorkArea& audit, Date from, Date to, std::size_t* count) {
  std::string out;
  std::size_t lines = 0;
  const auto& fields = audit.table().fields();
  const int dateField = audit.fieldIndex("DATE");
  Value v;
  // A reversed range writes no lines, only the final 0x1A, and count receives 0.
  if (!(from > to)) {
    // The index is on date and time: start at the first entry of the first day.
    audit.seek(from.dtos(), true);
    for (; !audit.eof(); audit.skip()) {
      audit.readField(dateField, v);
      // The loop stops at the first entry after `to` or without a date. Entries dated before
      // `from` are skipped rather than ending the loop.
      if (!v.isDate() || v.asDate() > to) break;
      if (v.asDate() < from) continue;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ',';
        audit.readField(static_cast<int>(i), v);
        appendField(out, fields[i], v);
      }
      out += "\r\n";
      ++lines;
    }
  }
  out += '\x1a';
  if (count) *count = lines;
  return out;
}

std::size_t writeAuditCsv(WorkArea& audit, Date from, Date to, const std::filesystem::path& path) {
  std::size_t n = 0;
  std::string bytes = auditCsv(audit, from, to, &n);
  writeFileAtomically(path.string(), bytes);
  return n;
}

}  // namespace kelvo
