// The print spooler (CUPS) as the program uses it: is a queue there and taking jobs, and
// hand it a file, printed (a PDF of recorded pages) or raw (a file the printer takes as it
// is). A job counts as printed once the spooler has accepted it and given it a number;
// what the printer does with it later is the spooler's business, as with any desktop
// program. The spooler is the one the environment names (CUPS_SERVER, client.conf), as
// for Qt's print dialog. Each call is one round trip to the spooler.
#pragma once

#include <string>

namespace kelvo::ui {

enum class QueueState {
  Ready,         // there, taking jobs, not stopped
  Stopped,       // there, but stopped by its administrator: jobs would wait unprinted
  NotAccepting,  // there, but refusing jobs
  Missing,       // no such queue (or no spooler)
};

// The state of the queue `name`; `message` gets the spooler's own words when it has some.
QueueState queueState(const std::string& name, std::string* message = nullptr);

struct Spooled {
  int job = 0;        // the spooler's job number; 0: not accepted
  std::string error;  // the spooler's reason when not accepted
  bool accepted() const { return job > 0; }
};

// Hands `file` to the queue as one job titled `title`: as a document to print (its type
// found by the spooler), or raw, passed to the printer untouched.
Spooled spoolFile(const std::string& queue, const std::string& file, const std::string& title, bool raw);

}  // namespace kelvo::ui
