/*
 * Loads the picture at the resolved path of CDRV1's text joined directly to name, empty if the
 * path is empty or loading fails.
 */
#include "ui/bitmaps.h"

#include "core/runtime.h"

namespace kelvo::ui {

QPixmap sitePicture(Runtime& rt, const std::string& name) {
  std::filesystem::path p = rt.paths().resolve(rt.vars().text("CDRV1") + name);
  if (p.empty()) return {};
  QPixmap pix;
  pix.load(QString::fromStdString(p.string()));
  return pix;
}

}  // namespace kelvo::ui
