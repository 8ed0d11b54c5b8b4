// The system date (the main window's command DTSET): the operator picks a day and the operating
// system's date becomes that day, keeping the time of day. On Linux the clock is set through
// the system's time service, which asks for an administrator's authentication itself; the
// program never runs as root for it. Every way this can fail is said in a box.
#pragma once

#include <optional>
#include <string>

#include "core/date.h"
#include "core/runtime.h"

namespace kelvo {

enum class SetDateOutcome {
  Done,
  NetworkTime,   // the clock follows network time; the date cannot be set by hand
  NotPermitted,  // the administrator's authentication was refused or not given
  Unavailable,   // no time service on this system
  Failed,        // anything else (the service's reason in `detail`)
};

class SystemDateService {
 public:
  virtual ~SystemDateService() = default;
  // Sets the date to `day`, the time of day staying as it is.
  virtual SetDateOutcome setDate(Date day, std::string& detail) = 0;
};

class DatePicker {
 public:
  virtual ~DatePicker() = default;
  // The date picker captioned `caption` on `today`; `today` again when closed without a click.
  virtual Date pick(const std::string& caption, Date today) = 0;
};

// The message for an outcome other than Done (code page 874).
std::string systemDateMessage(SetDateOutcome outcome, const std::string& detail);

void setSystemDate(Runtime& rt, DatePicker& picker, SystemDateService& service);

}  // namespace kelvo
