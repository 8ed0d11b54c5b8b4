/*
 * Plays recorded documents onto Qt paint devices: printers, PDF writers and the preview.
 * playDocument steps a device page by page through playPage, which scales recording dots to device
 * dots and hands each op to the Painter visitor. QtPrintService::open picks a QPrinter from the
 * set-up choice, the requested name or the print dialog, and returns a QtPrintJob. That job
 * measures text at the recording resolution with an off-screen PDF writer. Its finish() prints,
 * previews or saves; printing to a spooler queue sends the same PDF that writePdf makes. A job is
 * used in order: document() to record, finish(doc), then leftOut().
 */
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
#include <QPrinter>
#include <QPrinterInfo>
#include <QDir>
#include <QTemporaryFile>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/runtime.h"
#include "printing/printer_choice.h"
#include "devices/sounds.h"
#include "core/cp874.h"
#include "ui/cups_queue.h"
#include "ui/metafiles.h"
#include "ui/print_preview.h"
#include "ui/qt_text.h"

namespace kelvo::ui {

using printing::Document;
using printing::Font;
using printing::Outcome;
using printing::Page;
using printing::PaperSize;

// A positive height is the cell height (ascent plus descent) and a negative one the pixel size.
// For example, height 50 with a 120-dot cell at 100 px gives lround(50*100/120) = 42 px. A
// positive width sets the stretch as a percentage of the average character width.
QFont qtFont(const Font& f, QPaintDevice* device) {
  QFont font(qs(f.face));
  font.setBold(f.bold);
  font.setItalic(f.italic);
  font.setUnderline(f.underline);
  font.setStyleStrategy(QFont::PreferOutline);
  font.setHintingPreference(QFont::PreferNoHinting);
  int h = std::abs(f.height);
  // A height of 0 is taken as 1, so the pixel size is never 0.
  if (h == 0) h = 1;
  if (f.height > 0) {
    // A cell height: the pixel size whose ascent and descent together make it.
    font.setPixelSize(100);
    QFontMetricsF m(font, device);
    double cell = m.ascent() + m.descent();
    // A zero cell falls back to 100, which makes the pixel size equal h. The result is kept at 1
    // or more.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(h * 100.0 / (cell > 0 ? cell : 100)))));
  } else {
    font.setPixelSize(h);
  }
  if (f.width > 0) {
    QFontMetricsF m(font, device);
    double natural = m.averageCharWidth();
    // For example, width 20 against a natural width of 25 gives stretch 80. The stretch stays
    // between 1 and 4000, and nothing is changed when the natural width is 0.
    if (natural > 0) font.setStretch(std::clamp(static_cast<int>(std::lround(f.width * 100.0 / natural)), 1, 4000));
  }
  return font;
}

// Builds the font afresh on each call and rounds the advance to whole device dots.
int DeviceMetrics::textWidth(const Font& font, std::string_view text) const {
  QFontMetricsF m(qtFont(font, device_), device_);
  return static_cast<int>(std::lround(m.horizontalAdvance(qs(std::string(text)))));
}

int DeviceMetrics::lineHeight(const Font& font) const {
  QFontMetricsF m(qtFont(font, device_), device_);
  return static_cast<int>(std::lround(m.height()));
}

namespace {

// Visitor for the page's op variant. dpiX and dpiY are passed to loadMetafile, so a picture's
// place is in recording dots, and the painter's scale maps it to the device like every other op.
struct Painter {
  QPainter& p;
  QPaintDevice* device;
  int dpiX, dpiY;  // of the recording
  std::vector<std::string>* leftOut;

  void operator()(const printing::TextOp& t) const {
    QFont font = qtFont(t.font, device);
    p.setFont(font);
    QFontMetricsF m(font, device);
    QString text = qs(t.text);
    int width = static_cast<int>(std::lround(m.horizontalAdvance(text)));
    // `t.x` is moved by the measured width according to the alignment. `t.y` is the top of the
    // text, so the baseline is y plus the ascent.
    int x = printing::alignedStart(t.x, width, t.align);
    p.drawText(QPointF(x, t.y + m.ascent()), text);
  }
  void operator()(const printing::LineOp& l) const {
    // The pen is at least 1 dot wide even when the recorded width is 0 or negative.
    p.setPen(QPen(Qt::black, std::max(1, l.penWidth), Qt::SolidLine, Qt::SquareCap));
    p.drawLine(QPointF(l.x1, l.y1), QPointF(l.x2, l.y2));
  }
  void operator()(const printing::BitmapOp& b) const {
    QImage image(QString::fromStdString(b.path));
    if (image.isNull()) return;  // the recorder has noted a missing file already
    // A size of 0 or less falls back to the image's own pixels, one pixel per recorded dot.
    int w = b.width > 0 ? b.width : image.width();
    int h = b.height > 0 ? b.height : image.height();
    p.drawImage(QRect(b.x, b.y, w, h), image);
  }
  void operator()(const printing::MetafileOp& m) const {
    MetafilePicture picture = loadMetafile(m.path, m.enhanced, dpiX, dpiY);
    if (!picture.ok()) {  // the rest of the page prints; the caller's print log names it
      std::string note = "metafile " + m.path + " skipped: " + picture.error;
      // Adds the note only once, so preview repaints and repeated ops do not duplicate it.
      if (leftOut && std::find(leftOut->begin(), leftOut->end(), note) == leftOut->end()) leftOut->push_back(note);
      return;
    }
    QSvgRenderer svg(picture.svg);
    // An SVG that the renderer rejects is skipped without adding a note.
    if (svg.isValid()) svg.render(&p, picture.place);
  }
};

// ExactMatch keeps the recorded millimetres instead of snapping to a nearby standard size.
QPageSize pageSizeOf(const printing::PaperSize& paper) {
  return QPageSize(QSizeF(paper.widthMm, paper.heightMm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

}  // namespace

// save() and restore() keep the render hints and scale from carrying over to the next page. For
// example, a recording at 300 dpi on a 600 dpi device scales by 2, so a dot at x 150 lands at
// device x 300.
void playPage(QPainter& painter, const Document& doc, const Page& page, int deviceDpiX, int deviceDpiY,
              std::vector<std::string>* leftOut) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setBackgroundMode(Qt::TransparentMode);
  painter.setPen(Qt::black);
  if (deviceDpiX != doc.dpiX() || deviceDpiY != doc.dpiY())
    painter.scale(static_cast<double>(deviceDpiX) / doc.dpiX(), static_cast<double>(deviceDpiY) / doc.dpiY());
  Painter draw{painter, painter.device(), doc.dpiX(), doc.dpiY(), leftOut};
  for (const auto& op : page.ops) {
    // The pen is reset before every op because LineOp leaves its own width and cap on the painter.
    painter.setPen(Qt::black);
    std::visit(draw, op);
  }
  painter.restore();
}

// The first page's paper is set before begin() so that it applies to the first page. Later paper
// changes are set before newPage(), so they apply to the page that follows. An empty document
// begins and ends the painter without drawing.
bool playDocument(QPagedPaintDevice& device, const Document& doc, std::vector<std::string>* leftOut) {
  device.setPageOrientation(doc.landscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
  // One page at a time: a spilled document is read back page by page, never whole.
  std::optional<Page> page = doc.empty() ? std::nullopt : std::optional<Page>(doc.page(0));
  if (page && page->paper) device.setPageSize(pageSizeOf(*page->paper));
  QPainter painter;
  if (!painter.begin(&device)) return false;
  for (std::size_t i = 0; page; ++i) {
    playPage(painter, doc, *page, device.logicalDpiX(), device.logicalDpiY(), leftOut);
    // Stops after the last page, before doc.page() is asked for an index past the end.
    if (i + 1 == doc.pageCount()) break;
    std::optional<PaperSize> before = page->paper;
    page = doc.page(i + 1);
    // A page without its own paper, or with the same paper as the last one, keeps the size already
    // in use.
    if (page->paper && page->paper != before) device.setPageSize(pageSizeOf(*page->paper));
    device.newPage();
  }
  // The result is end()'s, so a failure while finishing also reports false.
  return painter.end();
}

namespace {

// Recordings are placed from the top left corner of the paper (a ticket script's rows and
// columns are measured from the paper's edges), on every device alike.
QPageLayout fullPage(const QPageSize& size) {
  // The margins are zero. The orientation here is only a start, because playDocument and
  // printableArea set the real one.
  return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

// Gives the whole sheet in dots at `dpi`, using the page's own paper when it has one. For example,
// A4 at 300 dpi is about 2480 × 3508 portrait, with the two swapped for landscape.
printing::PageSize printableArea(const QPageSize& size, int dpi, bool landscape,
                                 const std::optional<printing::PaperSize>& paper) {
  QPageLayout layout = fullPage(paper ? pageSizeOf(*paper) : size);
  layout.setOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  QRect r = layout.fullRectPixels(dpi);
  return {r.width(), r.height()};
}

// Writes `doc` into a PDF file on paper of `size` (a page's own paper size wins) at the
// recording's resolution. The one way from a recording to a file: `kelvo-admin ticket
// --pdf` and the spooler get the same bytes.
bool writePdf(const Document& doc, const QString& file, const QPageSize& size, std::vector<std::string>* leftOut) {
  QPdfWriter writer(file);
  // The jobs here record at equal dpiX and dpiY (spillingDocument), and the writer's logical dpi
  // then matches the recording, so playPage does not scale.
  writer.setResolution(doc.dpiX());
  writer.setTitle(qs(doc.name()));
  writer.setCreator(QStringLiteral("kelvo"));
  writer.setPageLayout(fullPage(size));
  return playDocument(writer, doc, leftOut);
}

// writePdf() under a temporary name, renamed when complete: a failure never leaves half a
// file nor destroys the one before.
bool savePdf(const Document& doc, const std::filesystem::path& file, const QPageSize& size,
             std::vector<std::string>* leftOut) {
  // For example, report.pdf is first written as report.pdf.part.
  auto temp = file;
  temp += ".part";
  bool ok = writePdf(doc, QString::fromStdString(temp.string()), size, leftOut);
  std::error_code ec;
  // When the rename fails, the temporary file is removed as well and the target is left as it was.
  if (ok) std::filesystem::rename(temp, file, ec);
  if (!ok || ec) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

// Measures texts at a recording's resolution, without a printer.
class RecordingMetrics {
 public:
  // The members depend on each other in declaration order: the writer needs the buffer, and the
  // metrics need the writer. The measurements come from a paint device at the recording's
  // resolution, so no printer is needed.
  explicit RecordingMetrics(int dpi) : measure_(&buffer_), metrics_(&measure_) {
    measure_.setResolution(dpi);
    measure_.setPageLayout(fullPage(QPageSize(QPageSize::A4)));
  }
  const DeviceMetrics& metrics() const { return metrics_; }

 private:
  QBuffer buffer_;
  QPdfWriter measure_;
  DeviceMetrics metrics_;
};

std::string spoolerTitle() { return tis("  ส่วนการพิมพ์"); }

// The pages a job's document holds in memory; older ones wait in a temporary file (a long
// report's memory stays flat in its pages).
constexpr std::size_t kHeldPages = 4;

Document spillingDocument(const std::string& name, int dpi) {
  Document d(name, dpi, dpi);
  d.spillAfter(kHeldPages);
  return d;
}

class QtPrintJob final : public printing::PrintJob {
 public:
  // Preview is forced when there is no printer. The PDF name defaults to the document name, and
  // the resolution falls back to kTicketResolution.
  QtPrintJob(Runtime& rt, std::unique_ptr<QPrinter> printer, const printing::PrintRequest& request, bool hasPrinter,
             QWidget* parent)
      : rt_(rt), printer_(std::move(printer)), preview_(request.preview || !hasPrinter), hasPrinter_(hasPrinter),
        fileName_(request.fileName.empty() ? request.document : request.fileName), parent_(parent),
        dpi_(request.resolution > 0 ? request.resolution : printing::kTicketResolution), metrics_(dpi_),
        name_(fromQt(printer_->printerName())), docName_(request.document) {}

  const std::string& printerName() const override { return name_; }
  int dpiX() const override { return dpi_; }
  int dpiY() const override { return dpi_; }
  // Raw data is taken only when the job goes straight to a spooler queue without a preview,
  // because only spool() sends doc.rawFiles().
  bool takesRawData() const override { return !preview_ && spooled(); }
  printing::PageSize page(bool landscape, const std::optional<printing::PaperSize>& paper) const override {
    // Uses the printer's current paper unless the page gives its own.
    return printableArea(printer_->pageLayout().pageSize(), dpi_, landscape, paper);
  }
  Document document() const override { return spillingDocument(docName_, dpi_); }
  int textWidth(const Font& font, std::string_view text) const override { return metrics_.metrics().textWidth(font, text); }
  int lineHeight(const Font& font) const override { return metrics_.metrics().lineHeight(font); }
  std::vector<std::string> leftOut() const override { return leftOut_; }

  // Without a preview the job prints at once. Otherwise the user's choice decides the outcome, and
  // closing the preview counts as Previewed.
  Outcome finish(const Document& doc) override {
    printer_->setCopyCount(1);
    printer_->setFullPage(true);
    if (!preview_) return print(doc);
    PrintPreview dialog(printer_.get(), doc, hasPrinter_, QString::fromStdString(fileName_), parent_, &leftOut_);
    dialog.exec();
    switch (dialog.choice()) {
      case PrintPreview::Choice::Print: return print(doc);
      case PrintPreview::Choice::SavePdf: {
        auto target = std::filesystem::path(dialog.pdfFile().toStdString());
        // The printer's paper is the default size for the saved PDF.
        if (savePdf(doc, target, printer_->pageLayout().pageSize(), &leftOut_)) return Outcome::Printed;
        rt_.messages().alert(tis("บันทึกแฟ้ม ") + fromQt(dialog.pdfFile()) + tis(" ไม่ได้"), spoolerTitle());
        return Outcome::Failed;
      }
      case PrintPreview::Choice::Closed: break;
    }
    return Outcome::Previewed;
  }

 private:
  Outcome print(const Document& doc) {
    // Outside a spooler queue, for example with print-to-file output or no printer name, the pages
    // are played straight onto the QPrinter.
    if (!spooled()) return playDocument(*printer_, doc, &leftOut_) ? Outcome::Printed : Outcome::Failed;
    return spool(doc);
  }

  // A queue of the spooler, as opposed to the print dialog's "print to file".
  bool spooled() const {
    return hasPrinter_ && printer_->outputFormat() == QPrinter::NativeFormat && !name_.empty();
  }

  void refused(const std::string& why) const {
    rt_.messages().alert(tis("เครื่องพิมพ์ ") + name_ + tis(" ไม่รับงานพิมพ์ ") + why +
                             tis("\nบัตรชั่งหรือรายงานนี้ยังไม่ได้พิมพ์"),
                         spoolerTitle());
  }

  // The pages go to the spooler as the same PDF a file would hold; the job counts as
  // printed only once the spooler has accepted it.
  Outcome spool(const Document& doc) {
    std::string message;
    // A queue that is not ready is reported and the job fails before anything is sent.
    switch (queueState(name_, &message)) {
      case QueueState::Ready: break;
      case QueueState::Stopped: refused(tis("(หยุดทำงานอยู่)")); return Outcome::Failed;
      case QueueState::NotAccepting: refused(tis("(ปิดรับงานอยู่)")); return Outcome::Failed;
      case QueueState::Missing: refused(tis("(ไม่พบเครื่องพิมพ์นี้)")); return Outcome::Failed;
    }
    // The raw files go first, and each one must be accepted. After a refusal the rest and the PDF
    // are not sent, while files already accepted stay queued.
    for (const std::string& raw : doc.rawFiles()) {
      Spooled s = spoolFile(name_, raw, doc.name(), true);
      if (!s.accepted()) {
        refused("(" + s.error + ")");
        return Outcome::Failed;
      }
    }
    // A document with only raw files and no pages counts as printed.
    if (doc.empty()) return Outcome::Printed;
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/kelvo-print-XXXXXX.pdf"));
    if (!file.open()) {
      refused(fromQt(file.errorString()));
      return Outcome::Failed;
    }
    // The file is closed so that writePdf can open it by name. The QTemporaryFile object still
    // removes it when spool() returns.
    file.close();
    if (!writePdf(doc, file.fileName(), printer_->pageLayout().pageSize(), &leftOut_)) {
      refused(tis("(เขียนแฟ้มงานพิมพ์ไม่ได้)"));
      return Outcome::Failed;
    }
    Spooled s = spoolFile(name_, file.fileName().toStdString(), doc.name(), false);
    if (!s.accepted()) {
      refused("(" + s.error + ")");
      return Outcome::Failed;
    }
    return Outcome::Printed;
  }

  Runtime& rt_;
  std::unique_ptr<QPrinter> printer_;
  bool preview_;
  bool hasPrinter_;
  std::string fileName_;
  QWidget* parent_;
  int dpi_;
  RecordingMetrics metrics_;
  std::string name_;
  std::string docName_;
  std::vector<std::string> leftOut_;
};

}  // namespace

QtPrintService::QtPrintService(Runtime& rt, QWidget* parent) : rt_(rt), parent_(parent) {}
QtPrintService::~QtPrintService() = default;

// Gives a preview-only A4 job when no printer is installed. Otherwise it starts from the set-up
// choice and then applies the requested printer name. When that name matches no printer, it beeps
// and shows the print dialog. It returns null when that dialog is cancelled or the printer ends up
// invalid.
std::unique_ptr<printing::PrintJob> QtPrintService::open(const printing::PrintRequest& request) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  QWidget* parent = parent_ ? parent_ : QApplication::activeWindow();
  const QStringList installed = QPrinterInfo::availablePrinterNames();
  if (installed.isEmpty()) {
    // No printer at all: the pages can still be seen and kept as a PDF file.
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setDocName(qs(request.document));
    printer->setFullPage(true);
    return std::make_unique<QtPrintJob>(rt_, std::move(printer), request, false, parent);
  }
  if (setup_) {
    printer->setPrinterName(setup_->printerName());
    printer->setPageLayout(setup_->pageLayout());
  }
  printer->setDocName(qs(request.document));
  if (!request.printer.empty()) {
    std::vector<std::string> names;
    for (const QString& n : installed) names.push_back(fromQt(n));
    if (auto i = printing::choosePrinter(names, request.printer)) {
      QString chosen = installed[static_cast<int>(*i)];
      // This is checked before setPrinterName, and the set-up's page layout is reapplied only for
      // the printer it was made for.
      bool samePrinter = setup_ && setup_->printerName() == chosen;
      printer->setPrinterName(chosen);
      if (samePrinter) printer->setPageLayout(setup_->pageLayout());
    } else {
      playBeep(rt_);
      QPrintDialog dialog(printer.get(), parent);
      dialog.setWindowTitle(qs(request.document));
      if (dialog.exec() != QDialog::Accepted) return nullptr;
    }
  }
  printer->setCopyCount(1);
  printer->setFullPage(true);
  if (!printer->isValid()) return nullptr;
  return std::make_unique<QtPrintJob>(rt_, std::move(printer), request, true, parent);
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
  // The set-up is kept only when the dialog is accepted; cancelling keeps the earlier one.
  if (dialog.exec() == QDialog::Accepted) setup_ = std::move(printer);
}

namespace {

// A job that always saves to the service's file on A4 unless the page gives its own paper, under
// the printer name "PDF".
class PdfPrintJob final : public printing::PrintJob {
 public:
  PdfPrintJob(std::filesystem::path file, int dpi, std::string docName)
      : file_(std::move(file)), dpi_(dpi), docName_(std::move(docName)), metrics_(dpi) {}
  const std::string& printerName() const override { return name_; }
  int dpiX() const override { return dpi_; }
  int dpiY() const override { return dpi_; }
  printing::PageSize page(bool landscape, const std::optional<printing::PaperSize>& paper) const override {
    return printableArea(QPageSize(QPageSize::A4), dpi_, landscape, paper);
  }
  Document document() const override { return spillingDocument(docName_, dpi_); }
  int textWidth(const Font& font, std::string_view text) const override { return metrics_.metrics().textWidth(font, text); }
  int lineHeight(const Font& font) const override { return metrics_.metrics().lineHeight(font); }

  std::vector<std::string> leftOut() const override { return leftOut_; }

  Outcome finish(const Document& doc) override {
    return savePdf(doc, file_, QPageSize(QPageSize::A4), &leftOut_) ? Outcome::Printed : Outcome::Failed;
  }

 private:
  std::filesystem::path file_;
  int dpi_;
  std::string docName_;
  std::string name_ = "PDF";
  RecordingMetrics metrics_;
  std::vector<std::string> leftOut_;
};

}  // namespace

std::unique_ptr<printing::PrintJob> PdfPrintService::open(const printing::PrintRequest& request) {
  // The service's dpi comes first, then the request's, then kTicketResolution. For example, 0 and
  // 0 give kTicketResolution. Every job targets the same file path.
  int dpi = dpi_ > 0 ? dpi_ : (request.resolution > 0 ? request.resolution : printing::kTicketResolution);
  return std::make_unique<PdfPrintJob>(file_, dpi, request.document);
}

}  // namespace kelvo::ui
