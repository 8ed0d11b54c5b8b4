/*
 * Evaluates a compiled form's node tree by recursive descent, writing each result into a caller's
 * Value and keeping intermediate operands in the frame slots each node names, so one frame serves
 * every evaluation of a form. Evaluator is a short-lived walker over one Program, frame and
 * parameter Env. CompiledBlock owns the Program, the body node and the captured parameters, and
 * lends the walker its reusable frame unless an evaluation of the same block is already running.
 * Block literals met during a walk become new CompiledBlocks that capture the parameters then in
 * scope.
 */
#include "storage/expr/evaluator.h"

#include <array>
#include <utility>

#include "storage/expr/errors.h"
#include "storage/expr/limits.h"
#include "storage/expr/operators.h"

namespace kelvo::expr {

void Evaluator::eval(std::uint32_t index, Value& out) {
  const Node& n = p_.nodes[index];
  switch (n.kind) {
    case NodeKind::Literal:
      out = n.literal;
      return;
    case NodeKind::Name: return name(n, out);
    case NodeKind::Memvar: {
      const Value* v = rt_.vars().find(n.name);
      if (!v) undefinedName(rt_, "Undefined variable " + n.name);
      out = *v;
      return;
    }
    case NodeKind::Field:
      if (!rt_.data().currentField(n.name, out))
        undefinedName(rt_, "Field " + n.name + " does not exist in the current work area");
      return;
    case NodeKind::AliasField:
      if (!rt_.data().aliasField(n.alias, n.name, out)) {
        // areaOf giving 0 means the alias names no open area; undefinedName does not return, so
        // the second message covers only an open alias that lacks the field.
        if (rt_.data().areaOf(n.alias) == 0) undefinedName(rt_, "Alias " + n.alias + " is not open");
        undefinedName(rt_, "Field " + n.name + " does not exist in " + n.alias);
      }
      return;
    case NodeKind::Param: return param(n, out);
    case NodeKind::Call: return call(n, out);
    case NodeKind::Iif: {
      // The condition is evaluated into out and then overwritten by the chosen branch; the other
      // branch is never evaluated.
      bool c = logical(p_.operandIndex(n, 0), out, "IIF");
      return eval(p_.operandIndex(n, c ? 1 : 2), out);
    }
    case NodeKind::List:
      // An empty list yields nil; otherwise each item overwrites out in turn and the last item's
      // value is the result.
      if (n.count == 0) out = Value();
      for (std::uint32_t i = 0; i < n.count; ++i) eval(p_.operandIndex(n, i), out);
      return;
    case NodeKind::Block: return block(n, out);
    case NodeKind::Negate:
    case NodeKind::UnaryPlus:
      eval(p_.operandIndex(n, 0), out);
      if (!out.isNumber()) {
        std::array<Value, 1> args{out};
        argumentError(rt_, n.kind == NodeKind::Negate ? "-" : "+", args);
      }
      if (n.kind == NodeKind::Negate) {
        Number x = out.asNumber();
        x.value = -x.value;
        out = Value::number(x);
      }
      return;
    case NodeKind::Not: out = Value::logical(!logical(p_.operandIndex(n, 0), out, ".NOT.")); return;
    // Evaluation stops at the first .F. (for .OR. the first .T.), so later operands and any errors
    // they would raise are never reached.
    case NodeKind::And:
      for (std::uint32_t i = 0; i < n.count; ++i)
        if (!logical(p_.operandIndex(n, i), out, ".AND.")) return;  // out holds .F.
      return;
    case NodeKind::Or:
      for (std::uint32_t i = 0; i < n.count; ++i)
        if (logical(p_.operandIndex(n, i), out, ".OR.")) return;  // out holds .T.
      return;
    case NodeKind::Additive: return additive(n, out);
    case NodeKind::Multiplicative:
    case NodeKind::Power: return multiplicative(n, out);
    case NodeKind::Compare: {
      // The left operand goes in out and the right one in this node's own slot, so evaluating the
      // right side cannot clobber the left.
      Value& right = frame_[n.slot];
      eval(p_.operandIndex(n, 0), out);
      eval(p_.operandIndex(n, 1), right);
      out = Value::logical(compare(rt_, n.op, out, right));
      return;
    }
    case NodeKind::Subscript: return subscript(n, out);
  }
}

Value& Evaluator::element(const Node& n, Value& array) {
  Value& index = frame_[n.slot];
  eval(p_.operandIndex(n, 0), array);
  eval(p_.operandIndex(n, 1), index);
  if (!array.isArray() || !index.isNumber()) {
    std::array<Value, 2> args{array, index};
    argumentError(rt_, "array access", args);
  }
  Array& items = array.asArray();
  double i = index.num();
  // The negated range test also rejects NaN. A fraction inside the range is truncated: with 3
  // items, index 3.7 reads items[2], while 0.5 is a bound error.
  if (!(i >= 1 && i < static_cast<double>(items.size()) + 1))
    boundError(rt_, "array access", "index " + plainNumber(index.asNumber()) + " outside 1.." + std::to_string(items.size()));
  return items[static_cast<std::size_t>(i) - 1];
}

void Evaluator::subscript(const Node& n, Value& out) {
  // `out` holds the array (a shared reference) while the element is read out of it.
  Value item = element(n, out);
  // The copy comes first because the returned reference points into the array that out keeps
  // alive; assigning straight into out would release that array under it.
  out = std::move(item);
}

bool Evaluator::logical(std::uint32_t node, Value& out, const char* operation) {
  eval(node, out);
  if (!out.isLogical()) {
    std::array<Value, 1> args{out};
    argumentError(rt_, operation, args, "logical value expected");
  }
  return out.asLogical();
}

void Evaluator::name(const Node& n, Value& out) {
  // A field of the current table first, then a variable.
  if (rt_.data().currentField(n.name, out)) return;
  const Value* v = rt_.vars().find(n.name);
  if (!v) undefinedName(rt_, "Undefined variable or field " + n.name);
  out = *v;
}

void Evaluator::param(const Node& n, Value& out) {
  if (n.level == 0) {
    out = n.index < env_.args.size() ? env_.args[n.index] : Value();
    return;
  }
  const Captured* c = env_.outer;
  // Level l reaches the frame l-1 steps out along the captured chain. A level beyond the chain, or
  // an index beyond that frame's arguments, gives nil, as a missing argument does at level 0.
  for (std::uint32_t l = 1; c && l < n.level; ++l) c = c->outer.get();
  out = (c && n.index < c->args.size()) ? c->args[n.index] : Value();
}

void Evaluator::call(const Node& n, Value& out) {
  if (!n.fn) {
    // The function is looked up on first use and cached in the node, so later evaluations skip the
    // registry; an unknown name fails each time it is reached.
    n.fn = rt_.functions().find(n.name);
    if (!n.fn) undefinedFunction(rt_, n.name);
  }
  // The arguments occupy n.count consecutive slots starting at n.slot and are passed to the
  // function as a span over them.
  Value* args = frame_ + n.slot;
  for (std::uint32_t i = 0; i < n.count; ++i) eval(p_.operandIndex(n, i), args[i]);
  out = (*n.fn)(rt_, std::span<const Value>(args, n.count));
}

void Evaluator::additive(const Node& n, Value& out) {
  eval(p_.operandIndex(n, 0), out);
  Value* rest = frame_ + n.slot;
  for (std::uint32_t i = 1; i < n.count; ++i) eval(p_.operandIndex(n, i), rest[i - 1]);
  // A chain of texts joined by + (an index key) is measured first and joined in one go.
  if (out.isText()) {
    std::size_t total = out.asText().size();
    bool allTextPlus = true;
    for (std::uint32_t i = 1; i < n.count && allTextPlus; ++i) {
      // chainOps[n.first + i] is the operator before operand i. For "AB"+"C"+"DE" the total
      // becomes 5, and it is checked against the text limit once, before anything is appended.
      allTextPlus = rest[i - 1].isText() && p_.chainOps[n.first + i] == BinOp::Add;
      if (allTextPlus) total += rest[i - 1].asText().size();
    }
    if (allTextPlus) {
      checkTextLength(rt_, "+", total);
      std::string& s = out.asText();
      s.reserve(total);
      for (std::uint32_t i = 1; i < n.count; ++i) s.append(rest[i - 1].asText());
      return;
    }
  }
  // Any other mix, such as a text chain containing a minus, is applied pairwise from left to right
  // into out.
  for (std::uint32_t i = 1; i < n.count; ++i) arithmetic(rt_, p_.chainOps[n.first + i], out, rest[i - 1]);
}

void Evaluator::multiplicative(const Node& n, Value& out) {
  eval(p_.operandIndex(n, 0), out);
  Value& right = frame_[n.slot];
  for (std::uint32_t i = 1; i < n.count; ++i) {
    eval(p_.operandIndex(n, i), right);
    // When a Power node holds several operands they are combined from the left, each step using
    // Pow.
    BinOp op = n.kind == NodeKind::Power ? BinOp::Pow : p_.chainOps[n.first + i];
    arithmetic(rt_, op, out, right);
  }
}

void Evaluator::block(const Node& n, Value& out) {
  // The literal's body runs later, seeing the parameters in scope here.
  std::shared_ptr<const Captured> outer;
  // With no parameters in scope nothing is captured and outer stays null.
  if (env_.args.size() > 0 || env_.outer) {
    auto c = std::make_shared<Captured>();
    c->args.assign(env_.args.begin(), env_.args.end());
    if (env_.outer) {
      // Keep the chain alive by copying it: captured frames are small and rare.
      std::shared_ptr<const Captured> chain;
      std::vector<const Captured*> levels;
      for (const Captured* x = env_.outer; x; x = x->outer.get()) levels.push_back(x);
      // levels runs innermost first. Building from the outermost end makes each copy point at the
      // copy of its own outer frame, so the new chain mirrors the old one.
      for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        auto copy = std::make_shared<Captured>();
        copy->args = (*it)->args;
        copy->outer = chain;
        chain = copy;
      }
      c->outer = chain;
    }
    outer = c;
  }
  out = Value::block(std::make_shared<CompiledBlock>(programPtr_, n.index, std::move(outer), active_));
}

CompiledBlock::CompiledBlock(std::shared_ptr<const Program> program, std::uint32_t body,
                             std::shared_ptr<const Captured> outer, ActiveExpressions& active)
    : program_(std::move(program)), body_(body), outer_(std::move(outer)), active_(active) {}

std::string CompiledBlock::text() const { return program_->text; }

Value CompiledBlock::eval(Runtime& rt, std::span<const Value> args) const {
  Value out;
  evalInto(rt, args, out);
  return out;
}

void CompiledBlock::evalInto(Runtime& rt, std::span<const Value> args, Value& out) const {
  EvaluationScope scope(rt, active_, program_->text);
  Env env{args, outer_.get()};
  // The same block is already evaluating further up the stack, so its shared frame is in use; this
  // nested run gets a fresh frame instead.
  if (busy_) {
    std::vector<Value> fresh(program_->slots);
    Evaluator(rt, program_, fresh.data(), env, active_).eval(body_, out);
    return;
  }
  // The frame only grows. busy_ is set after the resize, so a failed allocation leaves the block
  // usable.
  if (frame_.size() < program_->slots) frame_.resize(program_->slots);
  busy_ = true;
  // However the evaluation ends (an error included), scratch values stay for the next
  // evaluation to reuse their storage, except a large text (thousands of cached forms must
  // not each keep one alive) and blocks and arrays (a block kept in its own frame would
  // keep itself alive for ever).
  struct Release {
    bool& busy;
    std::vector<Value>& frame;
    ~Release() {
      // Dropped last: a dropped block may hold the last reference to this very block.
      std::vector<Value> dropped;
      for (Value& v : frame)
        if ((v.isText() && v.asText().capacity() > kKeptScratchText) || v.isBlock() || v.isArray())
          dropped.push_back(std::exchange(v, Value()));
      busy = false;
    }
  } release{busy_, frame_};
  Evaluator(rt, program_, frame_.data(), env, active_).eval(body_, out);
}

}  // namespace kelvo::expr
