// Starts a program detached, not waiting for it (QProcess::startDetached).
#pragma once

#include "core/services.h"

namespace kelvo::ui {

class DetachedLauncher final : public ProgramLauncher {
 public:
  bool start(const std::string& program, const std::vector<std::string>& args) override;
};

}  // namespace kelvo::ui
