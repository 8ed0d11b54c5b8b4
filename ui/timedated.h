// The system date through systemd's time service (org.freedesktop.timedate1 on the system
// bus): SetTime with interactive authentication, so polkit asks for an administrator.
// Nothing here runs as root. The bus address comes from the environment as usual, which
// is how the tests put a mock service in its place.
#pragma once

#include "shell/system_date.h"

namespace kelvo::ui {

class TimedatedService final : public SystemDateService {
 public:
  SetDateOutcome setDate(Date day, std::string& detail) override;
};

}  // namespace kelvo::ui
