// The seven code tables as the browser and the editors know them: number 1 to 7, alias and
// file, the browser's title and columns, and the width of the code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/browse_model.h"

namespace kelvo {

class Runtime;

inline constexpr int kCodeTableCount = 7;
inline constexpr int kUserTable = 7;

struct CodeTableInfo {
  int number = 0;
  std::string alias;  // = file name: "Company", "Product", ...
};

// Table 1..7; a number outside that range is std::out_of_range.
const CodeTableInfo& codeTable(int number);
// The browser's title; the fourth code table's carries the caption CTABLE.
std::string browserTitle(Runtime& rt, int number);
std::vector<BrowseColumn> browserColumns(int number);

// The right a user needs to change table `number`: 4, and for the user table 14 as well.
bool mayChangeCodeTable(Runtime& rt, int number);
}  // namespace kelvo
