/*
 * Turns the stored TRUSTEE field into a readable list of held rights, and builds that field back
 * from a list of right numbers; both work through Trustee, reading it with has() or setting rights
 * and returning text().
 */
#include "tools/admin/rights_text.h"

#include "core/cp874.h"
#include "core/text.h"
#include "shell/trustee.h"
#include "shell/users.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

// Walks rights 1 to kRightCount and joins each held one as its number and label, separated by ";
// ". The label index is right - 1, so right 11 takes the eleventh label.
std::string rightsByName(const std::string& trustee) {
  Trustee t(trustee);
  std::string out;
  for (int right = 1; right <= Trustee::kRightCount; ++right)
    if (t.has(right))
      out += (out.empty() ? "" : "; ") + std::to_string(right) + " " +
             toUtf8Lossy(rightLabels()[static_cast<std::size_t>(right - 1)]);
  return out.empty() ? std::string(tr("none")) : out;
}

// The trustee field for a list of right numbers: one character per right, 0x02 held.
std::optional<std::string> trusteeFromList(const std::string& list, std::string* error) {
  Trustee trustee = Trustee::none();
  // "all" returns at once. Otherwise the trustee starts with no rights, so an empty list gives a
  // field with none held.
  if (list == "all") return Trustee::all().text();
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t comma = list.find(',', at);
    std::string item(trimBlanks(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at)));
    at = comma == std::string::npos ? list.size() : comma + 1;
    // Empty items are skipped, so "1,,2" and a trailing comma are accepted.
    if (item.empty()) continue;
    // The dash search starts at index 1, so a leading '-' is not taken as a range; "-3" then fails
    // the number check.
    std::size_t dash = item.find('-', 1);
    auto number = [&](const std::string& s) -> int {
      // At most two digits keeps stoi in range and rejects "011".
      if (s.empty() || s.size() > 2 || s.find_first_not_of("0123456789") != std::string::npos) return 0;
      int n = std::stoi(s);
      return n >= 1 && n <= Trustee::kRightCount ? n : 0;
    };
    int from = number(dash == std::string::npos ? item : item.substr(0, dash));
    int to = dash == std::string::npos ? from : number(item.substr(dash + 1));
    // For example, "4-2" is rejected because to < from, while "1-4" sets rights 1, 2, 3 and 4.
    if (from == 0 || to == 0 || to < from) {
      *error = textf(tr("the rights are numbers from 1 to %d (\"%s\" is not)"), Trustee::kRightCount, item.c_str());
      return std::nullopt;
    }
    for (int n = from; n <= to; ++n) trustee.set(n, true);
  }
  return trustee.text();
}

}  // namespace kelvo::admin
