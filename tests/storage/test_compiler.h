// A deliberately tiny expression compiler for the table engine's tests, until the real
// expression language is installed: field names (optionally alias->field) joined by "+",
// and DTOS(field). Fields are read through the Runtime's DataContext like the real one.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/expression_compiler.h"
#include "core/runtime.h"
#include "core/text.h"

namespace kelvo::test {

// Turns each "+"-separated term into a field, an alias->field, or DTOS of one; any other text
// becomes a field name and fails only when evaluated.
class TinyCompiler final : public ExpressionCompiler {
 public:
  std::shared_ptr<const CodeBlock> compile(std::string_view text) override {
    auto b = std::make_shared<Block>();
    b->source = std::string(text);
    // Upper-casing lets names match whatever case the key text uses; the text as written is kept
    // in source for text().
    std::string s = upperAscii(text);
    std::size_t at = 0;
    // An empty text or a trailing "+" still yields a term, one with an empty field name.
    while (at <= s.size()) {
      std::size_t plus = s.find('+', at);
      std::string term(trimBlanks(std::string_view(s).substr(at, plus == std::string::npos ? std::string::npos : plus - at)));
      Term t;
      // "DTOS(" is five characters, so substr(5, size − 6) drops it and the closing parenthesis,
      // e.g. "DTOS(DAYIN)" gives "DAYIN".
      if (term.rfind("DTOS(", 0) == 0 && term.back() == ')') {
        t.dtos = true;
        term = std::string(trimBlanks(term.substr(5, term.size() - 6)));
      }
      if (auto arrow = term.find("->"); arrow != std::string::npos) {
        t.alias = term.substr(0, arrow);
        term = term.substr(arrow + 2);
      }
      t.field = term;
      b->terms.push_back(t);
      if (plus == std::string::npos) break;
      at = plus + 1;
    }
    return b;
  }

 private:
  struct Term {
    std::string alias, field;
    bool dtos = false;
  };
  struct Block final : CodeBlock {
    std::string source;
    std::vector<Term> terms;
    // A single term returns the field's own Value, so a number stays a number; with several, each
    // is taken as text and concatenated in order.
    Value eval(Runtime& rt, std::span<const Value>) const override {
      Value out;
      for (const Term& t : terms) {
        Value v;
        bool ok = t.alias.empty() ? rt.data().currentField(t.field, v) : rt.data().aliasField(t.alias, t.field, v);
        // A missing field or alias throws rather than giving a blank.
        if (!ok) throw std::runtime_error("no field " + t.field);
        if (t.dtos) v = Value::text(v.asDate().dtos());
        if (terms.size() == 1) return v;
        out = Value::text((out.isText() ? out.asText() : std::string()) + v.asText());
      }
      return out;
    }
    std::string text() const override { return source; }
  };
};

}  // namespace kelvo::test
