// The pictures of the demo site, drawn here from simple shapes (nothing is copied from
// anywhere): the main picture with its weighbridge and report areas, the log-in and exit
// pictures and the eleven button pictures, written as 24-bit BMP files.
#pragma once

#include <filesystem>

namespace kelvo::admin {

// Writes every picture into `bitmapsDir`. Throws std::runtime_error when a file cannot be written.
void drawDemoPictures(const std::filesystem::path& bitmapsDir);

// The weighing window's pictures: the navigation, entry and search buttons and the truck
// direction pictures ("truckr.bmp", "truckl.bmp").
void drawWeighingPictures(const std::filesystem::path& bitmapsDir);

}  // namespace kelvo::admin
