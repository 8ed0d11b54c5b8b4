// A user's rights as kelvo-admin shows them: each right held by its number and its label in
// the rights editor, "1 การบันทึกข้อมูลการชั่ง; 2 การจัดทำรายงานต่างๆ; 11 การพิมพ์บัตรชั่งซ้ำใหม่"
// (UTF-8), "none" when none is held. The numbers are those --rights takes.
#pragma once

#include <string>

namespace kelvo::admin {

// `trustee` is the TRUSTEE field as stored (code page 874, 0x02 for a right held).
std::string rightsByName(const std::string& trustee);

}  // namespace kelvo::admin
