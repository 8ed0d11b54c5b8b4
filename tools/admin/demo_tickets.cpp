/*
 * Builds the three demo ticket scripts as lists of fixed-column text lines and writes each one to
 * its file. text and rule format one line each. heading and the row-based blocks parties and
 * weighIn return lines that the weigh-in and weigh-out tickets share. ticket1, ticket2 and ticket3
 * append lines in page order, with rows growing down the page. write joins a list with CR LF, adds
 * a closing 0x1A byte and hands the bytes to writeFileAtomically.
 */
#include "tools/admin/demo_tickets.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/cp874.h"
#include "core/text.h"

namespace kelvo::admin {

namespace {

// Script lines by their columns: command in 1-5, row in 7-11, column in 13-17, the
// expression from 19 (or the second row and column of a line).
std::string text(const char* command, int row, int column, const char* expression) {
  char head[32];
  // The head is exactly 18 characters, and a longer command is cut to 5. Only the expression goes
  // through tis. Example: text("SAYC3", 30, 400, "TRIM(CHLINE)") gives "SAYC3 00030 00400
  // TRIM(CHLINE)".
  std::snprintf(head, sizeof head, "%-5.5s %05d %05d ", command, row, column);
  return head + tis(expression);
}

std::string rule(const char* command, int row, int from, int to) {
  char buf[64];
  // The row is written twice, as start and end row, so every rule is horizontal: rule("LINE1",
  // 500, 50, 750) gives "LINE1 00500 00050 00500 00750".
  std::snprintf(buf, sizeof buf, "%-5.5s %05d %05d %05d %05d", command, row, from, row, to);
  return buf;
}

std::vector<std::string> heading(const char* title) {
  return {
      "* Demo ticket: positions in hundredths of an inch from the top left of the page",
      text("SAYC3", 30, 400, "TRIM(CHLINE)"),
      text("SAYC1", 110, 400, "TRIM(CHADDR1)+' '+TRIM(CHADDR2)"),
      text("SAYC1", 140, 400, "TRIM(CHADDR3)+'  เลขประจำตัวผู้เสียภาษี '+TRIM(CHTAXID)"),
      rule("LINE2", 180, 50, 750),
      text("SAYC2", 195, 400, title),
  };
}

std::vector<std::string> parties(int row) {
  // Rows are offsets from `row`: text at +0, +40 and +80 and a rule at +125, so parties(310) ends
  // with a rule at 435, before weighIn(455).
  return {
      text("FONT1", row, 60, "'ทะเบียนรถ  '+TRIM(WDATA->TRUCK)"),
      text("SAYL1", row, 740, "'ประเภท  '+TRIM(WDATA->CARTYPE)+' '+TRIM(CARTYPE->NAME)"),
      text("FONT1", row + 40, 60, "'ลูกค้า  '+TRIM(WDATA->COMPANY)+' '+TRIM(COMPANY->NAME)"),
      text("FONT1", row + 80, 60, "'สินค้า  '+TRIM(WDATA->PRODUCT)+' '+TRIM(PRODUCT->NAME)"),
      text("SAYL1", row + 80, 740, "'โครงการ  '+TRIM(WDATA->SUBCON)+' '+TRIM(SUBCON->NAME)"),
      rule("LINE1", row + 125, 50, 750),
  };
}

std::vector<std::string> weighIn(int row) {
  return {
      text("FONT1", row, 60, "'ชั่งเข้า  '+DTOC(WDATA->DAYIN)+'  '+WDATA->TMIN"),
      text("SAYL1", row, 740, "TRANSFORM(WDATA->W1,'999,999')+' กก.'"),
  };
}

std::vector<std::string> ticket1() {
  auto lines = heading("'บัตรชั่งน้ำหนักรถบรรทุก (ชั่งเข้า)'");
  lines.push_back(text("FONT1", 270, 60, "'เลขที่ชั่งเข้า  '+WDATA->TICKET1"));
  for (auto& l : parties(310)) lines.push_back(l);
  for (auto& l : weighIn(455)) lines.push_back(l);
  lines.push_back(rule("LINE1", 500, 50, 750));
  lines.push_back(text("FONT1", 520, 60, "'ผู้ชั่ง  '+TRIM(WDATA->STAFF)"));
  lines.push_back(text("SAYL1", 520, 740, "'ผู้ขับรถ ..............................'"));
  return lines;
}

std::vector<std::string> ticket2() {
  auto lines = heading("'บัตรชั่งน้ำหนักรถบรรทุก (ชั่งออก)'");
  // Repeats the weigh-in block at 455, adds the weigh-out weight at 495, then the net weight, the
  // amounts and the signatures down to row 865.
  lines.push_back(text("FONT1", 270, 60, "'เลขที่ชั่งเข้า  '+WDATA->TICKET1"));
  lines.push_back(text("SAYL1", 270, 740, "'เลขที่ชั่งออก  '+WDATA->TICKET2"));
  for (auto& l : parties(310)) lines.push_back(l);
  for (auto& l : weighIn(455)) lines.push_back(l);
  lines.push_back(text("FONT1", 495, 60, "'ชั่งออก  '+DTOC(WDATA->DAYOUT)+'  '+WDATA->TMOUT"));
  lines.push_back(text("SAYL1", 495, 740, "TRANSFORM(WDATA->W2,'999,999')+' กก.'"));
  lines.push_back(text("FONT2", 545, 60, "'น้ำหนักสุทธิ'"));
  lines.push_back(text("SAYL2", 545, 740, "TRANSFORM(NET,'999,999')+' กก.'"));
  lines.push_back(text("FONT1", 600, 60, "'('+TON(NET/1000)+')'"));
  lines.push_back(rule("LINE1", 645, 50, 750));
  lines.push_back(text("FONT1", 660, 60, "'ราคาต่อหน่วย  '+LTRIM(TRANSFORM(WDATA->PRICE,'999,999.99'))+' บาท'"));
  lines.push_back(text("SAYL1", 660, 560, "'จำนวนเงิน'"));
  lines.push_back(text("SAYL1", 660, 740, "TRANSFORM(AMOUNT,'999,999,999.99')"));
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

// The alternative ticket: a short slip for the driver.
std::vector<std::string> ticket3() {
  // One script serves both weighings: each IF on WDATA->STAT = '1' picks the weigh-in number and
  // W1, and otherwise the weigh-out number and NET.
  return {
      text("FONT2", 30, 50, "TRIM(CHLINE)"),
      text("FONT1", 90, 50, "'ใบรับรถ  '+IF(WDATA->STAT='1','ชั่งเข้า','ชั่งออก')"),
      text("FONT1", 130, 50, "'เลขที่  '+IF(WDATA->STAT='1',WDATA->TICKET1,WDATA->TICKET2)"),
      text("FONT1", 170, 50, "'ทะเบียนรถ  '+TRIM(WDATA->TRUCK)"),
      text("FONT1", 210, 50, "'น้ำหนัก  '+LTRIM(TRANSFORM(IF(WDATA->STAT='1',WDATA->W1,NET),'999,999'))+' กก.'"),
      rule("LINE1", 255, 50, 400),
  };
}

void write(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  std::string bytes;
  // The lines were already converted by text and rule, so nothing more is converted here.
  for (const auto& l : lines) bytes += l + "\r\n";
  bytes += '\x1a';
  writeFileAtomically(file.string(), bytes);
}

}  // namespace

void writeDemoTicketScripts(const std::filesystem::path& dir) {
  write(dir / "ticket1.txt", ticket1());
  write(dir / "ticket2.txt", ticket2());
  write(dir / "TICKET3.TXT", ticket3());
}

}  // namespace kelvo::admin
