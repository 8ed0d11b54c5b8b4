/*
 * Ties picture naming to a running site. The photo and log paths are resolved under the CDRV2 data
 * directory, and the weighing key is read from the current record of a work area, WDATA by
 * default. nthPhotoOfCurrentWeighing uses that key to pick one existing picture.
 */
#include "camera/site_photos.h"

#include "core/runtime.h"
#include "core/text.h"

namespace kelvo::camera {

std::filesystem::path photosRoot(Runtime& rt) { return rt.paths().resolve(rt.vars().text("CDRV2"), "photos"); }

std::filesystem::path cameraLogPath(Runtime& rt) {
  return rt.paths().resolve(rt.vars().text("CDRV2"), "Camera.log");
}

std::optional<WeighingKey> currentWeighingKey(Runtime& rt, const std::string& alias) {
  Value t1, in, t2, out;
  DataContext& d = rt.data();
  // If any of the four fields cannot be read, there is no key at all.
  if (!d.aliasField(alias, "TICKET1", t1) || !d.aliasField(alias, "DAYIN", in) ||
      !d.aliasField(alias, "TICKET2", t2) || !d.aliasField(alias, "DAYOUT", out))
    return std::nullopt;
  WeighingKey k;
  // A non-text ticket or a non-date day becomes empty, which photoRelativeName then refuses.
  // Trimming keeps field padding out of the names and out of the digit check.
  k.ticket1 = t1.isText() ? std::string(trimBlanks(t1.asText())) : std::string();
  k.ticket2 = t2.isText() ? std::string(trimBlanks(t2.asText())) : std::string();
  k.dayIn = in.isDate() ? in.asDate() : Date();
  k.dayOut = out.isDate() ? out.asDate() : Date();
  return k;
}

std::string nthPhotoOfCurrentWeighing(Runtime& rt, int n) {
  std::optional<WeighingKey> k = currentWeighingKey(rt);
  if (!k || n < 1) return {};
  std::vector<std::filesystem::path> photos = photosOfWeighing(photosRoot(rt), *k);
  // Example: in-pictures from cameras 1 and 2 plus an out-picture from camera 1 make n = 3 the
  // out-picture and leave n = 4 empty.
  if (static_cast<std::size_t>(n) > photos.size()) return {};
  return photos[static_cast<std::size_t>(n) - 1].string();
}

}  // namespace kelvo::camera
