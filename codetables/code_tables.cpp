/*
 * Maps a code table number from 1 to 7 to its alias, the browser's title and list columns, and
 * decides whether the current user may change that table. codeTable checks the range, and each of
 * the other functions switches on codeTable(number).number, so a number outside 1 to 7 throws
 * std::out_of_range before any text is built. The Thai captions are converted to code page 874
 * through tis on every call.
 */
#include "codetables/code_tables.h"

#include <stdexcept>

#include "core/cp874.h"
#include "core/runtime.h"
#include "shell/trustee.h"

namespace kelvo {

namespace {

const std::vector<CodeTableInfo>& tables() {
  // The order is the table number: entry i holds number i + 1, which codeTable relies on when it
  // indexes by number - 1.
  static const std::vector<CodeTableInfo> t = {{1, "Company"}, {2, "Product"}, {3, "Cartype"}, {4, "TruckDT"},
                                               {5, "Subcon"},  {6, "Replist"}, {7, "Userlist"}};
  return t;
}

}  // namespace

const CodeTableInfo& codeTable(int number) {
  if (number < 1 || number > kCodeTableCount) throw std::out_of_range("code table " + std::to_string(number));
  // For example, number 4 gives index 3, {4, "TruckDT"}.
  return tables()[static_cast<std::size_t>(number - 1)];
}

std::string browserTitle(Runtime& rt, int number) {
  // Going through codeTable first rejects a bad number, so the default branch is reached only by
  // table 7.
  switch (codeTable(number).number) {
    case 1: return tis("  ส่วนจัดการตารางรหัสลูกค้า");
    case 2: return tis("  ส่วนจัดการตารางรหัสสินค้า");
    case 3: return tis("  ส่วนจัดการตารางรหัสประเภทการชั่ง");
    case 4: return tis("  ส่วนจัดการตารางรหัสทะเบียนรถ");
    // Table 5's title ends with the runtime variable CTABLE, read again on each call.
    case 5: return tis("  ส่วนจัดการตารางรหัส") + rt.vars().text("CTABLE");
    case 6: return tis("  ส่วนจัดการตารางรหัสรายงาน");
    default: return tis("  ส่วนจัดการตารางรหัสผู้ใช้โปรแกรม");
  }
}

std::vector<BrowseColumn> browserColumns(int number) {
  auto two = [](const char* code, const char* name) {
    return std::vector<BrowseColumn>{{tis(code), "CODE"}, {tis(name), "NAME"}};
  };
  switch (codeTable(number).number) {
    case 1: return two("  รหัสลูกค้า", "  ชื่อลูกค้า");
    case 2: return two("  รหัสสินค้า", "  ชื่อสินค้า");
    case 3: return two("  รหัสประเภท", "  ประเภทข้อมูลการชั่ง");
    // Only table 4 gives widths (120, 200, 80) and sets the extra flag on its WEIGHT column; the
    // others get CODE and NAME with BrowseColumn's defaults.
    case 4:
      return {{tis("  ทะเบียนรถ"), "CODE", 120},
              {tis("  รายการ"), "NAME", 200},
              {tis(" น้ำหนัก  "), "WEIGHT", 80, true}};
    case 5: return two("  รหัส", "  รายการ");
    case 6: return two("  รหัสรายงาน", "  ชื่อรายงาน");
    default: return two("  รหัสผู้ใช้โปรแกรม", "  ชื่อผู้ใช้โปรแกรม");
  }
}

bool mayChangeCodeTable(Runtime& rt, int number) {
  Trustee rights = Trustee::ofCurrentUser(rt);
  // Right 4 is needed for every table; the user table also needs right 14.
  return rights.has(4) && (number != kUserTable || rights.has(14));
}

}  // namespace kelvo
