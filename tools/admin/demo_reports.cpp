/*
 * Writes the demo site's six report definition files and registers three of their codes in the
 * Replist table. Each definition is a UTF-8 literal that writeText passes through tis, gives CR LF
 * line ends and closes with a 0x1A byte before writing it under the runtime's resolved path.
 * writeDemoReports writes the files first. It then opens Replist in the current work area, appends
 * only the codes it does not find, commits and closes every work area.
 */
#include "tools/admin/demo_reports.h"

#include <fstream>
#include <stdexcept>

#include "core/cp874.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"

namespace kelvo::admin {

namespace {

// A detail column report (WDAILY): the day's weighings grouped by customer, net weight and amount
// totalled per customer, per page and in all.
const char* const kDaily =
    "INDEX COMPANY+DTOS(DAYOUT)+TMOUT\n"
    "GROUP COMPANY\n"
    "GHEAD 'ลูกค้า '+TRIM(COMPANY)+'  '+TRIM(COMNAME)\n"
    "GFOOT รวม\n"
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

// The month by product, in detail.
const char* const kMonthly =
    "INDEX PRODUCT+DTOS(DAYOUT)+TMOUT\n"
    "GROUP PRODUCT\n"
    "GHEAD 'สินค้า '+TRIM(PRODUCT)+'  '+TRIM(PRONAME)\n"
    "GFOOT รวมสินค้า\n"
    "CT 01 วันที่ออก\n"
    "CD101 DAYOUT\n"
    "CT 02 ลูกค้า\n"
    "CD102 COMNAME\n"
    "CSZ02 24\n"
    "CT 03 น้ำหนักสุทธิ\n"
    "CD303 NET\n"
    "CP 03 99,999,999\n"
    "CSZ03 11\n"
    "CT 04 จำนวนเงิน\n"
    "CD304 GTOTAL\n"
    "CP 04 999,999,999.99\n"
    "CSZ04 14\n";

// The summary form (code beginning with "S"): one line per product.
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

// A line-program report (code beginning with "D": DAILY) by customer with running sums.
const char* const kLines =
    "I,INDEX WDATA->COMPANY+DTOS(WDATA->DAYOUT)+WDATA->TMOUT\n"
    "I,GROUP WDATA->COMPANY\n"
    "I,BLOCK WDATA->COMPANY\n"
    "I,LEFTM 00030\n"
    "H,LF,SAYC2,00375,ALLTRIM(CHLINE)\n"
    "H,LF,SAYC1,00375,'รายงานการชั่งแยกตามลูกค้า'\n"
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

// Uses the same line form as kLines but has no I,INDEX, GROUP or BLOCK lines. Its heading prints
// CREPNAME with the current date and time instead of a date range, and its details show the
// weigh-in fields TICKET1, DAYIN, TMIN and W1.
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
    "D,NF,SAYR1,00460,LEFT(COMPANY->NAME,24)\n"
    "D,NF,SAYL1,00750,TRANSFORM(WDATA->W1,'999,999')\n"
    "T,LH,LINE1,00000,00750\n"
    "T,LF,SAYR1,00000,'รวม '+LTRIM(STR(NITEM))+' คัน'\n";

const char* const kCustomers =
    "H,LF,SAYC2,00375,ALLTRIM(CHLINE)\n"
    "H,LF,SAYC1,00375,TRIM(CREPNAME)\n"
    "H,LH,LINE1,00000,00750\n"
    "H,LF,SAYR1,00000,'รหัส'\n"
    "H,NF,SAYR1,00150,'ชื่อลูกค้า'\n"
    "H,LH,LINE1,00000,00750\n"
    "D,LF,SAYR1,00000,TRIM(WDATA->CODE)\n"
    "D,NF,SAYR1,00150,TRIM(WDATA->NAME)\n"
    "T,LH,LINE1,00000,00750\n"
    "T,LF,SAYR1,00000,'รวม '+LTRIM(STR(NITEM))+' รายการ'\n";

// Builds the whole file in memory: every LF in the output of tis gets a CR before it, and one 0x1A
// ends it. For example, A LF B LF becomes A CR LF B CR LF 0x1A.
void writeText(Runtime& rt, const std::string& name, const char* utf8) {
  std::string bytes;
  for (char c : tis(utf8)) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  bytes += '\x1A';
  // The name is resolved through the runtime's paths, so the prefix decides the folder; an
  // existing file is truncated.
  std::ofstream f(rt.paths().resolve(name), std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + name);
}

}  // namespace

void writeDemoReports(Runtime& rt, const std::string& prefix) {
  writeText(rt, prefix + "WDAILY.txt", kDaily);
  writeText(rt, prefix + "MONTHLY.txt", kMonthly);
  writeText(rt, prefix + "SUMMARY.txt", kSummary);
  writeText(rt, prefix + "DAILY.txt", kLines);
  writeText(rt, prefix + "inproc.txt", kPending);
  writeText(rt, prefix + "COD02.txt", kCustomers);

  // The result is dereferenced directly, so Replist must be among the tables findTable knows.
  const TableDef& def = *findTable("Replist");
  // Opens Replist with its first index, leaving it in the current work area that the next line
  // picks up; a failed open throws before any record is touched.
  if (!OPEN(rt, prefix, def.file, def.indexes.front().key, true, def.file, def.indexes.front().file))
    throw std::runtime_error("cannot open Replist");
  WorkArea& replist = workAreas(rt).current();
  const std::pair<const char*, const char*> codes[] = {{"SUMMARY", "สรุปยอดตามสินค้า"},
                                                       {"WDAILY", "รายงานการชั่งประจำวันแยกตามลูกค้า"},
                                                       {"COD02", "ทะเบียนลูกค้า"}};
  for (const auto& [code, name] : codes) {
    // A code that seek already finds is skipped, so a second run appends no duplicates.
    if (replist.seek(code, false)) continue;
    if (!ADD_REC(rt, 0)) throw std::runtime_error("cannot append to Replist");
    replist.setField("CODE", Value::text(code));
    replist.setField("NAME", Value::text(tis(name)));
  }
  // Commits once after all appends, then closes every work area so the runtime is left with
  // nothing open.
  replist.commit();
  workAreas(rt).closeAll();
}

}  // namespace kelvo::admin
