/*
 * Lets the operator pick a day and asks the time service to make it the system date. Any outcome
 * other than success becomes a code page 874 message box, titled with the date-and-time section's
 * name.
 */
#include "shell/system_date.h"

#include "core/cp874.h"

namespace kelvo {

std::string systemDateMessage(SetDateOutcome outcome, const std::string& detail) {
  switch (outcome) {
    case SetDateOutcome::Done: return {};
    case SetDateOutcome::NetworkTime:
      return tis("เครื่องนี้ตั้งเวลาอัตโนมัติจากเครือข่าย จึงเปลี่ยนวันที่เองไม่ได้ ปิดการตั้งเวลาอัตโนมัติก่อน");
    case SetDateOutcome::NotPermitted: return tis("ไม่ได้รับอนุญาตให้เปลี่ยนวันที่ของระบบ ต้องยืนยันด้วยรหัสผู้ดูแลระบบ");
    case SetDateOutcome::Unavailable: return tis("ไม่พบบริการตั้งเวลาของระบบ (timedated) เปลี่ยนวันที่ไม่ได้");
    case SetDateOutcome::Failed: return tis("เปลี่ยนวันที่ของระบบไม่ได้: ") + toCp874Lossy(detail);
  }
  // Reached only for a value outside the listed outcomes, which then gives no message.
  return {};
}

void setSystemDate(Runtime& rt, DatePicker& picker, SystemDateService& service) {
  Date today = rt.clock().today();
  Date day = picker.pick("Select a date", today);
  // Closing the picker without a choice gives today back: the date stays what it is.
  if (day == today) return;
  std::string detail;
  // The service fills detail; only the Failed message shows it.
  SetDateOutcome outcome = service.setDate(day, detail);
  if (outcome != SetDateOutcome::Done)
    rt.messages().alert(systemDateMessage(outcome, detail), tis("  ส่วนกำหนดวันที่และเวลาของระบบ"));
}

}  // namespace kelvo
