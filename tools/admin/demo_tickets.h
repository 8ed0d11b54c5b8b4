// The demo site's ticket scripts: "ticket1.txt" (weigh-in), "ticket2.txt" (weigh-out) and
// "TICKET3.TXT" (the alternative ticket of the right click), Thai tickets with the
// company's heading, the codes and their names, both weighings, the net weight, the
// amounts and the amount in words.
#pragma once

#include <filesystem>

namespace kelvo::admin {

// Writes the three scripts into the table directory `dir` (code page 874, CR LF, a closing 0x1A).
void writeDemoTicketScripts(const std::filesystem::path& dir);

}  // namespace kelvo::admin
