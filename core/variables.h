// Public and private variables of one workstation: case-insensitive names, typed values,
// and scopes. A command opens a VariableScope when it starts and declares its variables in
// it; they are released when the scope ends, also on an exception. Variables declared at
// the base level (the configuration, the current user) live for the whole run.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/value.h"

namespace kelvo {

class Variables {
 public:
  // The variable's current value, or nullptr when no variable of that name exists.
  const Value* find(std::string_view name) const;
  Value* find(std::string_view name);
  bool exists(std::string_view name) const { return find(name) != nullptr; }

  // The value; throws std::out_of_range when missing (for the program's own variables,
  // whose absence is a programming error).
  const Value& get(std::string_view name) const;
  // Text of a text variable, or "" when missing or of another type.
  std::string text(std::string_view name) const;
  // Number of a number variable, or 0.
  double number(std::string_view name) const;

  // Assigns when the variable exists (in whichever scope holds it); otherwise creates it in
  // the innermost open scope.
  void set(std::string_view name, Value v);
  // Creates (or re-declares, hiding an outer one) a variable in the innermost open scope.
  void declare(std::string_view name, Value v);
  // Creates or assigns a variable at the base level, which no scope releases.
  void setPublic(std::string_view name, Value v);

  int depth() const { return static_cast<int>(scopes_.size()); }

 private:
  friend class VariableScope;
  void openScope();
  void closeScope();

  struct Binding {
    Value value;
    int scope;  // 0 = base level
  };
  struct CaseInsensitiveHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept;
  };
  struct CaseInsensitiveEq {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
  };
  // Each name holds a stack of bindings; the back one is visible.
  std::unordered_map<std::string, std::vector<Binding>, CaseInsensitiveHash, CaseInsensitiveEq> map_;
  std::vector<std::vector<std::string>> scopes_;  // names declared per open scope
};

class VariableScope {
 public:
  explicit VariableScope(Variables& vars) : vars_(vars) { vars_.openScope(); }
  ~VariableScope() { vars_.closeScope(); }
  VariableScope(const VariableScope&) = delete;
  VariableScope& operator=(const VariableScope&) = delete;
  void declare(std::string_view name, Value v) { vars_.declare(name, std::move(v)); }

 private:
  Variables& vars_;
};

}  // namespace kelvo
