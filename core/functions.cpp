/*
 * Keeps callable functions in a map keyed by upper-cased name. Table-changing and table-opening
 * entries are wrapped so that each call checks whether the Runtime has a stored expression
 * running, and then refuses through Runtime::fail or runs the read-only variant. A second set
 * records which names were wrapped.
 */
#include "core/functions.h"

#include "core/runtime.h"
#include "core/text.h"

namespace kelvo {

void FunctionRegistry::add(std::string_view name, NativeFunction fn) {
  std::string key = upperAscii(name);
  // Re-registering a name with plain add drops it from the changing set, so changesTables follows
  // the latest registration.
  changing_.erase(key);
  fns_[std::move(key)] = std::move(fn);
}

namespace {
// Builds a kReadOnly error naming the function, the stored expression's place and the call's
// arguments; fail never returns, so the wrapped function is not reached.
[[noreturn]] void refuse(Runtime& rt, const StoredExpressionScope& stored, const std::string& key,
                         std::span<const Value> args) {
  ErrorDescription d;
  d.genCode = gencode::kReadOnly;
  d.subsystem = "EXPR";
  d.description = key + (stored.use() == StoredUse::IndexKey
                             ? " opens or changes tables and may not run in an index key"
                             : " changes tables: " + stored.file() + " may only read them");
  d.fileName = stored.where();
  d.operation = key;
  d.args = std::vector<Value>(args.begin(), args.end());
  rt.fail(d);
}
}  // namespace

void FunctionRegistry::addTableChanging(std::string_view name, NativeFunction fn) {
  std::string key = upperAscii(name);
  // The check runs at call time, so the same entry runs normally outside any
  // StoredExpressionScope.
  fns_[key] = [key, fn = std::move(fn)](Runtime& rt, std::span<const Value> args) {
    if (const StoredExpressionScope* stored = rt.storedExpression()) refuse(rt, *stored, key, args);
    return fn(rt, args);
  };
  changing_.insert(std::move(key));
}

void FunctionRegistry::addTableOpening(std::string_view name, NativeFunction fn, NativeFunction readOnly) {
  std::string key = upperAscii(name);
  fns_[key] = [key, fn = std::move(fn), readOnly = std::move(readOnly)](Runtime& rt, std::span<const Value> args) {
    const StoredExpressionScope* stored = rt.storedExpression();
    if (!stored) return fn(rt, args);
    if (stored->use() == StoredUse::IndexKey) refuse(rt, *stored, key, args);
    return readOnly(rt, args);
  };
  changing_.insert(std::move(key));
}

bool FunctionRegistry::changesTables(std::string_view name) const { return changing_.contains(upperAscii(name)); }

const NativeFunction* FunctionRegistry::find(std::string_view name) const {
  auto it = fns_.find(upperAscii(name));
  return it == fns_.end() ? nullptr : &it->second;
}

}  // namespace kelvo
