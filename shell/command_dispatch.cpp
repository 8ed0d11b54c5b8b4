/*
 * Handles a command in three steps. Exit and the two desktop programs are handled here. Otherwise
 * the window a subsystem registered through provide runs it, and without one an information box
 * appears.
 */
#include "shell/command_dispatch.h"

#include "core/cp874.h"
#include "core/runtime.h"
#include "shell/main_window.h"

namespace kelvo {

std::string CommandDispatch::notAvailableText() { return tis("คำสั่งนี้ยังไม่มีในรุ่นนี้ของโปรแกรม"); }

void CommandDispatch::run(const Command& c) {
  CallFrame frame(rt_, "DISPATCH");
  switch (c.id) {
    case CommandId::Exit:
      if (closeMainWindow_) closeMainWindow_();
      return;
    case CommandId::Calc:
    case CommandId::Notepad:
      // Starts the program under its commandName, so Notepad starts "notepad".
      if (!rt_.launcher().start(commandName(c.id), {}))
        rt_.messages().alert(tis("ไม่พบโปรแกรม ") + commandName(c.id) + tis(" ในเครื่องนี้"), "  " + commandName(c.id));
      return;
    default: break;
  }
  if (auto it = windows_.find(c.id); it != windows_.end()) {
    it->second(c);
    return;
  }
  rt_.messages().info(notAvailableText(), "  " + commandCaption(c, rt_.vars().text("CTABLE")));
}

}  // namespace kelvo
