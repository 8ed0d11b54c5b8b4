/*
 * Parses expression text into a Program by recursive descent. Each precedence level is one method
 * that calls the next tighter one, with the Lexer giving one token of lookahead in tok_. Every
 * node goes through add, which appends it, copies its operand indices into the shared operands
 * array with a parallel chainOps entry, reserves a run of slots and records its tree depth. Nest
 * bounds the parser's recursion, and add bounds the tree depth. A scope stack of block parameters
 * lets names inside a block resolve to parameter references at parse time.
 */
#include "storage/expr/parser.h"

#include <algorithm>

#include "core/text.h"
#include "storage/expr/limits.h"

namespace kelvo::expr {

// Operator text for error messages; the final return covers values outside the enumerators.
const char* binOpText(BinOp op) {
  switch (op) {
    case BinOp::Add: return "+";
    case BinOp::Sub: return "-";
    case BinOp::Mul: return "*";
    case BinOp::Div: return "/";
    case BinOp::Mod: return "%";
    case BinOp::Pow: return "**";
    case BinOp::Eq: return "=";
    case BinOp::ExactEq: return "==";
    case BinOp::NotEq: return "!=";
    case BinOp::Less: return "<";
    case BinOp::LessEq: return "<=";
    case BinOp::Greater: return ">";
    case BinOp::GreaterEq: return ">=";
    case BinOp::Contains: return "$";
  }
  return "?";
}

namespace {

// A left-associative chain such as a ** b ** c ** d deepens the tree without any recursion in the
// parser, so tree depth has its own bound, four times the nesting limit.
constexpr int kMaxTreeDepth = 4 * kMaxNesting;

class Parser {
 public:
  // The text is copied into the program, and the first token is read so that tok_ is valid before
  // run.
  explicit Parser(std::string_view text) : lex_(text) {
    prog_.text = std::string(text);
    advance();
  }

  Program run() {
    // Blank text is an error at position 0. Otherwise the whole text is a list, and any token left
    // after it, such as the ')' in 'a)', goes to unexpected.
    if (tok_.kind == Tok::End) throw SyntaxError{0, "empty expression"};
    std::uint32_t root = parseList(Tok::End);
    if (tok_.kind != Tok::End) unexpected();
    prog_.root = root;
    return std::move(prog_);
  }

 private:
  // Counts recursion of the parser itself; released on the way out.
  struct Nest {
    // Each guarded method holds a Nest for its whole call, so nest_ tracks the current guarded
    // depth; the destructor restores it on return and when a SyntaxError unwinds.
    explicit Nest(Parser& p) : p_(p) {
      if (++p_.nest_ > kMaxNesting) throw SyntaxError{p_.tok_.pos, "expression nested too deeply"};
    }
    ~Nest() { --p_.nest_; }
    Parser& p_;
  };

  void advance() { tok_ = lex_.next(); }

  [[noreturn]] void unexpected() {
    if (tok_.kind == Tok::End) throw SyntaxError{tok_.pos, "unexpected end of text"};
    if (tok_.kind == Tok::RParen) throw SyntaxError{tok_.pos, "unbalanced ')'"};
    if (tok_.kind == Tok::RBracket) throw SyntaxError{tok_.pos, "unbalanced ']'"};
    throw SyntaxError{tok_.pos, std::string("unexpected ") + tokenName(tok_.kind)};
  }

  void expect(Tok k, const char* what) {
    // Consumes the token only when it matches; at the end of the text the message says 'missing'
    // rather than 'expected'.
    if (tok_.kind != k) {
      if (tok_.kind == Tok::End) throw SyntaxError{tok_.pos, std::string("missing ") + what};
      throw SyntaxError{tok_.pos, std::string("expected ") + what + " instead of " + tokenName(tok_.kind)};
    }
    advance();
  }

  std::uint32_t add(Node n, const std::vector<std::uint32_t>& ops = {}, const std::vector<BinOp>& chain = {},
                    std::uint32_t slots = 0) {
    // The new node's depth is one more than its deepest operand: a leaf is 1, and a + b over two
    // leaves is 2.
    int d = 0;
    for (auto o : ops) d = std::max(d, depth_[o]);
    if (d + 1 > kMaxTreeDepth) throw SyntaxError{n.pos, "expression nested too deeply"};
    n.first = static_cast<std::uint32_t>(prog_.operands.size());
    n.count = static_cast<std::uint32_t>(ops.size());
    prog_.operands.insert(prog_.operands.end(), ops.begin(), ops.end());
    // Without an explicit chain each operand gets a filler Add, so chainOps stays index-aligned
    // with operands.
    if (chain.empty()) {
      prog_.chainOps.resize(prog_.operands.size(), BinOp::Add);
    } else {
      prog_.chainOps.insert(prog_.chainOps.end(), chain.begin(), chain.end());
    }
    // The node owns the slot range [slot, slot + slots) of the program's running count; for
    // example, a + b - c reserves 2.
    n.slot = prog_.slots;
    prog_.slots += slots;
    prog_.nodes.push_back(std::move(n));
    depth_.push_back(d + 1);
    // A node's index is its position in prog_.nodes, and its operands always come before it
    // because they were added first.
    return static_cast<std::uint32_t>(prog_.nodes.size() - 1);
  }

  Node node(NodeKind k, std::size_t pos) {
    Node n;
    n.kind = k;
    n.pos = static_cast<std::uint32_t>(pos);
    return n;
  }

  // e1, e2, ... up to (not including) `close`; a single expression is returned as itself.
  std::uint32_t parseList(Tok close) {
    Nest nest(*this);
    std::size_t pos = tok_.pos;
    std::vector<std::uint32_t> items;
    // An empty list is accepted only as a block body, where '{||}' gives a List with no operands;
    // run and the '(' case reject the other empty forms before this is reached.
    if (tok_.kind == close && close == Tok::RBrace) return add(node(NodeKind::List, pos));
    items.push_back(parseOr());
    while (tok_.kind == Tok::Comma) {
      advance();
      items.push_back(parseOr());
    }
    // A single item is not wrapped, so '(a)' yields a's own node.
    if (items.size() == 1) return items[0];
    return add(node(NodeKind::List, pos), items);
  }

  std::uint32_t parseOr() {
    std::size_t pos = tok_.pos;
    std::vector<std::uint32_t> items{parseAnd()};
    while (tok_.kind == Tok::Or) {
      advance();
      items.push_back(parseAnd());
    }
    // All operands of a run go into one node: 'a .OR. b .OR. c' is one Or with three operands.
    return items.size() == 1 ? items[0] : add(node(NodeKind::Or, pos), items);
  }

  std::uint32_t parseAnd() {
    std::size_t pos = tok_.pos;
    std::vector<std::uint32_t> items{parseNot()};
    while (tok_.kind == Tok::And) {
      advance();
      items.push_back(parseNot());
    }
    return items.size() == 1 ? items[0] : add(node(NodeKind::And, pos), items);
  }

  std::uint32_t parseNot() {
    if (tok_.kind == Tok::Not) {
      Nest nest(*this);
      std::size_t pos = tok_.pos;
      advance();
      // A Not takes another Not as its operand, so '.NOT. .NOT. x' nests, and Nest counts each
      // level.
      std::uint32_t operand = parseNot();
      return add(node(NodeKind::Not, pos), {operand});
    }
    return parseCompare();
  }

  static bool comparison(Tok k, BinOp& op) {
    switch (k) {
      case Tok::Eq: op = BinOp::Eq; return true;
      case Tok::ExactEq: op = BinOp::ExactEq; return true;
      case Tok::NotEq: op = BinOp::NotEq; return true;
      case Tok::Less: op = BinOp::Less; return true;
      case Tok::LessEq: op = BinOp::LessEq; return true;
      case Tok::Greater: op = BinOp::Greater; return true;
      case Tok::GreaterEq: op = BinOp::GreaterEq; return true;
      case Tok::Contains: op = BinOp::Contains; return true;
      default: return false;
    }
  }

  std::uint32_t parseCompare() {
    std::uint32_t left = parseAdditive();
    BinOp op;
    // Comparisons chain left to right: 'a < b = c' compares the result of 'a < b' with c. Each
    // Compare has two operands and one slot.
    while (comparison(tok_.kind, op)) {
      std::size_t pos = tok_.pos;
      advance();
      std::uint32_t right = parseAdditive();
      Node n = node(NodeKind::Compare, pos);
      n.op = op;
      left = add(std::move(n), {left, right}, {}, 1);
    }
    return left;
  }

  std::uint32_t parseAdditive() {
    std::size_t pos = tok_.pos;
    std::vector<std::uint32_t> items{parseMultiplicative()};
    // ops starts with a filler for the first operand so it lines up with items: 'a - b + c' gives
    // items a, b, c and ops Add, Sub, Add, and reserves one slot per operator.
    std::vector<BinOp> ops{BinOp::Add};
    while (tok_.kind == Tok::Plus || tok_.kind == Tok::Minus) {
      ops.push_back(tok_.kind == Tok::Plus ? BinOp::Add : BinOp::Sub);
      advance();
      items.push_back(parseMultiplicative());
    }
    if (items.size() == 1) return items[0];
    auto slots = static_cast<std::uint32_t>(items.size() - 1);
    return add(node(NodeKind::Additive, pos), items, ops, slots);
  }

  std::uint32_t parseMultiplicative() {
    std::size_t pos = tok_.pos;
    std::vector<std::uint32_t> items{parsePower()};
    // Same filler scheme as the additive level, but a multiplicative run reserves a single slot
    // whatever its length.
    std::vector<BinOp> ops{BinOp::Mul};
    while (tok_.kind == Tok::Star || tok_.kind == Tok::Slash || tok_.kind == Tok::Percent) {
      ops.push_back(tok_.kind == Tok::Star ? BinOp::Mul : tok_.kind == Tok::Slash ? BinOp::Div : BinOp::Mod);
      advance();
      items.push_back(parsePower());
    }
    if (items.size() == 1) return items[0];
    return add(node(NodeKind::Multiplicative, pos), items, ops, 1);
  }

  std::uint32_t parsePower() {
    std::uint32_t left = parseUnary();
    // ** is left-associative and takes unary operands: '2 ** 3 ** 2' parses as (2 ** 3) ** 2, and
    // '-2 ** 2' as (-2) ** 2.
    while (tok_.kind == Tok::Power) {
      std::size_t pos = tok_.pos;
      advance();
      std::uint32_t right = parseUnary();
      Node n = node(NodeKind::Power, pos);
      n.op = BinOp::Pow;
      left = add(std::move(n), {left, right}, {}, 1);
    }
    return left;
  }

  std::uint32_t parseUnary() {
    // Unary minus, plus and ! nest by recursion, each level under a Nest, so a long run of signs
    // hits the nesting limit.
    if (tok_.kind == Tok::Minus || tok_.kind == Tok::Plus || tok_.kind == Tok::Not) {
      Nest nest(*this);
      std::size_t pos = tok_.pos;
      NodeKind k = tok_.kind == Tok::Minus ? NodeKind::Negate : tok_.kind == Tok::Plus ? NodeKind::UnaryPlus : NodeKind::Not;
      advance();
      std::uint32_t operand = parseUnary();
      return add(node(k, pos), {operand});
    }
    return parsePrimary();
  }

  std::uint32_t literal(Value v, std::size_t pos) {
    Node n = node(NodeKind::Literal, pos);
    n.literal = std::move(v);
    return add(std::move(n));
  }

  std::uint32_t parsePrimary() {
    const Token t = tok_;
    switch (t.kind) {
      case Tok::Number: {
        advance();
        // An integer constant shows in 10 places; one written with decimals keeps them.
        int width = t.decimals > 0 ? 10 + 1 + t.decimals : 10;
        return literal(Value::number(t.number, width, t.decimals), t.pos);
      }
      case Tok::String:
        advance();
        return literal(Value::text(std::string(t.text)), t.pos);
      case Tok::True:
        advance();
        return literal(Value::logical(true), t.pos);
      case Tok::False:
        advance();
        return literal(Value::logical(false), t.pos);
      case Tok::LParen: {
        advance();
        // '()' is rejected here. Inside the parentheses a comma list is allowed, and subscripts
        // may follow the closing parenthesis, as in '(a, b)[1]'.
        if (tok_.kind == Tok::RParen) throw SyntaxError{tok_.pos, "empty parentheses"};
        std::uint32_t inner = parseList(Tok::RParen);
        if (tok_.kind != Tok::RParen) {
          if (tok_.kind == Tok::End) throw SyntaxError{t.pos, "unbalanced '(': missing ')'"};
          unexpected();
        }
        advance();
        return parseSubscripts(inner);
      }
      case Tok::LBrace: return parseBlock();
      case Tok::Name: return parseSubscripts(parseName());
      default: unexpected();
    }
  }

  // Subscripts after a name, a parenthesised list or another subscript: a[i], a[i][j],
  // and a[i, j] for a[i][j].
  std::uint32_t parseSubscripts(std::uint32_t base) {
    while (tok_.kind == Tok::LBracket) {
      Nest nest(*this);
      std::size_t open = tok_.pos;
      advance();
      // A subscript is an or-expression, and 'a[]' is rejected.
      if (tok_.kind == Tok::RBracket) throw SyntaxError{tok_.pos, "empty subscript"};
      for (;;) {
        std::uint32_t index = parseOr();
        // Each index adds one Subscript over the previous base, so 'a[i, j]' and 'a[i][j]' build
        // the same tree.
        base = add(node(NodeKind::Subscript, open), {base, index}, {}, 1);
        if (tok_.kind != Tok::Comma) break;
        advance();
      }
      if (tok_.kind != Tok::RBracket) {
        if (tok_.kind == Tok::End) throw SyntaxError{open, "unbalanced '[': missing ']'"};
        unexpected();
      }
      advance();
    }
    return base;
  }

  std::uint32_t parseBlock() {
    Nest nest(*this);
    std::size_t pos = tok_.pos;
    advance();  // {
    // A block reads '{|', names separated by commas, then '|', as in '{|x, y| x + y}'. Names are
    // upper-cased before the duplicate check, so '{|x, X| 0}' is rejected.
    expect(Tok::Pipe, "'|' after '{'");
    std::vector<std::string> params;
    if (tok_.kind != Tok::Pipe) {
      for (;;) {
        if (tok_.kind != Tok::Name) throw SyntaxError{tok_.pos, "parameter name expected"};
        std::string p = upperAscii(tok_.text);
        if (std::find(params.begin(), params.end(), p) != params.end())
          throw SyntaxError{tok_.pos, "parameter " + p + " named twice"};
        params.push_back(std::move(p));
        advance();
        if (tok_.kind != Tok::Comma) break;
        advance();
      }
    }
    expect(Tok::Pipe, "'|' after the parameters");
    // The parameter list is pushed while the body is parsed so parseName can resolve it, and
    // popped before the closing brace is checked.
    scopes_.push_back(params);
    std::uint32_t body = parseList(Tok::RBrace);
    scopes_.pop_back();
    if (tok_.kind != Tok::RBrace) {
      if (tok_.kind == Tok::End) throw SyntaxError{pos, "unbalanced '{': missing '}'"};
      unexpected();
    }
    advance();
    Node n = node(NodeKind::Block, pos);
    // level holds the parameter count and index holds the body node, which is also the only
    // operand.
    n.level = static_cast<std::uint32_t>(params.size());
    n.index = body;
    return add(std::move(n), {body});
  }

  std::uint32_t parseName() {
    const Token t = tok_;
    std::string name = upperAscii(t.text);
    advance();
    // In alias->name, M and MEMVAR select a Memvar node and FIELD and _FIELD a Field node; any
    // other alias is kept on an AliasField node. All names are compared upper-cased.
    if (tok_.kind == Tok::Arrow) {
      advance();
      if (tok_.kind != Tok::Name) throw SyntaxError{tok_.pos, "name expected after '->'"};
      std::string member = upperAscii(tok_.text);
      advance();
      Node n = node(NodeKind::AliasField, t.pos);
      if (name == "M" || name == "MEMVAR") n.kind = NodeKind::Memvar;
      else if (name == "FIELD" || name == "_FIELD") n.kind = NodeKind::Field;
      else n.alias = name;
      n.name = std::move(member);
      return add(std::move(n));
    }
    if (tok_.kind == Tok::LParen) {
      Nest nest(*this);
      advance();
      std::vector<std::uint32_t> args;
      if (tok_.kind != Tok::RParen) {
        for (;;) {
          // An argument left out before a comma or the ')' becomes a NIL literal: 'F(, x)' has NIL
          // and x, and 'F(x,)' has x and NIL, while 'F()' has none.
          if (tok_.kind == Tok::Comma || tok_.kind == Tok::RParen) args.push_back(literal(Value(), tok_.pos));
          else args.push_back(parseOr());
          if (tok_.kind != Tok::Comma) break;
          advance();
        }
      }
      if (tok_.kind != Tok::RParen) {
        if (tok_.kind == Tok::End) throw SyntaxError{t.pos, "unbalanced '(' of " + name + ": missing ')'"};
        unexpected();
      }
      advance();
      // IIF and IF become an Iif node rather than a call, and a missing third value is filled with
      // NIL: 'IIF(c, a)' has operands c, a and NIL.
      if (name == "IIF" || name == "IF") {
        if (args.size() < 2 || args.size() > 3) throw SyntaxError{t.pos, name + " needs a condition and two values"};
        if (args.size() == 2) args.push_back(literal(Value(), t.pos));
        return add(node(NodeKind::Iif, t.pos), args);
      }
      Node n = node(NodeKind::Call, t.pos);
      n.name = std::move(name);
      // A call reserves one slot per argument.
      auto slots = static_cast<std::uint32_t>(args.size());
      return add(std::move(n), args, {}, slots);
    }
    // Parameters of the enclosing blocks hide fields and variables of the same name.
    for (std::size_t level = 0; level < scopes_.size(); ++level) {
      const auto& scope = scopes_[scopes_.size() - 1 - level];
      auto it = std::find(scope.begin(), scope.end(), name);
      if (it != scope.end()) {
        Node n = node(NodeKind::Param, t.pos);
        n.level = static_cast<std::uint32_t>(level);
        n.index = static_cast<std::uint32_t>(it - scope.begin());
        n.name = std::move(name);
        return add(std::move(n));
      }
    }
    // NIL becomes a literal only when no enclosing parameter is named NIL, because the scope
    // search runs first.
    if (name == "NIL") return literal(Value(), t.pos);
    Node n = node(NodeKind::Name, t.pos);
    n.name = std::move(name);
    return add(std::move(n));
  }

  Lexer lex_;
  Token tok_;
  Program prog_;
  // depth_[i] is the tree depth of prog_.nodes[i], filled in by add.
  std::vector<int> depth_;
  // One parameter list for each enclosing block, innermost last.
  std::vector<std::vector<std::string>> scopes_;
  int nest_ = 0;
};

}  // namespace

Program parse(std::string_view text) {
  // The length limit is checked before any lexing, and the error position is the limit itself.
  if (text.size() > kMaxSourceLength)
    throw SyntaxError{kMaxSourceLength, "expression longer than " + std::to_string(kMaxSourceLength) + " characters"};
  return Parser(text).run();
}

}  // namespace kelvo::expr
