#include "core/functions.h"

#include "core/runtime.h"
#include "core/text.h"

namespace kelvo {

void FunctionRegistry::add(std::string_view name, NativeFunction fn) {
  std::string key = upperAscii(name);
  changing_.erase(key);
  fns_[std::move(key)] = std::move(fn);
}

void FunctionRegistry::addTableChanging(std::string_view name, NativeFunction fn) {
  std::string key = upperAscii(name);
  fns_[key] = [key, fn = std::move(fn)](Runtime& rt, std::span<const Value> args) {
    if (const StoredExpressionScope* stored = rt.storedExpression()) {
      ErrorDescription d;
      d.genCode = gencode::kReadOnly;
      d.subsystem = "EXPR";
      d.description = key + " changes tables and may not run in an expression read from a file";
      d.fileName = stored->where();
      d.operation = key;
      d.args = std::vector<Value>(args.begin(), args.end());
      rt.fail(d);
    }
    return fn(rt, args);
  };
  changing_.insert(std::move(key));
}

bool FunctionRegistry::changesTables(std::string_view name) const { return changing_.contains(upperAscii(name)); }

const NativeFunction* FunctionRegistry::find(std::string_view name) const {
  auto it = fns_.find(upperAscii(name));
  return it == fns_.end() ? nullptr : &it->second;
}

}  // namespace kelvo
