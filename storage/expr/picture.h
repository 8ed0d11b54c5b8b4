// Numbers and other values as text, with and without a picture mask: the one place that
// decides how a value looks, used by TRANSFORM and STR, the report columns, the ticket
// texts and the input fields of the windows.
//
// A picture is an optional function part ("@" and letters: "!" upper case, "Z" blank when
// zero, "B" left-aligned, "R" template literals inserted rather than stored), a blank, and
// a template. In a number's template each "9" or "#" is a digit position, "," shows only
// with a digit to its left, "." is the decimal point, other characters stand as written;
// the result has exactly the template's length. A text's template is positional, as the
// window fields store it ("99:99:99" holds "08:15:00"): a mask character takes the text's
// character at that position ("!" in upper case), any other character is the literal.
// Cheap: one pass over the template, no allocation beyond the result.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/value.h"

namespace kelvo {

// A number without a picture: its own width and decimals, asterisks when it does not fit.
std::string numberText(const Number& n);

class Picture {
 public:
  explicit Picture(std::string_view picture);

  bool upper() const { return upper_; }          // @! (or every template position is "!")
  bool blankWhenZero() const { return blankZero_; }  // @Z
  bool leftAligned() const { return left_; }     // @B
  bool insertsLiterals() const { return insert_; }  // @R
  std::string_view mask() const { return mask_; }

  // The value as this picture shows it.
  std::string format(const Value& v) const;
  std::string formatNumber(const Number& n) const;
  std::string formatText(std::string_view s) const;

  // Input fields: whether position i of the field takes typed characters (positions of
  // template literals do not), and what a typed character becomes there: the character,
  // upper-cased where the picture says so, or nullopt when that position refuses it.
  // `numeric` fields also take a sign and a blank in their digit positions.
  bool editable(std::size_t i) const;
  std::optional<char> accept(std::size_t i, char c, bool numeric = false) const;

 private:
  std::string mask_;
  bool upper_ = false;
  bool blankZero_ = false;
  bool left_ = false;
  bool insert_ = false;
};

// TRANSFORM(x, picture).
std::string transform(const Value& v, std::string_view picture);

}  // namespace kelvo
