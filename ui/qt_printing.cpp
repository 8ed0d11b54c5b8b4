#include "ui/qt_printing.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/runtime.h"
#include "printing/printer_choice.h"
#include "devices/sounds.h"
#include "ui/qt_text.h"

namespace kelvo::ui {

using printing::Document;
using printing::Font;
using printing::Outcome;
using printing::Page;

QFont qtFont(const Font& f, QPaintDevice* device) {
  QFont font(qs(f.face));
  font.setBold(f.bold);
  font.setItalic(f.italic);
  font.setUnderline(f.underline);
  font.setStyleStrategy(QFont::PreferOutline);
  font.setHintingPreference(QFont::PreferNoHinting);
  int h = std::abs(f.height);
  if (h == 0) h = 1;
  if (f.height > 0) {
    // A cell height: the pixel size whose ascent and descent together make it.
    font.setPixelSize(100);
    QFontMetricsF m(font, device);
    double cell = m.ascent() + m.descent();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(h * 100.0 / (cell > 0 ? cell : 100)))));
  } else {
    font.setPixelSize(h);
  }
  if (f.width > 0) {
    QFontMetricsF m(font, device);
    double natural = m.averageCharWidth();
    if (natural > 0) font.setStretch(std::clamp(static_cast<int>(std::lround(f.width * 100.0 / natural)), 1, 4000));
  }
  return font;
}

int DeviceMetrics::textWidth(const Font& font, std::string_view text) const {
  QFontMetricsF m(qtFont(font, device_), device_);
  return static_cast<int>(std::lround(m.horizontalAdvance(qs(std::string(text)))));
}

int DeviceMetrics::lineHeight(const Font& font) const {
  QFontMetricsF m(qtFont(font, device_), device_);
  return static_cast<int>(std::lround(m.height()));
}

namespace {

struct Painter {
  QPainter& p;
  QPaintDevice* device;

  void operator()(const printing::TextOp& t) const {
    QFont font = qtFont(t.font, device);
    p.setFont(font);
    QFontMetricsF m(font, device);
    QString text = qs(t.text);
    int width = static_cast<int>(std::lround(m.horizontalAdvance(text)));
    int x = printing::alignedStart(t.x, width, t.align);
    p.drawText(QPointF(x, t.y + m.ascent()), text);
  }
  void operator()(const printing::LineOp& l) const {
    p.setPen(QPen(Qt::black, std::max(1, l.penWidth), Qt::SolidLine, Qt::SquareCap));
    p.drawLine(QPointF(l.x1, l.y1), QPointF(l.x2, l.y2));
  }
  void operator()(const printing::BitmapOp& b) const {
    QImage image(QString::fromStdString(b.path));
    if (image.isNull()) return;  // the recorder has noted a missing file already
    int w = b.width > 0 ? b.width : image.width();
    int h = b.height > 0 ? b.height : image.height();
    p.drawImage(QRect(b.x, b.y, w, h), image);
  }
};

QPageSize pageSizeOf(const printing::PaperSize& paper) {
  return QPageSize(QSizeF(paper.widthMm, paper.heightMm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

}  // namespace

void playPage(QPainter& painter, const Document& doc, const Page& page, int deviceDpiX, int deviceDpiY) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setBackgroundMode(Qt::TransparentMode);
  painter.setPen(Qt::black);
  if (deviceDpiX != doc.dpiX() || deviceDpiY != doc.dpiY())
    painter.scale(static_cast<double>(deviceDpiX) / doc.dpiX(), static_cast<double>(deviceDpiY) / doc.dpiY());
  Painter draw{painter, painter.device()};
  for (const auto& op : page.ops) {
    painter.setPen(Qt::black);
    std::visit(draw, op);
  }
  painter.restore();
}

bool playDocument(QPagedPaintDevice& device, const Document& doc) {
  device.setPageOrientation(doc.landscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
  const auto& pages = doc.pages();
  if (!pages.empty() && pages.front().paper) device.setPageSize(pageSizeOf(*pages.front().paper));
  QPainter painter;
  if (!painter.begin(&device)) return false;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) {
      if (pages[i].paper && pages[i].paper != pages[i - 1].paper) device.setPageSize(pageSizeOf(*pages[i].paper));
      device.newPage();
    }
    playPage(painter, doc, pages[i], device.logicalDpiX(), device.logicalDpiY());
  }
  return painter.end();
}

namespace {

printing::PageSize printableArea(const QPageLayout& base, int dpi, bool landscape,
                                 const std::optional<printing::PaperSize>& paper) {
  QPageLayout layout = base;
  if (paper) layout.setPageSize(pageSizeOf(*paper));
  layout.setOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  QRect r = layout.paintRectPixels(dpi);
  return {r.width(), r.height()};
}

class QtPrintJob final : public printing::PrintJob {
 public:
  QtPrintJob(std::unique_ptr<QPrinter> printer, bool preview, QWidget* parent)
      : printer_(std::move(printer)), preview_(preview), parent_(parent), metrics_(printer_.get()),
        name_(fromQt(printer_->printerName())) {}

  const std::string& printerName() const override { return name_; }
  int dpiX() const override { return printer_->logicalDpiX(); }
  int dpiY() const override { return printer_->logicalDpiY(); }
  printing::PageSize page(bool landscape, const std::optional<printing::PaperSize>& paper) const override {
    return printableArea(printer_->pageLayout(), printer_->resolution(), landscape, paper);
  }
  Document document() const override { return Document(fromQt(printer_->docName()), dpiX(), dpiY()); }
  int textWidth(const Font& font, std::string_view text) const override { return metrics_.textWidth(font, text); }
  int lineHeight(const Font& font) const override { return metrics_.lineHeight(font); }

  Outcome finish(const Document& doc) override {
    printer_->setCopyCount(1);
    if (!preview_) return playDocument(*printer_, doc) ? Outcome::Printed : Outcome::Failed;
    QPrintPreviewDialog dialog(printer_.get(), parent_);
    dialog.setWindowTitle(qs(doc.name()));
    // Every repaint (opening, zooming, paging) plays the same recording again.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&doc](QPrinter* p) { playDocument(*p, doc); });
    dialog.exec();
    return Outcome::Previewed;
  }

 private:
  std::unique_ptr<QPrinter> printer_;
  bool preview_;
  QWidget* parent_;
  DeviceMetrics metrics_;
  std::string name_;
};

}  // namespace

QtPrintService::QtPrintService(Runtime& rt, QWidget* parent) : rt_(rt), parent_(parent) {}
QtPrintService::~QtPrintService() = default;

std::unique_ptr<printing::PrintJob> QtPrintService::open(const printing::PrintRequest& request) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (setup_) {
    printer->setPrinterName(setup_->printerName());
    printer->setPageLayout(setup_->pageLayout());
  }
  printer->setDocName(qs(request.document));
  if (!request.printer.empty()) {
    std::vector<std::string> names;
    const QStringList installed = QPrinterInfo::availablePrinterNames();
    for (const QString& n : installed) names.push_back(fromQt(n));
    if (auto i = printing::choosePrinter(names, request.printer)) {
      QString chosen = installed[static_cast<int>(*i)];
      bool samePrinter = setup_ && setup_->printerName() == chosen;
      printer->setPrinterName(chosen);
      if (samePrinter) printer->setPageLayout(setup_->pageLayout());
    } else {
      BEEP(rt_);
      QPrintDialog dialog(printer.get(), parent_ ? parent_ : QApplication::activeWindow());
      dialog.setWindowTitle(qs(request.document));
      if (dialog.exec() != QDialog::Accepted) return nullptr;
    }
  }
  printer->setCopyCount(1);
  if (!printer->isValid()) return nullptr;
  return std::make_unique<QtPrintJob>(std::move(printer), request.preview,
                                      parent_ ? parent_ : QApplication::activeWindow());
}

void QtPrintService::setup(std::string_view documentName) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (setup_) {
    printer->setPrinterName(setup_->printerName());
    printer->setPageLayout(setup_->pageLayout());
  }
  printer->setDocName(qs(std::string(documentName)));
  QPrintDialog dialog(printer.get(), parent_ ? parent_ : QApplication::activeWindow());
  dialog.setWindowTitle(qs(std::string(documentName)));
  if (dialog.exec() == QDialog::Accepted) setup_ = std::move(printer);
}

namespace {

class PdfPrintJob final : public printing::PrintJob {
 public:
  PdfPrintJob(std::filesystem::path file, int dpi, std::string docName)
      : file_(std::move(file)), docName_(std::move(docName)), measure_(&buffer_), metrics_(&measure_) {
    measure_.setResolution(dpi);
    measure_.setPageSize(QPageSize(QPageSize::A4));
    measure_.setPageMargins(QMarginsF(0, 0, 0, 0));
  }
  const std::string& printerName() const override { return name_; }
  int dpiX() const override { return measure_.resolution(); }
  int dpiY() const override { return measure_.resolution(); }
  printing::PageSize page(bool landscape, const std::optional<printing::PaperSize>& paper) const override {
    return printableArea(measure_.pageLayout(), measure_.resolution(), landscape, paper);
  }
  Document document() const override { return Document(docName_, dpiX(), dpiY()); }
  int textWidth(const Font& font, std::string_view text) const override { return metrics_.textWidth(font, text); }
  int lineHeight(const Font& font) const override { return metrics_.lineHeight(font); }

  Outcome finish(const Document& doc) override {
    auto temp = file_;
    temp += ".part";
    bool ok = false;
    {
      QPdfWriter writer(QString::fromStdString(temp.string()));
      writer.setResolution(measure_.resolution());
      writer.setTitle(qs(doc.name()));
      writer.setCreator(QStringLiteral("kelvo"));
      writer.setPageSize(QPageSize(QPageSize::A4));
      writer.setPageMargins(QMarginsF(0, 0, 0, 0));
      ok = playDocument(writer, doc);
    }
    std::error_code ec;
    if (ok) std::filesystem::rename(temp, file_, ec);
    if (!ok || ec) {
      std::filesystem::remove(temp, ec);
      return Outcome::Failed;
    }
    return Outcome::Printed;
  }

 private:
  std::filesystem::path file_;
  std::string docName_;
  std::string name_ = "PDF";
  QBuffer buffer_;
  QPdfWriter measure_;
  DeviceMetrics metrics_;
};

}  // namespace

std::unique_ptr<printing::PrintJob> PdfPrintService::open(const printing::PrintRequest& request) {
  return std::make_unique<PdfPrintJob>(file_, dpi_, request.document);
}

}  // namespace kelvo::ui
