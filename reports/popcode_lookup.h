// The report dialogs' code look-up through the code table browser: an existing code is
// accepted at once, any other opens the browser (browseCodeTable's look-up mode) on the nearest
// code for the operator to choose from; Escape refuses and keeps the typed code.
#pragma once

#include "codetables/code_browser.h"
#include "codetables/code_tables.h"
#include "reports/report_dialogs.h"

namespace kelvo::reports {

class PopcodeLookup final : public CodeLookup {
 public:
  explicit PopcodeLookup(CodeTableWindows& windows) : windows_(windows) {}
  // True when a code was accepted: `code` becomes the table's CODE and the table stands on
  // its record. The work area current before is current again afterwards.
  bool lookUp(Runtime& rt, int table, std::string& code) override;
  bool browse(Runtime& rt, int table, std::string& code) override;

 private:
  bool run(Runtime& rt, int table, std::string& code, bool browse);
  CodeTableWindows& windows_;
};

}  // namespace kelvo::reports
