// Windows metafiles on the page. A classic metafile (WMF) goes through libwmf's SVG
// output, an enhanced one (EMF) through libemf2svg; Qt SVG then draws the SVG. Neither
// format is interpreted here: only the header fields that say where and how large the
// picture is drawn are read (the placeable header of a WMF, the frame of an EMF).
// Converting costs a parse of the whole file; a page plays each metafile once per paint.
#pragma once

#include <QByteArray>
#include <QRectF>
#include <string>

namespace kelvo::ui {

struct MetafilePicture {
  QByteArray svg;
  QRectF place;       // in dots of the resolution asked for
  std::string error;  // why it cannot be drawn; empty when it can
  bool ok() const { return error.empty(); }
};

// Reads `path` and converts it; `place` at dpiX × dpiY.
MetafilePicture loadMetafile(const std::string& path, bool enhanced, double dpiX, double dpiY);

}  // namespace kelvo::ui
