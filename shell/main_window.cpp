/*
 * Holds the main window's menu bar, button bar and clickable picture areas as tables built once in
 * the constructor from CTABLE and CHLINE. Menu entries, buttons and picture areas each carry a
 * right number, and choices reach choose(), which tests the right through Trustee and runs the
 * command through the CommandRunner inside a "MAINMENU" call frame. commandCaption searches a
 * freshly built menu, so it gives the same captions as the window's menu.
 */
#include "shell/main_window.h"

#include <functional>

#include "core/cp874.h"
#include "core/runtime.h"
#include "devices/sounds.h"
#include "shell/trustee.h"

namespace kelvo {

namespace {

// Labels and status texts go through tis so the entries hold them as the code-page-874 bytes the
// header requires.
MenuEntry item(const char* label, const char* status, int right, Command c) {
  return MenuEntry{tis(label), tis(status), right, c, {}};
}
MenuEntry submenu(const char* label, const char* status, std::vector<MenuEntry> children) {
  return MenuEntry{tis(label), tis(status), 0, std::nullopt, std::move(children)};
}
// An empty label, no command and no children is exactly what MenuEntry::separator() tests for.
MenuEntry separator() { return MenuEntry{}; }

Command cmd(CommandId id, int arg = 0) { return Command{id, arg}; }

std::vector<MenuEntry> buildMenu(const std::string& fourthTable) {
  using C = CommandId;
  // The fourth code table is named by the configuration, so its label is "&" plus that name (its
  // first character becomes the accelerator) and it runs POPCODE 5 between the fixed tables 4 and
  // 6.
  MenuEntry fourth{"&" + fourthTable, tis("ส่วนกำหนดรหัส") + fourthTable, 4, cmd(C::POPCODE, 5), {}};
  // Right 0 marks entries anyone may use: the printer settings, NotePad and exit.
  return {
      item("&บันทึกการชั่ง", "ส่วนบันทึกการชั่งรถบรรทุก", 1, cmd(C::PROCESS)),
      submenu("&รายงาน", "ส่วนการทำรายงานต่างๆ",
              {item("รายงาน&ข้อมูลการชั่ง", "ส่วนจัดทำรายงานข้อมูลการชั่ง", 2, cmd(C::REPORT)), separator(),
               item("รายงาน&รถค้างชั่ง", "ส่วนจัดทำรายงานข้อมูลรถรอการชั่งออก", 2, cmd(C::INREPORT)), separator(),
               item("รายงาน&ตารางรหัส", "ส่วนจัดทำรายงานตารางรหัสต่างๆ", 2, cmd(C::CODREPORT)), separator(),
               item("&บันทึกการแก้ไข", "ส่วนข้อมูลบันทึกการแก้ไข", 3, cmd(C::AUDITLIST))}),
      submenu("&ตารางรหัส", "ส่วนกำหนดรหัสข้อมูลต่างๆ",
              {item("รหัส&บริษัท", "ส่วนกำหนดรหัสบริษัท", 4, cmd(C::POPCODE, 1)),
               item("รหัส&สินค้า", "ส่วนกำหนดรหัสสินค้า", 4, cmd(C::POPCODE, 2)),
               item("&ประเภท", "ส่วนกำหนดประเภทของการชั่ง", 4, cmd(C::POPCODE, 3)),
               item("&ทะเบียนรถ", "ส่วนกำหนดรหัสทะเบียนรถบรรทุก", 4, cmd(C::POPCODE, 4)), fourth, separator(),
               item("&รายงาน", "ส่วนกำหนดรหัสและชื่อของรายงาน", 4, cmd(C::POPCODE, 6)), separator(),
               item("&ผู้ใช้โปรแกรม", "ส่วนกำหนดรหัสผู้ใช้โปรแกรม", 4, cmd(C::POPCODE, 7))}),
      submenu("แ&ฟ้มข้อมูล", "ส่วนจัดการระบบแฟ้มข้อมูล",
              {item("&บำรุงรักษา", "ส่วนบำรุงรักษาแฟ้มข้อมูล", 5, cmd(C::FGINDEX)), separator(),
               submenu("&ทำสำเนา", "ส่วนการทำสำเนาแฟ้มข้อมูลและตารางรหัส",
                       {item("สำเนา&ข้อมูล", "ส่วนการทำสำเนาแฟ้มข้อมูลการชั่ง", 6, cmd(C::FGBACKUP)), separator(),
                        item("สำเนา&รหัส", "ส่วนการทำสำเนาแฟ้มตารางรหัส", 6, cmd(C::FCBACKUP))}),
               item("&ลบข้อมูล", "ส่วนการสั่งลบข้อมูลการชั่ง", 6, cmd(C::FGDELETE)),
               submenu("&อ่านข้อมูล", "ส่วนการอ่านข้อมูลการชั่งและตารางรหัส",
                       {item("อ่าน&ข้อมูลการชั่ง", "ส่วนการอ่านข้อมูลการชั่งจากสำเนา", 6, cmd(C::FGRESTORE)),
                        separator(),
                        item("อ่านตาราง&รหัส", "ส่วนการอ่านตารางรหัสจากสำเนา", 6, cmd(C::FCRESTORE))}),
               separator(),
               item("โอนผ่าน Modem", "ส่วนการโอนข้อมูลการชั่งผ่านทาง Modem", 7, cmd(C::FSERVER)),
               item("อ่านผ่าน Modem", "ส่วนการอ่านข้อมูลการชั่งผ่านทาง Modem", 8, cmd(C::FCLIENT))}),
      submenu("&กำหนดค่า", "ส่วนการกำหนดและตั้งค่าตัวแปรต่างๆ",
              {item("&วันที่/เวลา", "ส่วนกำหนดค่าวันที่และเวลาของระบบ", 9, cmd(C::DTSET)),
               item("กำหนด&ค่าระบบ", "ส่วนกำหนดค่าตัวแปรของระบบ", 10, cmd(C::VARSET)), separator(),
               item("เครื่อง&พิมพ์", "ส่วนการตั้งค่าเครื่องพิมพ์", 0, cmd(C::PRNSET)), separator(),
               item("อักษรรายงาน #1", "ส่วนกำหนดรูปแบบอักษรข้อมูลรายงาน", 13, cmd(C::FONTSEL, 1)),
               item("อักษรรายงาน #2", "ส่วนกำหนดรูปแบบอักษรกลุ่มรายงาน", 13, cmd(C::FONTSEL, 2)),
               item("อักษรรายงาน #3", "ส่วนกำหนดรูปแบบอักษรหัวรายงาน", 13, cmd(C::FONTSEL, 3)), separator(),
               item("อักษรบัตรชั่ง #1", "ส่วนกำหนดรูปแบบอักษรบัตรชั่ง #1", 13, cmd(C::FONTSEL, 4)),
               item("อักษรบัตรชั่ง #2", "ส่วนกำหนดรูปแบบอักษรบัตรชั่ง #2", 13, cmd(C::FONTSEL, 5)),
               item("อักษรบัตรชั่ง #3", "ส่วนกำหนดรูปแบบอักษรบัตรชั่ง #3", 13, cmd(C::FONTSEL, 6)), separator(),
               item("&NotePad", "ส่วนเรียกใช้ Text editor", 0, cmd(C::Notepad))}),
      item("&ออกจากโปรแกรม", "เสร็จการทำงานและออกจากโปรแกรม", 0, cmd(C::Exit)),
  };
}

std::vector<ButtonEntry> buildButtons() {
  using C = CommandId;
  // The picture names are kept as given while status and tooltip are converted; group true starts
  // a new group of buttons before this one.
  auto b = [](const char* pic, const char* status, const char* tip, int right, Command c, bool group) {
    return ButtonEntry{pic, tis(status), tis(tip), right, c, group};
  };
  return {
      b("Process.bmp", "ส่วนบันทึกการชั่งรถบรรทุก", "บันทึกการชั่ง", 1, cmd(C::PROCESS), true),
      b("Report2.bmp", "ส่วนจัดทำรายงาน", "รายงาน", 2, cmd(C::REPORT), false),
      b("Comms.bmp", "ส่วนการโอนข้อมูลผ่าน Modem", "โอนข้อมูลผ่าน Modem", 7, cmd(C::FSERVER), true),
      b("Modem.bmp", "ส่วนการอ่านข้อมูลผ่าน Modem", "อ่านข้อมูลผ่าน Modem", 8, cmd(C::FCLIENT), false),
      b("Prjadd.bmp", "ส่วนซ่อมบำรุงรักษาแฟ้มข้อมูล", "บำรุงรักษา", 5, cmd(C::FGINDEX), true),
      b("Timer.bmp", "ส่วนกำหนดวันที่และเวลาของระบบ", "ตั้งวันและเวลา", 9, cmd(C::DTSET), false),
      b("Folder.bmp", "ส่วนกำหนดค่าตัวแปรของระบบ", "ตั้งค่าตัวแปร", 10, cmd(C::VARSET), false),
      b("Calc.bmp", "เรียกใช้เครื่องคิดเลข", "เครื่องคิดเลข", 0, cmd(C::Calc), true),
      b("report.bmp", "กำหนดและตั้งค่าเครื่องพิมพ์", "ตั้งค่าเครื่องพิมพ์", 0, cmd(C::PRNSET), false),
      b("newfile.bmp", "เรียกใช้ Text Editor", "TextEdit", 0, cmd(C::TEXTEDIT), false),
      b("door.bmp", "เสร็จการทำงานและออกจากโปรแกรม", "ออกจากโปรแกรม", 0, cmd(C::Exit), true),
  };
}

}  // namespace

MainWindow::MainWindow(Runtime& rt, CommandRunner& runner) : rt_(rt), runner_(runner) {
  // Read once, so a later change to CHLINE does not reach the title or banner.
  const std::string company = rt_.vars().text("CHLINE");
  menu_ = buildMenu(rt_.vars().text("CTABLE"));
  buttons_ = buildButtons();
  // Fields are x1, y1, x2, y2, right, command: the first rectangle runs PROCESS with right 1, the
  // second REPORT with right 2.
  areas_ = {{130, 130, 280, 260, 1, cmd(CommandId::PROCESS)}, {460, 310, 570, 380, 2, cmd(CommandId::REPORT)}};
  title_ = tis(" โปรแกรมเครื่องชั่งรถบรรทุก : ") + company;
  banner_ = tis("โปรแกรมชั่งรถบรรทุกสำหรับ  ") + company;
}

std::string MainWindow::creditLine() { return tis("โปรแกรมชั่งรถบรรทุก Kelvo สำหรับ Linux"); }

bool MainWindow::granted(int right) const {
  // Right 0 or below never consults Trustee; other rights are asked of the current user's trustee
  // anew on each call.
  if (right <= 0) return true;
  return Trustee::ofCurrentUser(rt_).has(right);
}

void MainWindow::refuse() { rt_.messages().info(tis("คุณไม่มีอำนาจในหัวข้อนี้"), "Information"); }

void MainWindow::choose(int right, const Command& c) {
  if (!granted(right)) {
    refuse();
    return;
  }
  // The frame object lives until run returns, so the whole command runs inside the "MAINMENU"
  // frame.
  CallFrame frame(rt_, "MAINMENU");
  runner_.run(c);
}

void MainWindow::dateTimeSettings() {
  if (!granted(kDateTimeRight)) {
    refuse();
    return;
  }
  // Same frame as choose(), around starting the system's date and time settings.
  CallFrame frame(rt_, "MAINMENU");
  rt_.launcher().start("Control date/time", {});
}

void MainWindow::clickPicture(int x, int y) {
  for (const PictureArea& a : areas_) {
    // Bounds are inclusive, so (130, 130) runs PROCESS; the first matching area wins and a click
    // outside every area does nothing.
    if (x >= a.x1 && x <= a.x2 && y >= a.y1 && y <= a.y2) {
      choose(a.right, a.command);
      return;
    }
  }
}

bool MainWindow::confirmExit(ExitDialog& dialog) {
  CallFrame frame(rt_, "FINISH");
  // Sound 8 plays before the dialog opens; sound 9 plays only when the operator confirms.
  playEventSound(rt_, 8);
  bool confirmed = dialog.confirm(tis("  ออกจากโปรแกรม"), tis("คุณต้องการออกจากโปรแกรม"), "bitmaps\\goodbye.bmp");
  if (confirmed) playEventSound(rt_, 9, 0);
  return confirmed;
}

std::string commandCaption(const Command& c, const std::string& fourthTable) {
  // Held in a std::function so the lambda can call itself on each entry's children, searching
  // depth first in menu order.
  std::function<std::optional<std::string>(const std::vector<MenuEntry>&)> find =
      [&](const std::vector<MenuEntry>& entries) -> std::optional<std::string> {
    for (const MenuEntry& e : entries) {
      // Commands are compared whole with ==, and the first entry in menu order that matches gives
      // the caption.
      if (e.command && *e.command == c) {
        std::string label;
        // Every "&" is dropped, so "&NotePad" gives "NotePad".
        for (char ch : e.label)
          if (ch != '&') label += ch;
        return label;
      }
      if (auto found = find(e.children)) return found;
    }
    return std::nullopt;
  };
  // Commands found only on buttons, such as Calc or TEXTEDIT, fall back to commandName.
  return find(buildMenu(fourthTable)).value_or(commandName(c.id));
}

}  // namespace kelvo
