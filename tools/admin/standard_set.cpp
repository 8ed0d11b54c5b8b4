/*
 * Builds the standard ticket layouts and report definitions as text and installs them in a site.
 * Ticket lines come from text() and rule(), which pad their fields into fixed columns. Shared
 * blocks (heading, parties, weighInRow) are stacked at fixed row positions by the ticket builders.
 * Reports come in two forms: column definitions made of keyed lines, and line programs made of
 * section, command, sub-command, position and expression, with the code-table reports generated by
 * codeReport. installStandardSet writes each file through writeLayout, which never overwrites an
 * existing file, then adds a Replist record for each report whose code is not already present.
 */
#include "tools/admin/standard_set.h"

#include <cstdio>
#include <stdexcept>

#include "core/cp874.h"
#include "core/text.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

namespace {

// ---- Ticket scripts: command in columns 1-5, row in 7-11, column in 13-17, the expression
// from 19 (or the second row and column of a line); hundredths of an inch from the top left.

std::string text(const char* command, int row, int column, const char* expression) {
  // The head is 5+1+5+1+5+1 = 18 characters plus the terminator, so the expression starts at
  // column 19.
  char head[32];
  // %-5.5s pads or cuts the command to exactly five characters. For example, ("SAYC3", 30, 400)
  // gives "SAYC3 00030 00400 ". A value over 99999 would widen its field and shift the later
  // columns.
  std::snprintf(head, sizeof head, "%-5.5s %05d %05d ", command, row, column);
  return head + std::string(expression);
}

std::string rule(const char* command, int row, int from, int to) {
  char buf[64];
  // The row is written twice, so the line runs horizontally from (row, from) to (row, to). For
  // example, rule("LINE2", 180, 50, 750) gives "LINE2 00180 00050 00180 00750".
  std::snprintf(buf, sizeof buf, "%-5.5s %05d %05d %05d %05d", command, row, from, row, to);
  return buf;
}

using Lines = std::vector<std::string>;

// `title` is placed as an expression, so callers pass it already quoted or as a computed
// expression.
Lines heading(const char* title) {
  return {
      "* Ticket layout: positions in hundredths of an inch from the top left of the page.",
      "* Columns: 1-5 command, 7-11 row, 13-17 column, 19- the expression (see docs/formats.md).",
      text("SAYC3", 30, 400, "TRIM(CHLINE)"),
      text("SAYC1", 110, 400, "TRIM(CHADDR1)+' '+TRIM(CHADDR2)"),
      text("SAYC1", 140, 400, "TRIM(CHADDR3)+'  เลขประจำตัวผู้เสียภาษี '+TRIM(CHTAXID)"),
      rule("LINE2", 180, 50, 750),
      text("SAYC2", 195, 400, title),
  };
}

// Rows run at row, +40 and +80, with the rule at +125. From 310 the block ends at 435, which
// leaves room for the weigh-in row at 455.
Lines parties(int row) {
  return {
      text("FONT1", row, 60, "'ทะเบียนรถ  '+TRIM(WDATA->TRUCK)"),
      text("SAYL1", row, 740, "'ประเภท  '+TRIM(WDATA->CARTYPE)+' '+TRIM(CARTYPE->NAME)"),
      text("FONT1", row + 40, 60, "'ลูกค้า  '+TRIM(WDATA->COMPANY)+' '+TRIM(COMPANY->NAME)"),
      text("FONT1", row + 80, 60, "'สินค้า  '+TRIM(WDATA->PRODUCT)+' '+TRIM(PRODUCT->NAME)"),
      text("SAYL1", row + 80, 740, "TRIM(CTABLE)+'  '+TRIM(WDATA->SUBCON)+' '+TRIM(SUBCON->NAME)"),
      rule("LINE1", row + 125, 50, 750),
  };
}

// The SAYL1 text at 740 ends at x, so the weights line up on the right edge.
Lines weighInRow(int row) {
  return {
      text("FONT1", row, 60, "'ชั่งเข้า  '+DTOC(WDATA->DAYIN)+'  '+WDATA->TMIN"),
      text("SAYL1", row, 740, "TRANSFORM(WDATA->W1,'999,999')+' กก.'"),
  };
}

void append(Lines& to, const Lines& more) { to.insert(to.end(), more.begin(), more.end()); }

Lines weighInTicket() {
  Lines lines = heading("'บัตรชั่งน้ำหนักรถบรรทุก (ชั่งเข้า)'");
  lines.push_back(text("FONT1", 270, 60, "'เลขที่ชั่งเข้า  '+WDATA->TICKET1"));
  append(lines, parties(310));
  append(lines, weighInRow(455));
  lines.push_back(rule("LINE1", 500, 50, 750));
  lines.push_back(text("FONT1", 520, 60, "'ผู้ชั่ง  '+TRIM(WDATA->STAFF)"));
  lines.push_back(text("SAYL1", 520, 740, "'ผู้ขับรถ ..............................'"));
  return lines;
}

// The weigh-out ticket, also printed for a single weighing: both rows of a single weighing
// are dated at the same moment, which is how its title tells the two apart.
Lines weighOutHead() {
  // The title is chosen at print time. Equal in and out dates and times select the single-weighing
  // wording; anything else selects weigh-out.
  Lines lines = heading(
      "'บัตรชั่งน้ำหนักรถบรรทุก ('+IF(WDATA->DAYIN==WDATA->DAYOUT .AND. WDATA->TMIN==WDATA->TMOUT,"
      "'ชั่งครั้งเดียว','ชั่งออก')+')'");
  lines.push_back(text("FONT1", 270, 60, "'เลขที่ชั่งเข้า  '+WDATA->TICKET1"));
  lines.push_back(text("SAYL1", 270, 740, "'เลขที่ชั่งออก  '+WDATA->TICKET2"));
  append(lines, parties(310));
  append(lines, weighInRow(455));
  // The weigh-out row sits 40 below the weigh-in row at 455.
  lines.push_back(text("FONT1", 495, 60, "'ชั่งออก  '+DTOC(WDATA->DAYOUT)+'  '+WDATA->TMOUT"));
  lines.push_back(text("SAYL1", 495, 740, "TRANSFORM(WDATA->W2,'999,999')+' กก.'"));
  lines.push_back(text("FONT2", 545, 60, "'น้ำหนักสุทธิ'"));
  // NET, and later AMOUNT, AMVAT and GTOTAL, have no WDATA-> prefix, so they are names resolved at
  // print time rather than record fields.
  lines.push_back(text("SAYL2", 545, 740, "TRANSFORM(NET,'999,999')+' กก.'"));
  lines.push_back(text("FONT1", 600, 60, "'('+TON(NET/1000)+')'"));
  lines.push_back(rule("LINE1", 645, 50, 750));
  return lines;
}

Lines weighOutTicket() {
  // Continues at row 660, below the rule that weighOutHead draws at 645.
  Lines lines = weighOutHead();
  lines.push_back(text("FONT1", 660, 60, "'ราคาต่อหน่วย  '+LTRIM(TRANSFORM(WDATA->PRICE,'999,999.99'))+' บาท'"));
  lines.push_back(text("SAYL1", 660, 560, "'จำนวนเงิน'"));
  lines.push_back(text("SAYL1", 660, 740, "TRANSFORM(AMOUNT,'999,999,999.99')"));
  // STR(...,5,2) prints the rate with two decimals in five characters.
  lines.push_back(text("SAYL1", 700, 560, "'ภาษีมูลค่าเพิ่ม '+LTRIM(STR(WDATA->VAT_R,5,2))+' %'"));
  lines.push_back(text("SAYL1", 700, 740, "TRANSFORM(AMVAT,'999,999,999.99')"));
  lines.push_back(text("SAYL2", 745, 560, "'รวมเงินทั้งสิ้น'"));
  lines.push_back(text("SAYL2", 745, 740, "TRANSFORM(GTOTAL,'999,999,999.99')"));
  lines.push_back(text("FONT1", 800, 60, "'('+BAHT(GTOTAL)+')'"));
  lines.push_back(rule("LINE1", 845, 50, 750));
  lines.push_back(text("FONT1", 865, 60, "'ผู้ชั่ง  '+TRIM(WDATA->STAFF)"));
  lines.push_back(text("SAYL1", 865, 740, "'ผู้รับสินค้า ..............................'"));
  return lines;
}

// A weighing type that is not charged: the weights and the signatures, no money.
Lines noChargeTicket() {
  // Without the money block, the signatures move up to 665, just under the rule at 645.
  Lines lines = weighOutHead();
  lines.push_back(text("FONT1", 665, 60, "'ผู้ชั่ง  '+TRIM(WDATA->STAFF)"));
  lines.push_back(text("SAYL1", 665, 740, "'ผู้รับสินค้า ..............................'"));
  return lines;
}

// The alternative ticket: a short slip for the driver.
Lines slipTicket() {
  // STAT '1' selects the weigh-in number and W1; any other value selects the weigh-out number and
  // NET.
  return {
      "* The alternative ticket (right click on the ticket picture; key ExTicket of [Misc]).",
      text("FONT2", 30, 50, "TRIM(CHLINE)"),
      text("FONT1", 90, 50, "'ใบรับรถ  '+IF(WDATA->STAT='1','ชั่งเข้า','ชั่งออก')"),
      text("FONT1", 130, 50, "'เลขที่  '+IF(WDATA->STAT='1',WDATA->TICKET1,WDATA->TICKET2)"),
      text("FONT1", 170, 50, "'ทะเบียนรถ  '+TRIM(WDATA->TRUCK)"),
      text("FONT1", 210, 50, "'น้ำหนัก  '+LTRIM(TRANSFORM(IF(WDATA->STAT='1',WDATA->W1,NET),'999,999'))+' กก.'"),
      rule("LINE1", 255, 50, 400),
  };
}

std::string linesText(const Lines& lines) {
  std::string s;
  // Each line gets a "\n"; writeLayout turns these into CR LF.
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// ---- Column reports (codes not beginning with "D"; "S" the summary form). Key in columns
// 1-5, the value from column 7.

const char* const kByCustomer =
    "INDEX COMPANY+DTOS(DAYOUT)+TMOUT\n"
    "GROUP COMPANY\n"
    "GHEAD 'ลูกค้า '+TRIM(COMPANY)+'  '+TRIM(COMNAME)\n"
    "GFOOT รวมลูกค้า\n"
    "CT 01 ลำดับออก\n"
    "CD101 TICKET2\n"
    "CT 02 วันที่ออก\n"
    "CD102 DAYOUT\n"
    "CT 03 ทะเบียนรถ\n"
    "CD103 TRUCK\n"
    "CSZ03 16\n"
    "CT 04 สินค้า\n"
    "CD104 PRONAME\n"
    "CSZ04 14\n"
    "CT 05 น้ำหนักสุทธิ\n"
    "CD305 NET\n"
    "CP 05 99,999,999\n"
    "CSZ05 11\n"
    "CT 06 จำนวนเงิน\n"
    "CD306 GTOTAL\n"
    "CP 06 999,999,999.99\n"
    "CSZ06 14\n";

// The same form as kByCustomer, but ordered and grouped by product, with a customer name column
// and a quantity column.
const char* const kByProduct =
    "INDEX PRODUCT+DTOS(DAYOUT)+TMOUT\n"
    "GROUP PRODUCT\n"
    "GHEAD 'สินค้า '+TRIM(PRODUCT)+'  '+TRIM(PRONAME)\n"
    "GFOOT รวมสินค้า\n"
    "CT 01 ลำดับออก\n"
    "CD101 TICKET2\n"
    "CT 02 วันที่ออก\n"
    "CD102 DAYOUT\n"
    "CT 03 ลูกค้า\n"
    "CD103 COMNAME\n"
    "CSZ03 19\n"
    "CT 04 น้ำหนักสุทธิ\n"
    "CD304 NET\n"
    "CP 04 99,999,999\n"
    "CSZ04 11\n"
    "CT 05 จำนวน\n"
    "CD305 QTY\n"
    "CP 05 999,999.99\n"
    "CSZ05 11\n"
    "CT 06 จำนวนเงิน\n"
    "CD306 GTOTAL\n"
    "CP 06 999,999,999.99\n"
    "CSZ06 14\n";

// The month (or any period) day by day, with each day's totals.
const char* const kMonthly =
    "INDEX DTOS(DAYOUT)+TMOUT\n"
    "GROUP DTOS(DAYOUT)\n"
    "GHEAD 'วันที่ '+DTOC(DAYOUT)\n"
    "GFOOT รวมวัน\n"
    "CT 01 ลำดับออก\n"
    "CD101 TICKET2\n"
    "CT 02 ทะเบียนรถ\n"
    "CD102 TRUCK\n"
    "CSZ02 14\n"
    "CT 03 ลูกค้า\n"
    "CD103 COMNAME\n"
    "CSZ03 18\n"
    "CT 04 สินค้า\n"
    "CD104 PRONAME\n"
    "CSZ04 10\n"
    "CT 05 น้ำหนักสุทธิ\n"
    "CD305 NET\n"
    "CP 05 99,999,999\n"
    "CSZ05 10\n"
    "CT 06 จำนวนเงิน\n"
    "CD306 GTOTAL\n"
    "CP 06 999,999,999.99\n"
    "CSZ06 13\n";

// The summary form: one line per product.
const char* const kSummary =
    "INDEX PRODUCT+DTOS(DAYOUT)\n"
    "GROUP PRODUCT\n"
    "GFOOT TRIM(PRODUCT)+'  '+TRIM(PRONAME)\n"
    "HEAD2 'สรุปตามสินค้า'\n"
    "CT 01 สินค้า\n"
    "CD101 PRODUCT\n"
    "CSZ01 30\n"
    "CT 02 น้ำหนักสุทธิ\n"
    "CD302 NET\n"
    "CP 02 999,999,999\n"
    "CSZ02 12\n"
    "CT 03 จำนวน\n"
    "CD303 QTY\n"
    "CP 03 999,999.99\n"
    "CSZ03 11\n"
    "CT 04 จำนวนเงิน\n"
    "CD304 GTOTAL\n"
    "CP 04 999,999,999.99\n"
    "CSZ04 14\n";

// ---- Line programs. Section letter in 1, command in 3-4, sub-command in 6-10, numbers
// from 12, 18 and 24 (hundredths of an inch), the expression from 18.

// DAILY: the day's weighings by customer, with sums per customer and in all.
const char* const kDaily =
    "I,INDEX WDATA->COMPANY+DTOS(WDATA->DAYOUT)+WDATA->TMOUT\n"
    "I,GROUP WDATA->COMPANY\n"
    "I,BLOCK WDATA->COMPANY\n"
    "I,LEFTM 00030\n"
    "H,LF,SAYC2,00375,ALLTRIM(CHLINE)\n"
    "H,LF,SAYC1,00375,'รายงานการชั่งประจำวันแยกตามลูกค้า'\n"
    "H,LF,SAYR1,00000,'วันที่ '+DTOC(DDAYBEG)+' - '+DTOC(DDAYEND)\n"
    "H,NF,SAYL1,00750,'หน้า '+LTRIM(STR(NPAGE))\n"
    "H,LH,LINE1,00000,00750\n"
    "H,LF,SAYR1,00000,'ลำดับออก'\n"
    "H,NF,SAYR1,00120,'วันที่ออก'\n"
    "H,NF,SAYR1,00230,'ทะเบียนรถ'\n"
    "H,NF,SAYL1,00550,'น้ำหนักสุทธิ'\n"
    "H,NF,SAYL1,00750,'จำนวนเงิน'\n"
    "H,LH,LINE1,00000,00750\n"
    "G,LF,SAYR2,00000,'ลูกค้า '+TRIM(WDATA->COMPANY)+'  '+TRIM(COMPANY->NAME)\n"
    "D,LF,SAYR1,00000,WDATA->TICKET2\n"
    "D,NF,SAYR1,00120,DTOC(WDATA->DAYOUT)\n"
    "D,NF,SAYR1,00230,TRIM(WDATA->TRUCK)\n"
    "D,NF,SAYL1,00550,TRANSFORM(NNET,'99,999,999')\n"
    "D,NF,SAYL1,00750,TRANSFORM(NGTOTAL,'999,999,999.99')\n"
    "D,SM,     ,00100,NNET\n"
    "D,SM,     ,00200,NGTOTAL\n"
    "S,LF,SAYR2,00230,'รวม '+LTRIM(STR(NSUM))+' รายการ'\n"
    "S,NF,SAYL2,00550,TRANSFORM(CSUM[1],'99,999,999')\n"
    "S,NF,SAYL2,00750,TRANSFORM(CSUM[2],'999,999,999.99')\n"
    "T,LH,LINE2,00000,00750\n"
    "T,LF,SAYR2,00230,'ยอดรวมทั้งหมด '+LTRIM(STR(NITEM))+' รายการ'\n"
    "T,NF,SAYL2,00550,TRANSFORM(CTOT[1],'99,999,999')\n"
    "T,NF,SAYL2,00750,TRANSFORM(CTOT[2],'999,999,999.99')\n"
    "F,LF,SAYR1,00000,'พิมพ์เมื่อ '+DTOC(DATE())+' '+TIME()\n";

// Unlike kDaily, this program has no INDEX, GROUP or sum lines: only header, detail rows and a
// closing count.
const char* const kPending =
    "I,LEFTM 00030\n"
    "H,LF,SAYC2,00375,ALLTRIM(CHLINE)\n"
    "H,LF,SAYC1,00375,CREPNAME\n"
    "H,LF,SAYR1,00000,'วันที่ '+DTOC(DATE())+'  เวลา '+TIME()\n"
    "H,LH,LINE1,00000,00750\n"
    "H,LF,SAYR1,00000,'ทะเบียนรถ'\n"
    "H,NF,SAYR1,00180,'ลำดับเข้า'\n"
    "H,NF,SAYR1,00300,'วันเวลาเข้า'\n"
    "H,NF,SAYR1,00460,'ลูกค้า'\n"
    "H,NF,SAYL1,00750,'น้ำหนักเข้า'\n"
    "H,LH,LINE1,00000,00750\n"
    "D,LF,SAYR1,00000,TRIM(WDATA->TRUCK)\n"
    "D,NF,SAYR1,00180,WDATA->TICKET1\n"
    "D,NF,SAYR1,00300,DTOC(WDATA->DAYIN)+' '+LEFT(WDATA->TMIN,5)\n"
    "D,NF,SAYR1,00460,TRIM(COMPANY->NAME)\n"
    "D,NF,SAYL1,00750,TRANSFORM(WDATA->W1,'999,999')\n"
    "T,LH,LINE1,00000,00750\n"
    "T,LF,SAYR1,00000,'รวม '+LTRIM(STR(NITEM))+' คัน'\n";

// A code table report: the printed table is open as WDATA; one column a field.
struct CodeColumn {
  // Wrapped in single quotes by codeReport, so a title can close the quote and splice in an
  // expression, as the COD03 titles do with CUNIT.
  const char* title;
  int x;          // hundredths of an inch
  // true selects SAYL1, so the text ends at x; false selects SAYR1.
  bool right;     // numbers end at x
  const char* expression;
};

std::string codeReport(const std::vector<CodeColumn>& columns) {
  std::string s =
      "H,LF,SAYC2,00375,ALLTRIM(CHLINE)\n"
      "H,LF,SAYC1,00375,TRIM(CREPNAME)\n"
      "H,NF,SAYL1,00750,'หน้า '+LTRIM(STR(NPAGE))\n"
      "H,LH,LINE1,00000,00750\n";
  // The first column of a section gets LF and the rest NF, so all columns of a section share one
  // printed line.
  auto line = [](char section, bool first, const CodeColumn& c, const std::string& expr) {
    char head[32];
    // The longest head is 17 characters, which fits in 32.
    std::snprintf(head, sizeof head, "%c,%s,%s,%05d,", section, first ? "LF" : "NF", c.right ? "SAYL1" : "SAYR1", c.x);
    return head + expr + "\n";
  };
  for (std::size_t i = 0; i < columns.size(); ++i)
    s += line('H', i == 0, columns[i], std::string("'") + columns[i].title + "'");
  s += "H,LH,LINE1,00000,00750\n";
  // For example, a first column {"...", 0, false, "TRIM(WDATA->CODE)"} gives
  // "D,LF,SAYR1,00000,TRIM(WDATA->CODE)".
  for (std::size_t i = 0; i < columns.size(); ++i) s += line('D', i == 0, columns[i], columns[i].expression);
  s += "T,LH,LINE1,00000,00750\n"
       "T,LF,SAYR1,00000,'รวม '+LTRIM(STR(NITEM))+' รายการ'\n";
  return s;
}

struct ReportFile {
  // Padded to eight blanks-filled characters when looked up in Replist, so codes longer than eight
  // would not match.
  const char* code;  // Replist CODE; the file is CODE + ".txt"
  const char* name;  // Replist NAME
  std::string body;
};

// This order is both the order in which the files are written and the order in which Replist
// records are added.
std::vector<ReportFile> reports() {
  return {
      {"DAILY", "รายงานการชั่งประจำวันแยกตามลูกค้า", kDaily},
      {"MONTHLY", "รายงานการชั่งประจำเดือนแยกตามวัน", kMonthly},
      {"CUSTOMER", "รายงานการชั่งแยกตามลูกค้า", kByCustomer},
      {"PRODUCT", "รายงานการชั่งแยกตามสินค้า", kByProduct},
      {"SUMMARY", "สรุปยอดตามสินค้า", kSummary},
      {"COD01", "ทะเบียนประเภทการชั่ง",
       codeReport({{"รหัส", 0, false, "TRIM(WDATA->CODE)"},
                   {"ประเภทการชั่ง", 120, false, "TRIM(WDATA->NAME)"},
                   {"การคำนวณ", 470, true, "WDATA->FACTOR"},
                   {"ลำดับเข้า", 610, true, "LTRIM(STR(WDATA->QIN))"},
                   {"ลำดับออก", 750, true, "LTRIM(STR(WDATA->QOUT))"}})},
      {"COD02", "ทะเบียนลูกค้า",
       codeReport({{"รหัส", 0, false, "TRIM(WDATA->CODE)"},
                   {"ชื่อลูกค้า", 120, false, "TRIM(WDATA->NAME)"},
                   {"ที่อยู่", 430, false, "TRIM(WDATA->ADDR1)"}})},
      {"COD03", "ทะเบียนสินค้าและราคา",
       codeReport({{"รหัส", 0, false, "TRIM(WDATA->CODE)"},
                   {"ชื่อสินค้า", 100, false, "TRIM(WDATA->NAME)"},
                   {"กก./'+TRIM(CUNIT)+'", 400, true, "TRANSFORM(WDATA->RATE,'99,999.999')"},
                   {"ราคา/กก.", 490, true, "TRANSFORM(WDATA->PRICE_K,'9,999.999')"},
                   {"ราคา/ตัน", 580, true, "TRANSFORM(WDATA->PRICE_T,'99,999.99')"},
                   {"ราคา/'+TRIM(CUNIT)+'", 665, true, "TRANSFORM(WDATA->PRICE_Q,'99,999.99')"},
                   {"ราคา/เที่ยว", 750, true, "TRANSFORM(WDATA->PRICE_C,'99,999.99')"}})},
      {"COD04", "ทะเบียนตารางรหัสที่สี่",
       codeReport({{"รหัส", 0, false, "TRIM(WDATA->CODE)"},
                   {"ชื่อ", 120, false, "TRIM(WDATA->NAME)"},
                   {"รายละเอียด", 430, false, "TRIM(WDATA->DESCRIP)"}})},
      {"COD05", "ทะเบียนรถบรรทุก",
       codeReport({{"ทะเบียนรถ", 0, false, "TRIM(WDATA->CODE)"},
                   {"รายการ", 200, false, "TRIM(WDATA->NAME)"},
                   {"พนักงานขับรถ", 420, false, "TRIM(WDATA->DRIVER)"},
                   {"น้ำหนักรถ", 750, true, "TRANSFORM(WDATA->WEIGHT,'999,999')"}})},
      {"COD06", "ทะเบียนรายงาน",
       codeReport({{"รหัส", 0, false, "TRIM(WDATA->CODE)"}, {"ชื่อรายงาน", 120, false, "TRIM(WDATA->NAME)"}})},
      {"COD07", "ทะเบียนผู้ใช้โปรแกรม",
       codeReport({{"รหัส", 0, false, "TRIM(WDATA->CODE)"},
                   {"ชื่อพนักงาน", 120, false, "TRIM(WDATA->NAME)"},
                   {"หมายเหตุ", 430, false, "TRIM(WDATA->REMARKS)"}})},
  };
}

// Writes `utf8` as the program's text files are: code page 874, CR LF, a closing 0x1A.
// False when a file of that name (any letter case) is there already.
bool writeLayout(Runtime& rt, const std::string& prefix, const std::string& name, const std::string& utf8) {
  // An existing file is left untouched, so a site's edited layout survives a re-install.
  if (rt.paths().exists(prefix + name)) return false;
  std::string bytes;
  // tis converts the text to code page 874 before the line ends are rewritten.
  for (char c : tis(utf8)) {
    // A CR goes before each LF: "A\nB\n" becomes "A\r\nB\r\n".
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  // The end-of-file byte is added once, after the last line.
  bytes += '\x1A';
  writeFileAtomically(rt.paths().resolve(prefix, name), bytes);
  return true;
}

}  // namespace

StandardSetResult installStandardSet(Runtime& rt, const std::string& prefix) {
  StandardSetResult result;
  // Each name lands in exactly one of the two lists: written or kept.
  auto install = [&](const std::string& name, const std::string& utf8) {
    (writeLayout(rt, prefix, name, utf8) ? result.written : result.kept).push_back(name);
  };
  install("ticket1.txt", linesText(weighInTicket()));
  install("ticket2.txt", linesText(weighOutTicket()));
  install("TICKET3.TXT", linesText(slipTicket()));
  install("inproc.txt", kPending);
  // Built once, so the same list drives both the files and the Replist records.
  const std::vector<ReportFile> all = reports();
  for (const ReportFile& r : all) install(std::string(r.code) + ".txt", r.body);

  // Opened in the order of its first index, so seek looks records up by report code.
  const TableDef& def = *findTable("Replist");
  if (!OPEN(rt, prefix, def.file, def.indexes.front().key, false, def.file, def.indexes.front().file))
    throw std::runtime_error(textf(tr("cannot open %s"), (def.file + ".DBF").c_str()));
  // The table just opened becomes the current work area.
  WorkArea& replist = workAreas(rt).current();
  try {
    for (const ReportFile& r : all) {
      std::string code = r.code;
      // For example, "DAILY" becomes "DAILY   ", the eight-character key the lookup uses.
      code.resize(8, ' ');
      // A code already in Replist is skipped, so running this again adds no duplicates.
      if (replist.seek(code, false)) continue;
      if (!ADD_REC(rt, 0)) throw std::runtime_error(textf(tr("cannot add to %s"), (def.file + ".DBF").c_str()));
      replist.setField("CODE", Value::text(r.code));
      // Only the name is converted to code page 874; the codes are plain ASCII.
      replist.setField("NAME", Value::text(tis(r.name)));
      replist.commit();
      // Each record is committed and unlocked before the next one is added.
      replist.unlockAll();
      result.written.push_back(std::string("Replist ") + r.code);
    }
  } catch (...) {
    // Closed before the rethrow, so a failure does not leave Replist open in the runtime.
    replist.close();
    throw;
  }
  replist.close();
  return result;
}

std::string installNoChargeTicket(Runtime& rt, const std::string& prefix, const std::string& code) {
  // The code is trimmed and cut to seven characters, then "2.txt" is appended. For example, " AB "
  // gives "AB2.txt" and "ABCDEFGHI" gives "ABCDEFG2.txt".
  std::string name = std::string(trimBlanks(code)).substr(0, 7) + "2.txt";
  // An empty result means a file of that name already existed and was kept.
  return writeLayout(rt, prefix, name, linesText(noChargeTicket())) ? name : std::string();
}

}  // namespace kelvo::admin
