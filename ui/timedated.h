// The system date through systemd's time service (org.freedesktop.timedate1 on the system
// bus): SetTime with interactive authentication, so polkit asks for an administrator.
// Nothing here runs as root. The program uses the system bus the environment names; a bus
// address given instead (a private bus with a mock service in the tests) is used as it is,
// whatever this process connected to before.
#pragma once

#include <string>

#include "shell/system_date.h"

namespace kelvo::ui {

class TimedatedService final : public SystemDateService {
 public:
  TimedatedService() = default;
  explicit TimedatedService(std::string busAddress) : busAddress_(std::move(busAddress)) {}
  SetDateOutcome setDate(Date day, std::string& detail) override;

 private:
  std::string busAddress_;
};

}  // namespace kelvo::ui
