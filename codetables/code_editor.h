// The record editors of the seven code tables: one presenter, CodeEditor,
// whose fields, labels, pictures and checks come from the table number. The browser's editRecord
// runs one through runCodeEditor; ui/code_editor_view draws it.
//
// Saving works under the table's lock: the duplicate check runs again there (two
// workstations adding the same code at once), and a changed record gets only the fields the
// operator changed, so numbers another workstation drew meanwhile (a weighing type's QIN and
// QOUT, a truck's WEIGHT) are not written back as they were when the editor opened.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.h"
#include "storage/table_defs.h"  // codeIsFileSafe

namespace kelvo {

class Runtime;
class CodeBrowser;
class CodeTableWindows;
class WorkArea;

struct EditorField {
  enum class Check { None, Code, NotEmpty, Factor };
  std::string name;     // the table's field
  std::string label;    // code-page-874; empty for the second line of a pair
  std::string picture;  // "" = none
  Check check = Check::None;
  bool readOnly = false;
  std::string hint;     // a label after the entry
  int width = 0;        // the field's width in characters
  bool numeric = false;
  int decimals = 0;
};

class CodeEditor {
 public:
  // Opens on the browser's current record (changing) or on a blank new one (adding); the
  // table is the browser's current work area.
  CodeEditor(Runtime& rt, CodeTableWindows& windows, int table, bool adding);

  int table() const { return table_; }
  bool adding() const { return adding_; }
  std::string title() const { return title_; }
  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<EditorField>& fields() const { return fields_; }
  // Field i as its entry shows it (numbers through their picture).
  std::string text(std::size_t i) const;
  const Value& value(std::size_t i) const { return buffers_[i]; }

  // Leaving field i with the text typed: stores it and runs the field's validation. False
  // keeps the focus in the field.
  bool leave(std::size_t i, std::string_view typed);
  // Stores field i without validating (the entry changed but has not been left yet).
  void set(std::size_t i, std::string_view typed);

  // The user editor's "ร&หัสผ่าน" and "&อำนาจ": only when changing an existing user and the
  // current user holds right 14.
  bool hasPasswordButtons() const { return passwordButtons_; }
  void password();
  void rights();

  // "&บันทึก": true when the editor closes (saved, or nothing to save for an empty code);
  // false when it stays open (a duplicate code found at saving, or a field refused).
  bool save();
  // "&ยกเลิก" or the close box: closes without saving or validating.
  void cancel() { closing_ = true; }
  bool closing() const { return closing_; }
  bool saved() const { return saved_; }

 private:
  bool validate(std::size_t i);
  bool codeFits(std::string_view code);
  std::string codeBuffer() const;
  void write(WorkArea& w, bool all);

  Runtime& rt_;
  CodeTableWindows& windows_;
  int table_;
  bool adding_;
  std::string title_;
  int width_ = 400, height_ = 200;
  std::vector<EditorField> fields_;
  std::vector<Value> buffers_;
  std::vector<Value> original_;
  std::string oldCode_;
  std::uint32_t recno_ = 0;
  bool passwordButtons_ = false;
  bool closing_ = false;
  bool saved_ = false;
};

// The editing cycle of the record editor for the browser's table: runs the editor window,
// then repositions the list (showWithRecordsAbove after a new record) or returns to the
// record that was highlighted.
void runCodeEditor(CodeBrowser& browser, CodeTableWindows& windows, bool adding);

}  // namespace kelvo
