// The printer a job goes to, chosen by name among the installed printers: the printer whose
// name equals the wanted one, case ignored; else the first (in the order given) whose name
// contains it, case ignored; else none, and the operator chooses.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::printing {

// Index into `installed`; nullopt when no name matches or `wanted` is empty.
std::optional<std::size_t> choosePrinter(const std::vector<std::string>& installed, std::string_view wanted);

}  // namespace kelvo::printing
