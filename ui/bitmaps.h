// Pictures of the site: files in "bitmaps\" of the table directory. A missing or unreadable
// file gives an empty picture, and the place it would fill stays empty.
#pragma once

#include <QPixmap>
#include <string>

namespace kelvo {
class Runtime;
}

namespace kelvo::ui {

QPixmap sitePicture(Runtime& rt, const std::string& name);  // name under CDRV1, e.g. "bitmaps\\door.bmp"

}  // namespace kelvo::ui
