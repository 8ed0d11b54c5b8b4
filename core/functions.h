// The functions expressions may call, by case-insensitive name: the built-in library and
// the system's own functions, each registered by the subsystem that owns it.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/value.h"

namespace kelvo {

class Runtime;

using NativeFunction = std::function<Value(Runtime&, std::span<const Value> args)>;

class FunctionRegistry {
 public:
  // Registers or replaces `name`.
  void add(std::string_view name, NativeFunction fn);
  // nullptr when no function has that name.
  const NativeFunction* find(std::string_view name) const;

 private:
  std::unordered_map<std::string, NativeFunction> fns_;  // upper-case names
};

}  // namespace kelvo
