// The value of the expression language and of public variables: nil, text (code-page-874
// bytes), number (a double that carries its display width and decimals), date, logical,
// array or code block. Text is held by value; arrays and code blocks are shared, as in the
// language they are references.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/date.h"

namespace kelvo {

class Runtime;
class Value;

// A number with the width and decimals that travel with it when it becomes text.
struct Number {
  double value = 0;
  int width = 10;    // display width without an explicit one
  int decimals = 0;  // display decimals
};

using Array = std::vector<Value>;

// A compiled expression list that runs later with arguments (a code block literal, or an
// index key compiled once and evaluated per record).
class CodeBlock {
 public:
  virtual ~CodeBlock() = default;
  virtual Value eval(Runtime& rt, std::span<const Value> args) const = 0;
  // The source text, for error reports ("{|| ... }").
  virtual std::string text() const = 0;
};

class Value {
 public:
  enum class Type { Nil, Text, Number, Date, Logical, Array, Block };

  Value() = default;
  static Value text(std::string bytes) { return Value(Storage{std::move(bytes)}); }
  static Value number(double v, int width = 10, int decimals = 0) { return Value(Storage{Number{v, width, decimals}}); }
  static Value number(Number n) { return Value(Storage{n}); }
  static Value date(Date d) { return Value(Storage{d}); }
  static Value logical(bool b) { return Value(Storage{b}); }
  static Value array(Array items) { return Value(Storage{std::make_shared<Array>(std::move(items))}); }
  static Value block(std::shared_ptr<const CodeBlock> b) { return Value(Storage{std::move(b)}); }

  Type type() const { return static_cast<Type>(v_.index()); }
  // "C", "N", "D", "L", "U", "A", "B": the letter VALTYPE() returns.
  char typeLetter() const;

  bool isNil() const { return type() == Type::Nil; }
  bool isText() const { return type() == Type::Text; }
  bool isNumber() const { return type() == Type::Number; }
  bool isDate() const { return type() == Type::Date; }
  bool isLogical() const { return type() == Type::Logical; }
  bool isArray() const { return type() == Type::Array; }
  bool isBlock() const { return type() == Type::Block; }

  // Accessors; calling one on a value of another type is a programming error and throws
  // std::bad_variant_access.
  const std::string& asText() const { return std::get<std::string>(v_); }
  std::string& asText() { return std::get<std::string>(v_); }
  const Number& asNumber() const { return std::get<Number>(v_); }
  double num() const { return std::get<Number>(v_).value; }
  Date asDate() const { return std::get<Date>(v_); }
  bool asLogical() const { return std::get<bool>(v_); }
  Array& asArray() const { return *std::get<std::shared_ptr<Array>>(v_); }
  const CodeBlock& asBlock() const { return *std::get<std::shared_ptr<const CodeBlock>>(v_); }
  std::shared_ptr<const CodeBlock> blockPtr() const { return std::get<std::shared_ptr<const CodeBlock>>(v_); }

  // EMPTY(): all-blank text, 0, the empty date, false, nil, an empty array.
  bool isEmpty() const;

  // Same type and same contents (texts byte for byte, numbers by value only).
  friend bool operator==(const Value& a, const Value& b);

 private:
  using Storage = std::variant<std::monostate, std::string, Number, Date, bool, std::shared_ptr<Array>,
                               std::shared_ptr<const CodeBlock>>;
  explicit Value(Storage s) : v_(std::move(s)) {}
  Storage v_;
};

// Rounds half away from zero to `decimals`, absorbing binary representation noise so that
// 1.005 rounds to 1.01 as a person reading the table expects. ROUND() and every number shown
// as text use this one rule.
double roundHalfAway(double v, int decimals);

// Number to text without a picture: the value rounded half away from zero to `decimals`,
// right-aligned in `width`; a value that does not fit gives `width` asterisks.
std::string formatNumber(double value, int width, int decimals);
// A number as plain decimal text without blanks, with its own decimals (error reports,
// configuration write-back).
std::string plainNumber(const Number& n);
// A number as plain decimal text without blanks, with as many decimals as it needs.
std::string plainNumber(double v);

// The text of a value as the error report's "Args" lines show it: text unchanged, date
// "dd/mm/yyyy", logical ".T."/".F.", number without blanks, block "{|| ... }", array "{ ... }",
// nil as empty text.
std::string valueText(const Value& v);

}  // namespace kelvo
