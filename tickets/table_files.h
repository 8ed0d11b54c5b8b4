// Files named by data (a weighing-type code, the "ExTicket" expression, a script's IMAGE,
// WMFIM and RAWIM lines) are looked for in the table directory only. A bare file name is
// taken from the table directory (pictures also from its "bitmaps\" folder); a name with
// a directory part must lead into the table directory; anything else is refused, so a
// value typed into a code table cannot make the program read files elsewhere.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace kelvo {
class Runtime;
}

namespace kelvo::tickets {

enum class FileLookup { Found, Missing, Refused };

struct TableFile {
  FileLookup result = FileLookup::Missing;
  std::filesystem::path path;  // when found
};

// Looks `name` up in the table directory (CDRV1); with `pictures` also in its "bitmaps\".
TableFile tableFile(Runtime& rt, std::string_view name, bool pictures = false);

}  // namespace kelvo::tickets
