// The printing layer's recordings played through Qt: onto a CUPS printer chosen by name,
// into the print preview, or into a PDF file. The preview repaints by playing the same
// recording again, so zooming in it neither prints nor counts anything.
#pragma once

#include <QFont>
#include <QPagedPaintDevice>
#include <QPainter>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "printing/printers.h"

class QPrinter;
class QWidget;

namespace kelvo {
class Runtime;
}

namespace kelvo::ui {

// The Qt font for a recorded font on `device` (sizes in the device's dots).
QFont qtFont(const printing::Font& font, QPaintDevice* device);

// Draws one recorded page with `painter` (already begun on a device whose resolution is
// deviceDpiX × deviceDpiY); recorded dots are scaled to the device's. What cannot be drawn
// (a metafile that does not convert) is skipped, and named once in `leftOut` when given.
void playPage(QPainter& painter, const printing::Document& doc, const printing::Page& page, int deviceDpiX,
              int deviceDpiY, std::vector<std::string>* leftOut = nullptr);
// Plays every page of `doc` onto `device` (a QPrinter, a QPdfWriter), applying each page's
// paper size and the document's orientation. False when the device refused to begin.
bool playDocument(QPagedPaintDevice& device, const printing::Document& doc,
                  std::vector<std::string>* leftOut = nullptr);

// Measures with the fonts as they come out on `device`.
class DeviceMetrics final : public printing::TextMetrics {
 public:
  explicit DeviceMetrics(QPaintDevice* device) : device_(device) {}
  int textWidth(const printing::Font& font, std::string_view text) const override;
  int lineHeight(const printing::Font& font) const override;

 private:
  QPaintDevice* device_;
};

// The program's printers: CUPS through QPrinter, the system's print dialog when no printer
// has the wanted name, the print preview dialog.
class QtPrintService final : public printing::PrintService {
 public:
  QtPrintService(Runtime& rt, QWidget* parent = nullptr);
  ~QtPrintService() override;
  std::unique_ptr<printing::PrintJob> open(const printing::PrintRequest& request) override;
  void setup(std::string_view documentName) override;

 private:
  Runtime& rt_;
  QWidget* parent_;
  std::unique_ptr<QPrinter> setup_;  // the printer set-up's choice, once made
};

// Writes every job into one PDF file, recorded at `dpi` when given, else at the resolution
// the request asks for (the ticket's or the report's): a preview request writes the file
// as well.
// The file is written under a temporary name and renamed when complete. A4 unless the
// document sets a paper size.
class PdfPrintService final : public printing::PrintService {
 public:
  explicit PdfPrintService(std::filesystem::path file, int dpi = 0) : file_(std::move(file)), dpi_(dpi) {}
  std::unique_ptr<printing::PrintJob> open(const printing::PrintRequest& request) override;
  void setup(std::string_view) override {}

 private:
  std::filesystem::path file_;
  int dpi_;
};

}  // namespace kelvo::ui
