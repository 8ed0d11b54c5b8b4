// The compiled form of an expression text: a flat array of nodes that the evaluator walks.
// Flat so that neither building, walking nor destroying it recurses deeper than the
// nesting the parser allowed, and so that a node's operands are found by index without a
// pointer per child. Each node that needs temporaries owns a few numbered scratch slots of
// the evaluation frame, so that evaluating a compiled form allocates nothing of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/functions.h"
#include "core/value.h"

namespace kelvo::expr {

enum class NodeKind : std::uint8_t {
  Literal,     // literal
  Name,        // field of the current table, else variable
  Memvar,      // M->name, MEMVAR->name
  Field,       // FIELD->name
  AliasField,  // alias->name
  Param,       // a parameter of an enclosing code block: level, index
  Call,        // NAME(args)
  Iif,         // IIF(c, a, b) / IF(c, a, b)
  List,        // e1, e2, ... : value of the last
  Block,       // {|params| list}
  Negate,      // unary -
  UnaryPlus,   // unary +
  Not,         // .NOT. / !
  And,         // n-ary .AND.
  Or,          // n-ary .OR.
  Additive,    // n-ary chain of + and -
  Multiplicative,  // n-ary chain of *, / and %
  Power,       // binary ** / ^
  Compare,     // binary comparison or $
  Subscript,   // array[index]: operands array, index
};

enum class BinOp : std::uint8_t {
  Add, Sub, Mul, Div, Mod, Pow,
  Eq, ExactEq, NotEq, Less, LessEq, Greater, GreaterEq, Contains,
};

const char* binOpText(BinOp op);

struct Node {
  NodeKind kind = NodeKind::Literal;
  BinOp op = BinOp::Add;       // Compare: the comparison
  std::uint32_t first = 0;     // first operand in Program::operands
  std::uint32_t count = 0;     // number of operands
  std::uint32_t slot = 0;      // first scratch slot
  std::uint32_t level = 0;     // Param: how many blocks out; Block: parameter count
  std::uint32_t index = 0;     // Param: parameter index; Block: body node
  std::uint32_t pos = 0;       // source position, for messages
  Value literal;               // Literal
  std::string name;            // upper-case name (variables, fields, functions)
  std::string alias;           // AliasField: upper-case alias
  // Call: the registry entry found on the first call (entries of a FunctionRegistry stay
  // where they are once added), so later calls skip the look-up.
  mutable const NativeFunction* fn = nullptr;
};

struct Program {
  std::string text;                    // the source, for messages
  std::vector<Node> nodes;
  std::vector<std::uint32_t> operands; // node indexes; each node's operands are contiguous
  // Additive/Multiplicative chains: the operator before operand i (i >= 1), by the
  // operand's slot in `operands`.
  std::vector<BinOp> chainOps;
  std::uint32_t root = 0;              // the top-level list
  std::uint32_t slots = 0;             // scratch slots one evaluation needs

  const Node& operand(const Node& n, std::uint32_t i) const { return nodes[operands[n.first + i]]; }
  std::uint32_t operandIndex(const Node& n, std::uint32_t i) const { return operands[n.first + i]; }
};

}  // namespace kelvo::expr
