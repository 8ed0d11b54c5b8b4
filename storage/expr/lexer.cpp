/*
 * Turns an expression text into tokens, one per call, on demand. next() wraps scan() to remember
 * the previous token's kind, and that kind decides whether "[" opens a subscript or a text.
 * Malformed input throws SyntaxError with the byte offset where the bad token starts. tokenName
 * gives the spelling used in parser messages.
 */
#include "storage/expr/lexer.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/text.h"

namespace kelvo::expr {

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || isDigit(c); }
}  // namespace

const char* tokenName(Tok t) {
  switch (t) {
    case Tok::End: return "end of text";
    case Tok::Number: return "number";
    case Tok::String: return "string";
    case Tok::Name: return "name";
    case Tok::True: return ".T.";
    case Tok::False: return ".F.";
    case Tok::And: return ".AND.";
    case Tok::Or: return ".OR.";
    case Tok::Not: return ".NOT.";
    case Tok::Eq: return "=";
    case Tok::ExactEq: return "==";
    case Tok::NotEq: return "!=";
    case Tok::Less: return "<";
    case Tok::LessEq: return "<=";
    case Tok::Greater: return ">";
    case Tok::GreaterEq: return ">=";
    case Tok::Contains: return "$";
    case Tok::Plus: return "+";
    case Tok::Minus: return "-";
    case Tok::Star: return "*";
    case Tok::Slash: return "/";
    case Tok::Percent: return "%";
    case Tok::Power: return "**";
    case Tok::LParen: return "(";
    case Tok::RParen: return ")";
    case Tok::Comma: return ",";
    case Tok::Arrow: return "->";
    case Tok::LBrace: return "{";
    case Tok::RBrace: return "}";
    case Tok::Pipe: return "|";
    case Tok::LBracket: return "[";
    case Tok::RBracket: return "]";
  }
  return "?";
}

Token Lexer::next() {
  Token t = scan();
  prev_ = t.kind;
  return t;
}

Token Lexer::scan() {
  while (pos_ < src_.size() && (src_[pos_] == ' ' || src_[pos_] == '\t' || src_[pos_] == '\r' || src_[pos_] == '\n'))
    ++pos_;
  Token t;
  t.pos = pos_;
  // At the end of the text the token keeps kind End with the text length as its position, so an
  // error about a missing token points just past the last byte.
  if (pos_ >= src_.size()) return t;
  const char c = src_[pos_];
  auto peek = [&](std::size_t ahead) { return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : '\0'; };
  auto single = [&](Tok k, std::size_t len) {
    t.kind = k;
    t.text = src_.substr(pos_, len);
    pos_ += len;
    return t;
  };

  // A number may start with its point, as in ".5". A point counts as a decimal point only when a
  // digit follows it, so "1." yields 1 and leaves the point to the dotted-word rule.
  if (isDigit(c) || (c == '.' && isDigit(peek(1)))) {
    std::size_t start = pos_;
    while (pos_ < src_.size() && isDigit(src_[pos_])) ++pos_;
    if (pos_ < src_.size() && src_[pos_] == '.' && isDigit(peek(1))) {
      ++pos_;
      std::size_t decStart = pos_;
      while (pos_ < src_.size() && isDigit(src_[pos_])) ++pos_;
      t.decimals = static_cast<int>(pos_ - decStart);
    }
    t.kind = Tok::Number;
    t.text = src_.substr(start, pos_ - start);
    // strtod needs a terminated string, which the view is not, so the digits are copied first.
    std::string digits(t.text);
    errno = 0;
    t.number = std::strtod(digits.c_str(), nullptr);
    // ERANGE marks results strtod cannot represent; the error points at the number's first byte.
    if (errno == ERANGE || !std::isfinite(t.number)) throw SyntaxError{start, "number out of range"};
    if (t.decimals > 18) throw SyntaxError{start, "too many decimals"};
    return t;
  }
  // After a name, a "]" or a ")", the bracket is a subscript, so "A[1]" indexes A while "X =
  // [abc]" is the text abc.
  if (c == '[' && (prev_ == Tok::Name || prev_ == Tok::RBracket || prev_ == Tok::RParen)) {
    t.kind = Tok::LBracket;
    t.text = src_.substr(pos_, 1);
    ++pos_;
    return t;
  }
  if (c == '"' || c == '\'' || c == '[') {
    const char close = c == '[' ? ']' : c;
    // There are no escapes: the text ends at the next matching delimiter, so a delimiter of the
    // same kind cannot appear inside it.
    std::size_t end = src_.find(close, pos_ + 1);
    if (end == std::string_view::npos) throw SyntaxError{pos_, "unterminated string"};
    t.kind = Tok::String;
    t.text = src_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    return t;
  }
  if (isNameStart(c)) {
    std::size_t start = pos_;
    while (pos_ < src_.size() && isNameChar(src_[pos_])) ++pos_;
    t.kind = Tok::Name;
    t.text = src_.substr(start, pos_ - start);
    return t;
  }
  if (c == '.') {
    // .T. .F. .AND. .OR. .NOT., any letter case
    std::size_t end = src_.find('.', pos_ + 1);
    // The word between the points may be at most three characters, which is enough for AND and
    // NOT; ".T." at offset 0 finds its closing point at 2.
    if (end != std::string_view::npos && end - pos_ <= 4) {
      std::string word = upperAscii(src_.substr(pos_ + 1, end - pos_ - 1));
      Tok k = Tok::End;
      if (word == "T") k = Tok::True;
      else if (word == "F") k = Tok::False;
      else if (word == "AND") k = Tok::And;
      else if (word == "OR") k = Tok::Or;
      else if (word == "NOT") k = Tok::Not;
      if (k != Tok::End) return single(k, end - pos_ + 1);
    }
    throw SyntaxError{pos_, "unexpected '.'"};
  }
  switch (c) {
    // Two-character operators are tried first, so "==" is never read as two "=" and "->" is never
    // read as a minus.
    case '=': return peek(1) == '=' ? single(Tok::ExactEq, 2) : single(Tok::Eq, 1);
    case '!': return peek(1) == '=' ? single(Tok::NotEq, 2) : single(Tok::Not, 1);
    case '#': return single(Tok::NotEq, 1);
    case '<':
      if (peek(1) == '>') return single(Tok::NotEq, 2);
      return peek(1) == '=' ? single(Tok::LessEq, 2) : single(Tok::Less, 1);
    case '>': return peek(1) == '=' ? single(Tok::GreaterEq, 2) : single(Tok::Greater, 1);
    case '$': return single(Tok::Contains, 1);
    case '+': return single(Tok::Plus, 1);
    case '-': return peek(1) == '>' ? single(Tok::Arrow, 2) : single(Tok::Minus, 1);
    case '*': return peek(1) == '*' ? single(Tok::Power, 2) : single(Tok::Star, 1);
    case '^': return single(Tok::Power, 1);
    case '/': return single(Tok::Slash, 1);
    case '%': return single(Tok::Percent, 1);
    case '(': return single(Tok::LParen, 1);
    case ')': return single(Tok::RParen, 1);
    case ',': return single(Tok::Comma, 1);
    case '{': return single(Tok::LBrace, 1);
    case '}': return single(Tok::RBrace, 1);
    case '|': return single(Tok::Pipe, 1);
    case ']': return single(Tok::RBracket, 1);
    default: break;
  }
  // A printable ASCII character is quoted in the message; any other byte is shown in hex.
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7F) throw SyntaxError{pos_, std::string("unexpected '") + c + "'"};
  char buf[48];
  std::snprintf(buf, sizeof buf, "unexpected byte 0x%02X", u);
  throw SyntaxError{pos_, buf};
}

}  // namespace kelvo::expr
