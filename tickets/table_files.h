// Files named by data (a weighing-type code, the "ExTicket" expression, a script's RAWIM
// lines) are looked for in the table directory only. A bare file name is
// taken from the table directory (pictures also from its "bitmaps\" folder); a name with
// a directory part must lead into the table directory; anything else is refused, so a
// value typed into a code table cannot make the program read files elsewhere.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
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

// A picture or metafile a script draws. Drawing a picture reads it and nothing more, so
// any file the operator's account can read will do: a bare name is looked for as
// tableFile() looks for pictures, any other name is resolved as the configuration resolves
// names. `problem` says why it cannot be drawn (missing, unreadable), empty when it can.
struct PictureFile {
  std::filesystem::path path;
  std::string problem;
};
PictureFile pictureFile(Runtime& rt, std::string_view name);

}  // namespace kelvo::tickets
