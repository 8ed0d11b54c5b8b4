#include "tools/admin/rights_text.h"

#include "core/cp874.h"
#include "shell/trustee.h"
#include "shell/users.h"

namespace kelvo::admin {

std::string rightsByName(const std::string& trustee) {
  Trustee t(trustee);
  std::string out;
  for (int right = 1; right <= Trustee::kRightCount; ++right)
    if (t.has(right))
      out += (out.empty() ? "" : "; ") + std::to_string(right) + " " +
             toUtf8Lossy(rightLabels()[static_cast<std::size_t>(right - 1)]);
  return out.empty() ? "none" : out;
}

}  // namespace kelvo::admin
