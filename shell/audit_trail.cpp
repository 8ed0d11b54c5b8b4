/*
 * Turns weighing edits into audit rows. auditEditedFields renders each listed field's before and
 * after value through auditText and passes both texts to recordAuditEntry, which drops unchanged
 * pairs and appends one committed row in the AUDIT area. auditDeletionMark goes through the same
 * recorder. The two entry points check CAUDITR first; recordAuditEntry itself does not.
 */
#include "shell/audit_trail.h"

#include "core/cp874.h"
#include "core/runtime.h"
#include "core/text.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"

namespace kelvo {

namespace {
// Width of OLDDATA, NEWDATA and DESCRIP, and of the blank text a deletion mark records.
constexpr std::size_t kTextWidth = 20;

// The setting is trimmed and upper-cased, so " y" also turns recording on; any other text leaves
// it off.
bool auditOn(Runtime& rt) { return upperAscii(trimBlanks(rt.vars().text("CAUDITR"))) == "Y"; }
}  // namespace

void recordAuditEntry(Runtime& rt, std::string_view ticket, std::string_view oldText, std::string_view newText,
              std::string_view description) {
  // Compares the unpadded texts, so "5" against "5   " still counts as a change.
  if (oldText == newText) return;
  CallFrame frame(rt, "AUDITADD");
  WorkAreas& areas = workAreas(rt);
  const int caller = areas.currentArea();
  int area = areas.areaOf("AUDIT");
  if (area == 0)
    rt.fail(ErrorDescription{.genCode = 15, .subsystem = "BASE", .subCode = 1002, .description = "Alias does not exist", .fileName = "AUDIT", .operation = "AUDITADD"});
  // Selects the caller's area again when the function leaves, by return or by exception, because
  // the selection has moved to AUDIT.
  struct Back {
    WorkAreas& a;
    int n;
    ~Back() { a.select(n); }
  } back{areas, caller};
  areas.select(area);
  ADD_REC(rt, 0);  // waits as long as it takes; the new record is locked
  WorkArea& audit = areas.current();
  audit.setField("DATE", Value::date(rt.clock().today()));
  audit.setField("TIME", Value::text(rt.clock().time()));
  audit.setField("TICKET", Value::text(std::string(ticket)));
  audit.setField("STAFF", Value::text(rt.vars().text("CUSER")));
  audit.setField("OLDDATA", Value::text(padRight(oldText, kTextWidth)));
  audit.setField("NEWDATA", Value::text(padRight(newText, kTextWidth)));
  audit.setField("DESCRIP", Value::text(padRight(description, kTextWidth)));
  audit.commit();
  audit.unlockAll();
}

std::string auditNumber(double value, int decimals) { return formatNumber(value, 15, decimals); }

std::string auditText(const Value& v, int decimals) {
  switch (v.type()) {
    case Value::Type::Text: return v.asText();
    case Value::Type::Date: return v.asDate().display();
    // A negative argument means the number's own decimals. PRICE passes 4, so 12.5 is written with
    // four decimals in 15 characters.
    case Value::Type::Number: return auditNumber(v.num(), decimals >= 0 ? decimals : v.asNumber().decimals);
    case Value::Type::Logical: return v.asLogical() ? "T" : "F";
    // Any other type gives an empty text, so two such values compare equal and record nothing.
    default: return {};
  }
}

const std::array<AuditField, 24>& auditFields() {
  static const std::array<AuditField, 24> fields = {{
      {"TRUCK", "เลขทะเบียนรถ", nullptr, -1},
      {"CARTYPE", "ประเภทการชั่ง", nullptr, -1},
      {"FACTOR", "วิธีการคำนวณเงิน", nullptr, -1},
      {"COMPANY", "รหัสบริษัท", nullptr, -1},
      {"VATCASE", "วิธีการคิดภาษี", nullptr, -1},
      {"PRODUCT", "รหัสสินค้า", nullptr, -1},
      {"SUBCON", nullptr, "CTABLE", -1},
      {"REMARK1", nullptr, "CREMARK1", -1},
      {"REMARK2", nullptr, "CREMARK2", -1},
      {"REMARK3", nullptr, "CREMARK3", -1},
      {"PRICE", "ราคาสินค้า", nullptr, 4},
      {"RATE", "อัตราแปลงหน่วย", nullptr, 3},
      {"VAT_R", "อัตราภาษี", nullptr, 2},
      {"TICKET1", "เลขลำดับเข้า", nullptr, -1},
      {"DAYIN", "วันที่ชั่งเข้า", nullptr, -1},
      {"TMIN", "เวลาชั่งเข้า", nullptr, -1},
      {"W1", "น้ำหนักชั่งเข้า", nullptr, 0},
      {"TICKET2", "เลขลำดับออก", nullptr, -1},
      {"DAYOUT", "วันที่ชั่งออก", nullptr, -1},
      {"TMOUT", "เวลาชั่งออก", nullptr, -1},
      {"W2", "น้ำหนักชั่งออก", nullptr, 0},
      {"ADJ_W1", nullptr, "CDISC1", 4},
      {"ADJ_W2", nullptr, "CDISC2", 4},
      {"ADJ_M", nullptr, "CDISC3", 4},
  }};
  return fields;
}

std::string auditDescription(Runtime& rt, int n) {
  // n is 1-based. at() throws std::out_of_range for any n outside 1..24; n = 0 wraps to a huge
  // index.
  const AuditField& f = auditFields().at(static_cast<std::size_t>(n - 1));
  // SUBCON, REMARK1..3, ADJ_W1, ADJ_W2 and ADJ_M take the name the site configured. The others
  // take their fixed text, converted to code page 874.
  if (f.variable) return rt.vars().text(f.variable);
  return toCp874(f.description);
}

void auditEditedFields(Runtime& rt, std::string_view ticket, const FieldValues& before, const FieldValues& after,
                       int first, int last) {
  if (!auditOn(rt)) return;
  // The range is clamped to 1..24, so first = 0 and last = 30 record all 24 fields, and first >
  // last records none.
  for (int n = std::max(first, 1); n <= std::min(last, 24); ++n) {
    const AuditField& f = auditFields()[static_cast<std::size_t>(n - 1)];
    std::string oldText = auditText(before(f.field), f.decimals);
    std::string newText = auditText(after(f.field), f.decimals);
    recordAuditEntry(rt, ticket, oldText, newText, auditDescription(rt, n));
  }
}

void auditDeletionMark(Runtime& rt, std::string_view ticket1, bool marked) {
  if (!auditOn(rt)) return;
  // Marking records the ticket as old and blanks as new; unmarking records the reverse.
  const std::string blanks(kTextWidth, ' ');
  if (marked)
    recordAuditEntry(rt, ticket1, ticket1, blanks, toCp874("สั่งลบข้อมูล"));
  else
    recordAuditEntry(rt, ticket1, blanks, ticket1, toCp874("ยกเลิกการสั่งลบ"));
}

}  // namespace kelvo
