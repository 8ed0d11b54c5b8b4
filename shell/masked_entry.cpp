/*
 * Implements the toolkit-free rules of a masked entry field: what it shows for a value, how a
 * typed character or backspace changes its text and cursor, and which value a finished text stands
 * for. Text fields with a template edit position by position, stepping over literals, while number
 * and template-free text fields edit freely within the field length.
 */
#include "shell/masked_entry.h"

#include <algorithm>
#include <cstdlib>

#include "core/date.h"
#include "core/text.h"

namespace kelvo {

MaskedEntry::MaskedEntry(std::string_view picture, Kind kind, int width, int decimals)
    : picture_(kind == Kind::Date && picture.empty() ? std::string_view("99/99/9999") : picture),
      kind_(kind),
      width_(std::max(1, width)),
      decimals_(decimals),
      template_(picture_.mask()) {
  // Guards a picture whose mask() is empty, so a date field always edits over "99/99/9999".
  if (kind_ == Kind::Date && template_.empty()) template_ = "99/99/9999";
  // Length is the template's size or, without a template, the width; a template "9999999999" on a
  // text field of width 6 gives 6.
  length_ = template_.empty() ? static_cast<std::size_t>(width_) : template_.size();
  if (kind_ == Kind::Text && !template_.empty()) length_ = std::min(length_, static_cast<std::size_t>(width_));
}

std::string MaskedEntry::display(const Value& v) const {
  switch (kind_) {
    case Kind::Number:
      if (!v.isNumber()) return std::string(length_, ' ');
      return template_.empty() ? transform(v, "") : picture_.formatNumber(v.asNumber());
    case Kind::Date:
      return v.isDate() ? v.asDate().display() : std::string(length_, ' ');
    case Kind::Text:
      break;
  }
  std::string s = v.isText() ? v.asText() : std::string();
  // Padding before formatText gives every template position a character; the result is then cut
  // back to the length.
  if (positional()) return picture_.formatText(padRight(s, length_)).substr(0, length_);
  if (upper()) s = upperAscii(s);
  return padRight(s.substr(0, std::min(s.size(), length_)), length_);
}

std::string MaskedEntry::shown(std::string_view text) const {
  if (!password) return std::string(text);
  return std::string(rtrimBlanks(text).size(), '*');
}

std::optional<MaskedEntry::Edit> MaskedEntry::type(std::string_view text, std::size_t pos, char c) const {
  std::string t = padRight(text, length_);
  if (kind_ == Kind::Number) {
    bool ok = (c >= '0' && c <= '9') || c == '-' || c == '+' || (c == '.' && decimals_ > 0);
    if (!ok) return std::nullopt;
    // Free typing inside the field's length: insert, dropping a trailing blank.
    std::string body(rtrimBlanks(text));
    // Refused when the non-blank body already fills the field; body "12", length 5, pos 9 inserts
    // at 2, giving "12c  " with the cursor at 3.
    if (body.size() >= length_) return std::nullopt;
    pos = std::min(pos, body.size());
    body.insert(body.begin() + static_cast<std::ptrdiff_t>(pos), c);
    return Edit{padRight(body, length_), pos + 1};
  }
  if (!positional()) {
    if (pos >= length_) return std::nullopt;
    // Without a template, position 0's rule serves every position.
    std::optional<char> x = picture_.accept(0, c);  // no template: any character, upper-cased by "@!"
    if (!x) return std::nullopt;
    t[pos] = *x;
    return Edit{t, pos + 1};
  }
  while (pos < length_ && !picture_.editable(pos)) ++pos;
  if (pos >= length_) return std::nullopt;
  std::optional<char> x = picture_.accept(pos, c);
  if (!x) return std::nullopt;
  t[pos] = *x;
  std::size_t next = pos + 1;
  while (next < length_ && !picture_.editable(next)) ++next;
  return Edit{t, next};
}

MaskedEntry::Edit MaskedEntry::backspace(std::string_view text, std::size_t pos) const {
  std::string t = padRight(text, length_);
  if (pos == 0) return Edit{t, 0};
  if (kind_ == Kind::Number || !positional()) {
    // Removing the character shifts the rest left; padding restores the field length.
    t.erase(pos - 1, 1);
    return Edit{padRight(t, length_), pos - 1};
  }
  std::size_t p = pos - 1;
  while (p > 0 && !picture_.editable(p)) --p;
  if (picture_.editable(p)) t[p] = ' ';
  return Edit{t, p};
}

std::optional<Value> MaskedEntry::value(std::string_view text) const {
  switch (kind_) {
    case Kind::Number: {
      std::string digits;
      for (char c : text)
        if (c != ',' && c != ' ') digits.push_back(c);
      if (digits.empty()) return Value::number(0, width_, decimals_);
      char* end = nullptr;
      double v = std::strtod(digits.c_str(), &end);
      if (!end || *end != '\0') return std::nullopt;
      return Value::number(v, width_, decimals_);
    }
    case Kind::Date: {
      // A field holding only its separators, trimmed to "/  /", is an empty date rather than an
      // invalid one.
      if (trimBlanks(text).empty() || trimBlanks(text) == "/  /") return Value::date(Date());
      Date d = Date::parseDisplay(text);
      if (d.empty()) return std::nullopt;
      return Value::date(d);
    }
    case Kind::Text:
      break;
  }
  // Cut to the width, upper-cased under "@!", then padded back to the width.
  std::string s(text.substr(0, std::min(text.size(), static_cast<std::size_t>(width_))));
  if (upper()) s = upperAscii(s);
  return Value::text(padRight(s, static_cast<std::size_t>(width_)));
}

}  // namespace kelvo
