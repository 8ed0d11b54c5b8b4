/*
 * Turns a value into the bytes an index stores, and reads keys straight from record bytes for key
 * expressions that only join character fields and DTOS() of date fields. tokensOf splits the
 * expression text, RecordKey::of turns the tokens into parts with record offsets and widths, and
 * extract copies those parts out of each record in order. extract changes the parts, because each
 * date part keeps the text it last made.
 */
#include "storage/index_key.h"

#include <cctype>

#include "core/date.h"
#include "core/text.h"

namespace kelvo {

KeyShape keyShapeOf(const Value& v) {
  switch (v.type()) {
    case Value::Type::Text: return {static_cast<int>(v.asText().size()), 0};
    case Value::Type::Number: return {v.asNumber().width, v.asNumber().decimals};
    case Value::Type::Date: return {8, 0};
    case Value::Type::Logical: return {1, 0};
    default: return {0, 0};
  }
}

std::optional<std::string> encodeKey(const Value& v, KeyShape shape) {
  auto size = static_cast<std::size_t>(shape.size);
  switch (v.type()) {
    case Value::Type::Text: return padRight(v.asText(), size);
    case Value::Type::Number: return formatNumber(v.num(), shape.size, shape.decimals);
    case Value::Type::Date: return padRight(v.asDate().dtos(), size);
    case Value::Type::Logical: return padRight(v.asLogical() ? "T" : "F", size);
    default: return std::nullopt;
  }
}

namespace {

// The expression's tokens: names (upper-cased), "(", ")" and "+"; nothing on anything else.
std::optional<std::vector<std::string>> tokensOf(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (c == '(' || c == ')' || c == '+') {
      out.emplace_back(1, static_cast<char>(c));
      ++i;
    } else if (std::isalpha(c) || c == '_') {
      std::string name;
      while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
        name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++]))));
      out.push_back(std::move(name));
    } else {
      // Any other character (a digit starting a token, a quote, a dot) makes the whole expression
      // unfit, so the caller evaluates it instead.
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace

// Accepts only part ('+' part)*. For "DTOS(DAYIN)+TMIN", the DTOS part takes four tokens (i
// becomes 4). The "+" moves i to 5, TMIN takes one token, and at 6 the loop ends, so size_ is 8
// plus the width of TMIN.
std::optional<RecordKey> RecordKey::of(std::string_view keyText, const std::vector<DbfField>& fields) {
  std::optional<std::vector<std::string>> tokens = tokensOf(keyText);
  if (!tokens || tokens->empty()) return std::nullopt;
  auto field = [&](const std::string& name) -> const DbfField* {
    for (const DbfField& f : fields)
      if (f.name == name) return &f;
    return nullptr;
  };
  RecordKey key;
  const std::vector<std::string>& t = *tokens;
  for (std::size_t i = 0;;) {
    Part part;
    // The i + 3 < size test keeps all four tokens of DTOS(name) within the vector.
    if (i + 3 < t.size() && t[i] == "DTOS" && t[i + 1] == "(" && t[i + 3] == ")") {
      const DbfField* f = field(t[i + 2]);
      if (!f || f->type != 'D' || f->width != 8) return std::nullopt;
      part = {f->offset, 8, true, {}, {}};
      i += 4;
    } else {
      const DbfField* f = field(t[i]);
      if (!f || f->type != 'C') return std::nullopt;
      part = {f->offset, f->width, false, {}, {}};
      i += 1;
    }
    key.size_ += static_cast<std::size_t>(part.width);
    key.parts_.push_back(std::move(part));
    if (i == t.size()) break;
    // A "+" as the last token, or two parts with no "+" between them, leaves the expression to the
    // evaluator.
    if (t[i] != "+" || i + 1 == t.size()) return std::nullopt;
    ++i;
  }
  return key;
}

void RecordKey::extract(const char* rec, std::string& out) {
  out.clear();
  for (Part& p : parts_) {
    std::string_view raw(rec + p.offset, static_cast<std::size_t>(p.width));
    if (!p.date) {
      out.append(raw);
      continue;
    }
    // Neighbouring records mostly share a day: its text is worked out once.
    if (p.lastKey.empty() || raw != p.lastRaw) {
      p.lastRaw.assign(raw);
      p.lastKey = Date::parseDtos(raw).dtos();
    }
    out.append(p.lastKey);
  }
}

}  // namespace kelvo
