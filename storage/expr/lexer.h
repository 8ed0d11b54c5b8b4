// Splits an expression text into tokens. Positions are 0-based byte offsets into the text,
// reported 1-based in messages. String literal bytes pass through untouched: any byte a
// table may hold may stand between quotes; outside quotes only ASCII is understood.
// "[" right after a name, a "]" or a ")" opens a subscript (CSUM[NI]); anywhere else it
// opens a text that the next "]" closes, as it always did.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo::expr {

enum class Tok : std::uint8_t {
  End,
  Number,
  String,
  Name,
  True,
  False,
  And,     // .AND.
  Or,      // .OR.
  Not,     // .NOT. or !
  Eq,      // =
  ExactEq, // ==
  NotEq,   // != <> #
  Less,
  LessEq,
  Greater,
  GreaterEq,
  Contains,  // $
  Plus,
  Minus,
  Star,
  Slash,
  Percent,
  Power,  // ** or ^
  LParen,
  RParen,
  Comma,
  Arrow,  // ->
  LBrace,
  RBrace,
  Pipe,
  LBracket,  // [ opening a subscript (after a name, ] or ))
  RBracket,  // ] closing a subscript
};

struct Token {
  Tok kind = Tok::End;
  std::size_t pos = 0;
  std::string_view text;  // the source bytes (for strings: without the quotes)
  double number = 0;
  int decimals = 0;  // digits written after the decimal point
};

// What is wrong with a text and where; thrown by the lexer and the parser, turned into the
// run-time error by the compiler.
struct SyntaxError {
  std::size_t pos;
  std::string what;
};

class Lexer {
 public:
  explicit Lexer(std::string_view src) : src_(src) {}
  // The next token; throws SyntaxError on a malformed one.
  Token next();

 private:
  Token scan();

  std::string_view src_;
  std::size_t pos_ = 0;
  Tok prev_ = Tok::End;  // the kind of the token returned last
};

const char* tokenName(Tok t);

}  // namespace kelvo::expr
