/*
 * Reads a metafile and converts it to SVG, and also works out where the picture goes in dots at
 * the given resolution. Enhanced files go through emf2svg and classic ones through libwmf's SVG
 * device. Every failure is reported in the result's error text instead of being thrown.
 */
#include "ui/metafiles.h"

#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>
}

namespace kelvo::ui {

namespace {

// Reads four bytes little-endian: bytes 01 00 00 00 give 1.
std::int32_t le32(const QByteArray& b, int at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return static_cast<std::int32_t>(v);
}
// Reads two bytes as a signed value: bytes 10 27 give 10000.
std::int16_t le16(const QByteArray& b, int at) {
  return static_cast<std::int16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

MetafilePicture enhancedToSvg(QByteArray data, double dpiX, double dpiY) {
  MetafilePicture out;
  // The header record: type 1, then the bounds and the frame (hundredths of a millimetre).
  if (data.size() < 88 || le32(data, 0) != 1 || le32(data, 40) != 0x464D4520) {
    out.error = "not an enhanced metafile";
    return out;
  }
  double left = le32(data, 24), top = le32(data, 28), right = le32(data, 32), bottom = le32(data, 36);
  // Hundredths of a millimetre become dots: 2540 at 96 dpi gives 96.
  auto dots = [](double hmm, double dpi) { return hmm / 2540.0 * dpi; };
  out.place = QRectF(dots(left, dpiX), dots(top, dpiY), dots(right - left, dpiX), dots(bottom - top, dpiY));
  generatorOptions options{};
  options.nameSpace = nullptr;
  options.svgDelimiter = true;
  options.imgWidth = 0;
  options.imgHeight = 0;
  char* svg = nullptr;
  size_t length = 0;
  int ok = emf2svg(data.data(), static_cast<size_t>(data.size()), &svg, &length, &options);
  if (!ok || !svg) {
    out.error = "the enhanced metafile cannot be converted";
  } else {
    out.svg = QByteArray(svg, static_cast<qsizetype>(length));
  }
  // The buffer is freed whether or not the conversion succeeded.
  std::free(svg);
  return out;
}

MetafilePicture classicToSvg(QByteArray data, double dpiX, double dpiY) {
  MetafilePicture out;
  wmfAPI* api = nullptr;
  wmfAPI_Options options;
  std::memset(&options, 0, sizeof options);
  options.function = wmf_svg_function;
  unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
  // An api that was partly created is destroyed before returning.
  if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
    if (api) wmf_api_destroy(api);
    out.error = "the metafile library cannot start";
    return out;
  }
  wmfD_Rect bbox;
  // Each libwmf step runs only if every earlier one succeeded.
  bool fine = wmf_mem_open(api, reinterpret_cast<unsigned char*>(data.data()), data.size()) == wmf_E_None &&
              wmf_scan(api, 0, &bbox) == wmf_E_None;
  unsigned int width = 0, height = 0;
  if (fine) fine = wmf_display_size(api, &width, &height, dpiX, dpiY) == wmf_E_None;
  char* svg = nullptr;
  unsigned long length = 0;
  if (fine) {
    wmf_svg_t* device = WMF_SVG_GetData(api);
    device->out = wmf_stream_create(api, nullptr);
    device->Description = const_cast<char*>("ticket picture");
    device->bbox = bbox;
    device->width = width;
    device->height = height;
    device->flags |= WMF_SVG_INLINE_IMAGES;
    fine = wmf_play(api, 0, &bbox) == wmf_E_None;
    // Destroying the stream hands over its text in svg and length. That buffer is released through
    // wmf_free, which needs the api, so it is freed before the api is destroyed.
    wmf_stream_destroy(api, device->out, &svg, &length);
  }
  if (fine && svg) out.svg = QByteArray(svg, static_cast<qsizetype>(length));
  else out.error = "the metafile cannot be converted";
  if (svg) wmf_free(api, svg);
  wmf_api_destroy(api);
  // A placeable metafile says where it goes: its bounding box in units of 1/inch inch.
  QRectF place(0, 0, width, height);
  // With this header, bytes 6 to 12 hold left, top, right and bottom, and byte 14 holds the units
  // per inch. Example: right 1440 and units 1440 at 96 dpi give a width of 96. When units is zero,
  // the default place from the display size is kept.
  if (data.size() >= 22 && static_cast<std::uint32_t>(le32(data, 0)) == 0x9AC6CDD7u) {
    double inch = static_cast<std::uint16_t>(le16(data, 14));
    if (inch > 0)
      place = QRectF(le16(data, 6) / inch * dpiX, le16(data, 8) / inch * dpiY,
                     (le16(data, 10) - le16(data, 6)) / inch * dpiX, (le16(data, 12) - le16(data, 8)) / inch * dpiY);
  }
  out.place = place;
  return out;
}

}  // namespace

MetafilePicture loadMetafile(const std::string& path, bool enhanced, double dpiX, double dpiY) {
  QFile file(QString::fromStdString(path));
  // A file that cannot be opened gives an empty result with the file error's text.
  if (!file.open(QIODevice::ReadOnly)) return {{}, {}, file.errorString().toStdString()};
  QByteArray data = file.readAll();
  return enhanced ? enhancedToSvg(std::move(data), dpiX, dpiY) : classicToSvg(std::move(data), dpiX, dpiY);
}

}  // namespace kelvo::ui
