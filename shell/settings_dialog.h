// The settings dialog (the main window's command VARSET): five pages of configuration variables
// and the two global ticket counters. The dialog has no cancel: however it closes, the values
// shown are taken, written to the configuration file in a fixed order, and the counters written
// to consec.
//
// Two things differ from writing back everything the dialog showed: the company name is
// always read again from the file (it is not edited here), and a counter is written only
// when the operator changed it, so numbers drawn by other workstations while the dialog was
// open are never given out again. consec is held exclusively only while the counters are
// read and written, never while the dialog is open.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/runtime.h"

namespace kelvo {

struct SettingField {
  std::string label;     // with the accelerator "&", code page 874
  std::string variable;  // the public variable; "COUNTER1"/"COUNTER2" are the consec counters
  std::string mask;      // picture mask of the field ("" none)
  int width = 0;         // the text is widened to (and cut at) this many characters
  std::string allowed;   // the one-character answers a field accepts ("123", "YN"), "" any
};

struct SettingPage {
  std::string title;
  std::vector<SettingField> fields;
};

class SettingsDialog {
 public:
  explicit SettingsDialog(Runtime& rt);
  static std::string title();        // "  ส่วนการกำหนดค่าตัวแปรต่างๆ"
  static std::string okLabel();      // "&ตกลง"
  static const std::vector<SettingPage>& pages();

  // Reads the counters under a short exclusive use of consec (10 s). False after the
  // "Variable dead lock !" box: the dialog does not open.
  bool open();
  // The text a field shows.
  const std::string& text(const std::string& variable) const { return texts_.at(variable); }
  // The operator leaves a field holding `typed`: the text is taken (upper-cased where the mask
  // says so) and true comes back, or false when it breaks the field's rule (the focus stays).
  bool leave(const std::string& variable, const std::string& typed);

  struct Closed {
    bool settingsWritten = false;  // false: the file could not be written (said in a box)
    bool countersWritten = false;  // false: consec was busy (said in a box)
  };
  // Takes the values shown and writes them.
  Closed close();

 private:
  Runtime& rt_;
  std::map<std::string, std::string> texts_;
  std::string counterShown_[2];
};

// Runs the settings dialog in its window: sound 7 when it opens, the window modal, close()
// however it ends.
class SettingsWindow {
 public:
  virtual ~SettingsWindow() = default;
  virtual void run(SettingsDialog& dialog) = 0;
};
void runSettings(Runtime& rt, SettingsWindow& window);

}  // namespace kelvo
