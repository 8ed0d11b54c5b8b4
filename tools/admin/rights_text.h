// A user's rights as kelvo-admin shows them: each right held by its number and its label in
// the rights editor, "1 การบันทึกข้อมูลการชั่ง; 2 การจัดทำรายงานต่างๆ; 11 การพิมพ์บัตรชั่งซ้ำใหม่"
// (UTF-8), "none" when none is held. The numbers are those --rights takes.
#pragma once

#include <optional>
#include <string>

namespace kelvo::admin {

// `trustee` is the TRUSTEE field as stored (code page 874, 0x02 for a right held).
std::string rightsByName(const std::string& trustee);

// The trustee field for a list of right numbers as --rights takes it ("1,2,11", "1-4,11",
// "all", "" for none); nothing, with *error saying why, for a list that is not one.
std::optional<std::string> trusteeFromList(const std::string& list, std::string* error);

}  // namespace kelvo::admin
