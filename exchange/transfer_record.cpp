/*
 * Encodes and decodes transfer records against nine fixed layouts, built once and indexed by type
 * minus one. transferRecord reads each layout field from a work area, formats it for the wire, and
 * appends the byte-sum checksum and CR LF. readTransferRecord checks the line's shape, type,
 * length and checksum in that order. It then decodes each field at its running offset and builds
 * the merge key from the decoded values. Both sides go through wireWidth, so the user record's
 * PASS_W can be read at either of two widths.
 */
#include "exchange/transfer_record.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "core/text.h"
#include "storage/table_defs.h"
#include "storage/work_area.h"

namespace kelvo::exchange {

namespace {

std::vector<RecordLayout> makeLayouts() {
  std::vector<RecordLayout> l;
  l.push_back({1, "WData", "CDRV2",
               {{"STAT", 'C', 1},     {"TRUCK", 'C', 20},      {"CARTYPE", 'C', 10},    {"COMPANY", 'C', 10},
                {"PRODUCT", 'C', 10}, {"SUBCON", 'C', 10},     {"REMARK1", 'C', 20},    {"REMARK2", 'C', 20},
                {"REMARK3", 'C', 20}, {"FACTOR", 'C', 1},      {"VATCASE", 'C', 1},     {"PRICE", 'N', 10, 4},
                {"RATE", 'N', 10, 3}, {"VAT_R", 'N', 10, 2},   {"TICKET1", 'C', 10},    {"DAYIN", 'D', 10},
                {"TMIN", 'C', 8},     {"W1", 'N', 6, 0},       {"TICKET2", 'C', 10},    {"DAYOUT", 'D', 10},
                {"TMOUT", 'C', 8},    {"W2", 'N', 6, 0},       {"ADJ_W1", 'N', 10, 4},  {"ADJ_W2", 'N', 10, 4},
                {"ADJ_M", 'N', 10, 4}, {"STAFF", 'C', 6},      {"PROCESS", 'C', 1},     {"PRINT1", 'N', 2, 0},
                {"PRINT2", 'N', 2, 0}, {"SCALEIN", 'N', 1, 0}, {"SCALEOUT", 'N', 1, 0}}});
  l.push_back({2, "Audit", "CDRV2",
               {{"DATE", 'D', 10},
                {"TIME", 'C', 8},
                {"TICKET", 'C', 10},
                {"STAFF", 'C', 6},
                {"DESCRIP", 'C', 20},
                {"OLDDATA", 'C', 20},
                {"NEWDATA", 'C', 20}}});
  l.push_back({3, "Company", "CDRV1",
               {{"CODE", 'C', 10},
                {"NAME", 'C', 60},
                {"ADDR1", 'C', 60},
                {"ADDR2", 'C', 60},
                {"PLACE1", 'C', 60},
                {"PLACE2", 'C', 60},
                {"REMARKS", 'C', 60}}});
  l.push_back({4, "Product", "CDRV1",
               {{"CODE", 'C', 10},
                {"NAME", 'C', 60},
                {"RATE", 'N', 10, 3},
                {"PRICE_K", 'N', 10, 3},
                {"PRICE_T", 'N', 10, 3},
                {"PRICE_Q", 'N', 10, 3},
                {"PRICE_C", 'N', 10, 3},
                {"REMARKS", 'C', 60}}});
  l.push_back({5, "Cartype", "CDRV1",
               {{"CODE", 'C', 10},
                {"NAME", 'C', 60},
                {"QIN", 'N', 10, 0},
                {"QOUT", 'N', 10, 0},
                {"FACTOR", 'C', 1},
                {"LDATE", 'D', 10},
                {"REMARKS", 'C', 60}}});
  l.push_back({6, "TruckDT", "CDRV1",
               {{"CODE", 'C', 20},
                {"NAME", 'C', 60},
                {"DRIVER", 'C', 60},
                {"WEIGHT", 'N', 10, 0},
                {"LDATE", 'D', 10},
                {"REMARKS", 'C', 60}}});
  l.push_back({7, "Subcon", "CDRV1",
               {{"CODE", 'C', 10}, {"NAME", 'C', 60}, {"DESCRIP", 'C', 60}, {"REMARKS", 'C', 60}}});
  // PASS_W must stay fourth in this list, where kPassField looks for it.
  l.push_back({8, "Userlist", "CDRV1",
               {{"CODE", 'C', 6}, {"NAME", 'C', 60}, {"TRUSTEE", 'C', 80}, {"PASS_W", 'C', 6}, {"REMARKS", 'C', 60}}});
  l.push_back({9, "Replist", "CDRV1", {{"CODE", 'C', 8}, {"NAME", 'C', 60}}});
  return l;
}

const std::vector<RecordLayout>& layouts() {
  static const std::vector<RecordLayout> all = makeLayouts();  // immutable after first use
  return all;
}

constexpr std::size_t kPassField = 3;  // PASS_W's place in the user layout
constexpr std::string_view kEmptyDate = "  /  /    ";

int wireWidth(const RecordLayout& l, std::size_t i, int passWidth) {
  // Only PASS_W of the user record takes the width it arrived in; every other field uses its
  // layout width.
  return l.type == 8 && i == kPassField ? passWidth : l.fields[i].width;
}

// A number in `width` characters, giving up decimals before giving up the value.
std::string wireNumber(double v, int width, int decimals) {
  // Decimals are dropped one at a time while formatNumber's result holds an asterisk. With width
  // 10 and 4 decimals, 123456.789 needs 11 characters, so it goes out with 3. A value too wide
  // even with no decimals becomes all asterisks, which the reader marks as missing.
  for (int d = decimals; d >= 0; --d) {
    std::string s = formatNumber(v, width, d);
    if (s.find('*') == std::string::npos) return s;
  }
  return std::string(static_cast<std::size_t>(width), '*');
}

std::string wireDate(const Date& d) {
  if (d.empty()) return std::string(kEmptyDate);
  return d.display();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A received number: optional blanks, an optional minus, digits, optionally a point and
// digits. Nothing else.
std::optional<double> wireNumberValue(std::string_view s) {
  std::size_t start = s.find_first_not_of(' ');
  // A number must be right-aligned, so a trailing blank rejects it. A field of only blanks (start
  // is npos) is rejected as well, so a blank number field makes the line damaged.
  if (start == std::string_view::npos || s.back() == ' ') return std::nullopt;  // right-aligned
  std::string_view t = s.substr(start);
  std::size_t i = 0;
  if (t[0] == '-') i = 1;
  std::size_t digits = 0, fraction = 0;
  bool point = false;
  for (; i < t.size(); ++i) {
    if (isDigit(t[i])) {
      (point ? fraction : digits)++;
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  // Rejects a lone "-", "12." and ".5": there must be a digit before the point, and one after it
  // when there is a point.
  if (digits == 0 || (point && fraction == 0)) return std::nullopt;
  return std::strtod(std::string(t).c_str(), nullptr);
}

std::optional<Date> wireDateValue(std::string_view s) {
  // Only the empty date's exact blanks and slashes give the empty Date; any other text must be
  // dd/mm/yyyy in digits.
  if (s == kEmptyDate) return Date{};
  if (s.size() != 10 || s[2] != '/' || s[5] != '/') return std::nullopt;
  for (std::size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (!isDigit(s[i])) return std::nullopt;
  int day = (s[0] - '0') * 10 + (s[1] - '0');
  int month = (s[3] - '0') * 10 + (s[4] - '0');
  int year = (s[6] - '0') * 1000 + (s[7] - '0') * 100 + (s[8] - '0') * 10 + (s[9] - '0');
  return Date::fromYmd(year, month, day);
}

ReadLine damaged(std::string why) {
  ReadLine r;
  r.kind = LineKind::Damaged;
  r.why = std::move(why);
  return r;
}

}  // namespace

const RecordLayout& recordLayout(int type) {
  if (type < 1 || type > kRecordTypes) throw std::out_of_range("transfer record type " + std::to_string(type));
  return layouts()[static_cast<std::size_t>(type - 1)];
}

int lineLength(int type, int passWidth) {
  const RecordLayout& l = recordLayout(type);
  // The type (2), checksum (6) and CR LF (2) come on top of the fields. The user record with a
  // 6-wide PASS_W has 6+60+80+6+60 = 212 field characters, 222 in all.
  int n = 2 + 6 + 2;
  for (std::size_t i = 0; i < l.fields.size(); ++i) n += wireWidth(l, i, passWidth);
  return n;
}

long checksum(std::string_view text) {
  long sum = 0;
  // Bytes are summed unsigned, so code-page-874 characters above 127 add 128 to 255 rather than
  // negative values.
  for (char c : text) sum += static_cast<unsigned char>(c);
  return sum;
}

std::string transferRecord(int type, WorkArea& area) {
  const RecordLayout& l = recordLayout(type);
  std::string line = " " + std::to_string(type);
  Value v;
  for (std::size_t i = 0; i < l.fields.size(); ++i) {
    const WireField& f = l.fields[i];
    int at = area.fieldIndex(f.name);
    if (type == 8 && i == kPassField) {
      // The stored credential stays at home: the field goes out blank, in our width.
      int width = at >= 0 ? area.table().fields()[static_cast<std::size_t>(at)].width : f.width;
      line.append(static_cast<std::size_t>(width), ' ');
      continue;
    }
    // v is read only when the table has the field. Otherwise, or when the stored value has another
    // type, the field goes out as 0, the empty date or blanks.
    if (at >= 0) area.readField(at, v);
    switch (f.type) {
      case 'N': line += wireNumber(at >= 0 && v.isNumber() ? v.num() : 0, f.width, f.decimals); break;
      case 'D': line += wireDate(at >= 0 && v.isDate() ? v.asDate() : Date{}); break;
      default: line += padRight(at >= 0 && v.isText() ? std::string_view(v.asText()) : std::string_view(), static_cast<std::size_t>(f.width)); break;
    }
  }
  char sum[24];  // room for any long, though a checksum has six digits
  std::snprintf(sum, sizeof sum, "%6ld", checksum(line));
  line += sum;
  line += "\r\n";
  return line;
}

bool checksumMatches(std::string_view text) {
  if (text.size() < 9) return false;
  // The last 8 characters are the 6-character checksum and CR LF. Its blanks are trimmed, the rest
  // must be digits, and it is compared with the sum of everything before it.
  std::string_view tail = text.substr(text.size() - 8);
  std::string_view digits = trimBlanks(tail.substr(0, 6));
  if (digits.empty()) return false;
  long written = 0;
  for (char c : digits) {
    if (!isDigit(c)) return false;
    written = written * 10 + (c - '0');
  }
  return written == checksum(text.substr(0, text.size() - 8));
}

ReadLine readTransferRecord(std::string_view line, std::string_view selection) {
  // Control lines are recognised before any length or checksum test, so they are never counted as
  // damaged.
  if (line.substr(0, 2) == "<<") {
    ReadLine r;
    r.kind = LineKind::Control;
    return r;
  }
  if (line.size() < 10 || line.substr(line.size() - 2) != "\r\n") return damaged("not a whole line");
  if (line[0] != ' ' || line[1] < '1' || line[1] > '9') return damaged("no record type");
  int type = line[1] - '0';
  // The selection's position type-1 must hold '1'; a selection shorter than the type rejects it.
  if (selection.size() < static_cast<std::size_t>(type) || selection[static_cast<std::size_t>(type - 1)] != '1')
    return damaged("type " + std::to_string(type) + " was not asked for");
  int passWidth = 6;
  // A type 8 line may also have the longer length of a kPassWidth PASS_W; any other length is
  // damaged.
  if (static_cast<int>(line.size()) != lineLength(type)) {
    if (type == 8 && static_cast<int>(line.size()) == lineLength(8, kPassWidth))
      passWidth = kPassWidth;
    else
      return damaged("type " + std::to_string(type) + " is " + std::to_string(lineLength(type)) + " long, not " +
                     std::to_string(line.size()));
  }
  if (!checksumMatches(line)) return damaged("checksum");

  const RecordLayout& l = recordLayout(type);
  ReadLine r;
  r.kind = LineKind::Record;
  r.record.type = type;
  r.record.passWidth = passWidth;
  r.record.values.reserve(l.fields.size());
  std::size_t at = 2;
  for (std::size_t i = 0; i < l.fields.size(); ++i) {
    const WireField& f = l.fields[i];
    std::size_t width = static_cast<std::size_t>(wireWidth(l, i, passWidth));
    std::string_view s = line.substr(at, width);
    at += width;
    switch (f.type) {
      case 'N': {
        // Tested before parsing, since asterisks would fail wireNumberValue and damage the line.
        if (s.find_first_not_of('*') == std::string_view::npos) {
          r.record.values.emplace_back(std::nullopt);
          break;
        }
        std::optional<double> n = wireNumberValue(s);
        if (!n) return damaged(std::string(f.name) + " is no number");
        r.record.values.emplace_back(Value::number(*n, f.width, f.decimals));
        break;
      }
      case 'D': {
        std::optional<Date> d = wireDateValue(s);
        if (!d) return damaged(std::string(f.name) + " is no date");
        r.record.values.emplace_back(Value::date(*d));
        break;
      }
      default: r.record.values.emplace_back(Value::text(std::string(s))); break;
    }
  }
  const auto& v = r.record.values;
  switch (type) {
    // The key fields are dates and text, which always decode to a value, so each optional
    // dereferenced here is set. For type 1, positions 15, 16 and 14 are DAYIN, TMIN and TICKET1.
    case 1: r.record.key = v[15]->asDate().dtos() + v[16]->asText() + v[14]->asText(); break;
    case 2: r.record.key = v[0]->asDate().dtos() + v[1]->asText(); break;
    default: r.record.key = v[0]->asText(); break;
  }
  return r;
}

}  // namespace kelvo::exchange
