#include "core/functions.h"

#include "core/text.h"

namespace kelvo {

void FunctionRegistry::add(std::string_view name, NativeFunction fn) { fns_[upperAscii(name)] = std::move(fn); }

const NativeFunction* FunctionRegistry::find(std::string_view name) const {
  auto it = fns_.find(upperAscii(name));
  return it == fns_.end() ? nullptr : &it->second;
}

}  // namespace kelvo
