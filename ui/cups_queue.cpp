/*
 * Asks CUPS about a named queue and hands files to it for printing. Each function works on the
 * default connection and frees what CUPS allocated for it before returning.
 */
#include "ui/cups_queue.h"

#include <cups/cups.h>

#include <cstring>

namespace kelvo::ui {

QueueState queueState(const std::string& name, std::string* message) {
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
  if (!dest) {
    // An unknown queue is reported as Missing, with CUPS's last error text when there is one.
    if (message) *message = cupsLastErrorString() ? cupsLastErrorString() : "";
    return QueueState::Missing;
  }
  const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
  const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  const char* text = cupsGetOption("printer-state-message", dest->num_options, dest->options);
  if (message) *message = text ? text : "";
  QueueState out = QueueState::Ready;
  // Not accepting takes precedence over stopped, so a queue that is both is reported as
  // NotAccepting.
  if (accepting && std::strcmp(accepting, "false") == 0)
    out = QueueState::NotAccepting;
  else if (state && std::strcmp(state, "5") == 0)  // IPP_PSTATE_STOPPED
    out = QueueState::Stopped;
  cupsFreeDests(1, dest);
  return out;
}

Spooled spoolFile(const std::string& queue, const std::string& file, const std::string& title, bool raw) {
  cups_option_t* options = nullptr;
  int count = 0;
  if (raw) count = cupsAddOption("raw", "true", count, &options);
  Spooled out;
  out.job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.c_str(), file.c_str(), title.c_str(), count, options);
  // A job number that is not positive is stored as 0, so accepted() holds exactly when the spooler
  // returned a real job.
  if (out.job <= 0) {
    out.job = 0;
    const char* why = cupsLastErrorString();
    out.error = why && *why ? why : "the spooler refused the job";
  }
  cupsFreeOptions(count, options);
  return out;
}

}  // namespace kelvo::ui
