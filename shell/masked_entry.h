// The editing rules of an entry field with a picture mask, toolkit-free: what the field
// shows, what a typed character becomes at a position, and the value the text stands for.
// ui/masked_field draws it as a line edit and adds the validation on leaving.
//
// Text with a template ("99:99:99", "!", "9999999999" on a text field): each template
// position takes only what its mask character allows ("9" a digit, "!" any character in
// upper case) and the literals stand where they are; "@!" alone upper-cases free text up to
// the field width. Numbers ("999,999.99"): the operator types digits, a sign and the
// decimal point; the field shows the number through the picture once left. Dates: typed
// over "99/99/9999" and read as dd/mm/yyyy.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/value.h"
#include "storage/expr/picture.h"

namespace kelvo {

class MaskedEntry {
 public:
  enum class Kind { Text, Number, Date };
  enum class Align { Left, Right, Centre };

  // `width` is the variable's width in characters (a text field's, a number's).
  MaskedEntry(std::string_view picture, Kind kind, int width, int decimals = 0);

  Kind kind() const { return kind_; }
  Align align = Align::Left;
  bool password = false;  // shown as "*" per character
  bool upper() const { return picture_.upper(); }
  // How many characters the field holds.
  std::size_t length() const { return length_; }

  // The field's text for a value, as shown when the field is not being edited.
  std::string display(const Value& v) const;
  // What the field shows of `text` (the stars of a password).
  std::string shown(std::string_view text) const;

  // A character typed at `pos` of `text`: the new text and cursor, or nullopt when the
  // position or the character is refused. Template literals are stepped over.
  struct Edit {
    std::string text;
    std::size_t cursor = 0;
  };
  std::optional<Edit> type(std::string_view text, std::size_t pos, char c) const;
  // Backspace before `pos`.
  Edit backspace(std::string_view text, std::size_t pos) const;

  // The value `text` stands for (a number without its commas, a date dd/mm/yyyy, the text
  // blank-padded to the width); nullopt when it is no valid value (a date like 31/02/2026).
  std::optional<Value> value(std::string_view text) const;

 private:
  bool positional() const { return kind_ != Kind::Number && !template_.empty(); }

  Picture picture_;
  Kind kind_;
  int width_;
  int decimals_;
  std::string template_;
  std::size_t length_;
};

}  // namespace kelvo
