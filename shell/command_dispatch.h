// The program's CommandRunner: each command opens its window; a command whose window this
// version does not have yet says so in a box. The calculator and the text editor start as
// desktop programs without waiting; Exit asks the main window to close.
#pragma once

#include <functional>
#include <map>

#include "shell/commands.h"

namespace kelvo {

class Runtime;

class CommandDispatch final : public CommandRunner {
 public:
  using Window = std::function<void(const Command&)>;

  // One per workstation: rt.component<CommandDispatch>(); the main window's view tells it
  // how to close the window.
  explicit CommandDispatch(Runtime& rt) : rt_(rt) {}
  CommandDispatch(Runtime& rt, std::function<void()> closeMainWindow)
      : rt_(rt), closeMainWindow_(std::move(closeMainWindow)) {}
  void setCloser(std::function<void()> closeMainWindow) { closeMainWindow_ = std::move(closeMainWindow); }

  // The window that carries out `id` (each subsystem registers its own).
  void provide(CommandId id, Window w) { windows_[id] = std::move(w); }

  void run(const Command& c) override;

  // "This command is not available in this version", with the command's name in the title.
  static std::string notAvailableText();

 private:
  Runtime& rt_;
  std::function<void()> closeMainWindow_;
  std::map<CommandId, Window> windows_;
};

}  // namespace kelvo
