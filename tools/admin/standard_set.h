// The standard set of layouts every new site starts with, so that it prints a ticket and runs
// a report from its first day: the ticket scripts "ticket1.txt" (weigh-in), "ticket2.txt"
// (weigh-out and single weighing) and "TICKET3.TXT" (the alternative ticket of the right
// click), the weighing reports DAILY (a line program by customer), MONTHLY (by day),
// CUSTOMER, PRODUCT and SUMMARY (column reports), "inproc.txt" (pending vehicles) and the
// code table reports COD01..COD07, each listed in Replist. docs/formats.md shows them.
//
// The files are the site's own afterwards: an existing file of the same name (in any letter
// case) is kept as it is, and an existing Replist code keeps its name.
#pragma once

#include <string>
#include <vector>

#include "core/runtime.h"

namespace kelvo::admin {

// What was installed and what was kept, for the command's output.
struct StandardSetResult {
  std::vector<std::string> written;  // file names (UTF-8) and "Replist CODE"
  std::vector<std::string> kept;     // files that were there already
};

// Writes the files into the table directory `prefix` (configuration form, ends with a
// backslash) of `rt`'s site and adds the Replist rows. Throws on a file or table it cannot
// write; files written before stay (the caller decides whether the site survives).
StandardSetResult installStandardSet(Runtime& rt, const std::string& prefix);

// A per-type weigh-out ticket for weighing type `code` whose weighings are not charged
// (price basis "0"): `code`'s first 7 characters + "2.txt", the weights without amounts.
// Kept when it exists. Returns the file name, empty when it was kept.
std::string installNoChargeTicket(Runtime& rt, const std::string& prefix, const std::string& code);

}  // namespace kelvo::admin
