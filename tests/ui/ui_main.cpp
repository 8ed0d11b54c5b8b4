// One QApplication for all view tests, on the offscreen platform, with the Thai font aliases
// the program installs at start-up: views and printed pages get the fonts they get in the
// program (and in kelvo-admin), not whatever fontconfig falls back to.
#include <QApplication>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ui/fonts.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kelvo::ui::installFontAliases(std::filesystem::temp_directory_path() /
                                ("kelvo-ui-tests-fonts-" + std::to_string(::getuid())));
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
