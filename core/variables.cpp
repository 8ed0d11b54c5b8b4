/*
 * Variable scoping works through a stack of bindings kept for each name. declare pushes a binding
 * tagged with the current depth, closeScope pops the bindings whose tag matches the closing depth,
 * and lookups read the top of the stack. Hash and equality both upper-case a-z, so any spelling of
 * a name reaches one entry, and the map keeps the spelling used first.
 */
#include "core/variables.h"

#include <stdexcept>

namespace kelvo {

namespace {
inline unsigned char up(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }
}  // namespace

std::size_t Variables::CaseInsensitiveHash::operator()(std::string_view s) const noexcept {
  // FNV-1a over the upper-cased bytes, so "Total" and "TOTAL" hash alike, as the equality below
  // requires.
  std::size_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ up(c)) * 1099511628211ull;
  return h;
}

bool Variables::CaseInsensitiveEq::operator()(std::string_view a, std::string_view b) const noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (up(static_cast<unsigned char>(a[i])) != up(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

const Value* Variables::find(std::string_view name) const {
  auto it = map_.find(name);
  if (it == map_.end() || it->second.empty()) return nullptr;
  return &it->second.back().value;
}

Value* Variables::find(std::string_view name) {
  auto it = map_.find(name);
  if (it == map_.end() || it->second.empty()) return nullptr;
  return &it->second.back().value;
}

const Value& Variables::get(std::string_view name) const {
  const Value* v = find(name);
  if (!v) throw std::out_of_range("no variable " + std::string(name));
  return *v;
}

std::string Variables::text(std::string_view name) const {
  const Value* v = find(name);
  return (v && v->isText()) ? v->asText() : std::string();
}

double Variables::number(std::string_view name) const {
  const Value* v = find(name);
  return (v && v->isNumber()) ? v->num() : 0.0;
}

// Assignment goes to the visible binding, even when it lives in an outer scope or at the base
// level; only an unknown name creates a binding, at the current depth.
void Variables::set(std::string_view name, Value v) {
  if (Value* cur = find(name)) {
    *cur = std::move(v);
    return;
  }
  declare(name, std::move(v));
}

void Variables::declare(std::string_view name, Value v) {
  // With no scope open the depth is 0, so the binding goes to the base level, no name is recorded,
  // and nothing will release it.
  int scope = depth();
  auto it = map_.find(name);
  if (it == map_.end()) it = map_.emplace(std::string(name), std::vector<Binding>{}).first;
  auto& stack = it->second;
  if (!stack.empty() && stack.back().scope == scope) {
    stack.back().value = std::move(v);  // declared twice in one scope: one variable
    return;
  }
  stack.push_back({std::move(v), scope});
  // A name is recorded once per scope, because a second declaration in the same scope returns
  // above.
  if (scope > 0) scopes_.back().push_back(it->first);
}

void Variables::setPublic(std::string_view name, Value v) {
  auto it = map_.find(name);
  if (it == map_.end()) it = map_.emplace(std::string(name), std::vector<Binding>{}).first;
  auto& stack = it->second;
  // The base binding sits at the front of the stack. A new one is inserted beneath any scoped
  // bindings, so a local of the same name stays visible until its scope closes.
  if (!stack.empty() && stack.front().scope == 0) {
    stack.front().value = std::move(v);
    return;
  }
  stack.insert(stack.begin(), Binding{std::move(v), 0});
}

void Variables::openScope() { scopes_.emplace_back(); }

void Variables::closeScope() {
  if (scopes_.empty()) return;
  int scope = depth();
  for (const std::string& name : scopes_.back()) {
    auto it = map_.find(name);
    if (it == map_.end()) continue;
    auto& stack = it->second;
    // Only a binding of the closing depth is popped. A name whose stack then empties leaves the
    // map, so exists() turns false.
    if (!stack.empty() && stack.back().scope == scope) stack.pop_back();
    if (stack.empty()) map_.erase(it);
  }
  scopes_.pop_back();
}

}  // namespace kelvo
