/*
 * Generates a fontconfig file that includes the system configuration and aliases Windows font
 * names to Thai families. installFontAliases writes it and points the process at it through
 * FONTCONFIG_FILE.
 */
#include "ui/fonts.h"

#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

namespace kelvo::ui {

std::string fontconfigAliases() {
  // Each Windows name and the Thai family that stands in for it: sans serif faces for the
  // dialog fonts, the UPC families by their look.
  const std::vector<std::pair<const char*, const char*>> aliases = {
      {"MS Sans Serif", "Loma"},   {"Microsoft Sans Serif", "Loma"}, {"Tahoma", "Loma"},
      {"EucrosiaUPC", "Laksaman"}, {"AngsanaUPC", "Laksaman"},       {"Angsana New", "Laksaman"},
      {"BrowalliaUPC", "Garuda"},  {"Browallia New", "Garuda"},      {"CordiaUPC", "Norasi"},
      {"Cordia New", "Norasi"},    {"DilleniaUPC", "Kinnari"},       {"FreesiaUPC", "Umpush"},
      {"IrisUPC", "Waree"},        {"JasmineUPC", "Sawasdee"},       {"KodchiangUPC", "Norasi"},
      {"LilyUPC", "Purisa"},       {"Courier New", "Tlwg Mono"},     {"Arial", "Loma"},
      {"Times New Roman", "Norasi"},
  };
  // The system fonts.conf is included first, with ignore_missing, so the aliases add to the usual
  // configuration, and a system without that file still loads this one.
  std::string xml =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
      "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n";
  for (const auto& [name, family] : aliases) {
    // Each pair becomes one alias element that prefers the Thai family for the Windows name.
    xml += "  <alias binding=\"same\"><family>" + std::string(name) + "</family><prefer><family>" + family +
           "</family></prefer></alias>\n";
  }
  xml += "</fontconfig>\n";
  return xml;
}

void installFontAliases(const std::filesystem::path& dir) {
  // A FONTCONFIG_FILE already in the environment is left alone and nothing is written.
  if (std::getenv("FONTCONFIG_FILE")) return;
  std::error_code ec;
  // A failure to create the directory is not reported here; the write below then fails and the
  // environment stays unchanged.
  std::filesystem::create_directories(dir, ec);
  auto file = dir / "kelvo-fonts.conf";
  {
    std::ofstream out(file, std::ios::trunc);
    out << fontconfigAliases();
    // The stream is checked before it closes, and setenv runs only when the write succeeded.
    if (!out) return;
  }
  ::setenv("FONTCONFIG_FILE", file.c_str(), 1);
}

}  // namespace kelvo::ui
