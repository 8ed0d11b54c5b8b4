// The functions expressions may call, by case-insensitive name: the built-in library and
// the system's own functions, each registered by the subsystem that owns it.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/value.h"

namespace kelvo {

class Runtime;

using NativeFunction = std::function<Value(Runtime&, std::span<const Value> args)>;

class FunctionRegistry {
 public:
  // Registers or replaces `name`.
  void add(std::string_view name, NativeFunction fn);
  // Registers a function that changes tables, files or locks (writes fields, appends, locks,
  // opens, closes, commits): it refuses to run inside a StoredExpressionScope.
  void addTableChanging(std::string_view name, NativeFunction fn);
  // Registers a function that opens or locks tables (NET_USE, OPEN, FIL_LOCK, REC_LOCK):
  // `fn` runs in the program's own expressions; in a definition's expression (see
  // StoredExpressionScope) `readOnly` runs instead, which opens for reading only and takes
  // no lock; in an index key it refuses as a table-changing function does.
  void addTableOpening(std::string_view name, NativeFunction fn, NativeFunction readOnly);
  // True for a function registered with addTableChanging or addTableOpening.
  bool changesTables(std::string_view name) const;
  // nullptr when no function has that name.
  const NativeFunction* find(std::string_view name) const;

 private:
  std::unordered_map<std::string, NativeFunction> fns_;  // upper-case names
  std::unordered_set<std::string> changing_;              // upper-case names
};

}  // namespace kelvo
