// Thai fonts for the names the configuration uses. Sites name Windows fonts (MS Sans Serif,
// EucrosiaUPC, LilyUPC...); before the application object exists, the program writes a
// fontconfig file that includes the system's configuration and maps each of those names to
// a Thai font installed with the system, and points fontconfig at it.
#pragma once

#include <filesystem>
#include <string>

namespace kelvo::ui {

// The fontconfig text: the system configuration plus one alias per Windows font name.
std::string fontconfigAliases();
// Writes the file under `dir` and sets FONTCONFIG_FILE to it (unless the user set one).
void installFontAliases(const std::filesystem::path& dir);

}  // namespace kelvo::ui
