/*
 * Builds a modal preview dialog around a QPrintPreviewWidget and returns what the user chose
 * through choice() once exec() returns. The widget repaints by calling playDocument with the
 * recorded document, so `doc` and `leftOut` must outlive the dialog. The print button sets
 * Choice::Print and accepts. The PDF button first runs a save dialog and accepts with
 * Choice::SavePdf only when a file was chosen, keeping that file in pdfFile_. Closing rejects and
 * leaves Choice::Closed.
 */
#include "ui/print_preview.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "core/cp874.h"
#include "ui/qt_printing.h"
#include "ui/qt_text.h"

namespace kelvo::ui {

namespace {
// Each button gets a fixed ASCII object name apart from its Thai label. Turning off autoDefault
// keeps Enter from pressing whichever button merely has focus.
QPushButton* button(const char* name, const char* thai, QWidget* parent) {
  auto* b = new QPushButton(qs(tis(thai)), parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  return b;
}
}  // namespace

PrintPreview::PrintPreview(QPrinter* printer, const printing::Document& doc, bool canPrint, const QString& pdfName,
                           QWidget* parent, std::vector<std::string>* leftOut)
    : QDialog(parent), view_(new QPrintPreviewWidget(printer, this)), pdfName_(pdfName) {
  setWindowTitle(QStringLiteral("  ") + qs(doc.name()));
  setObjectName(QStringLiteral("printPreview"));
  auto* bar = new QHBoxLayout;
  auto* print = button("print", "&พิมพ์", this);
  auto* pdf = button("savePdf", "บันทึกเป็น &PDF", this);
  auto* zoomIn = button("zoomIn", "ขยาย", this);
  auto* zoomOut = button("zoomOut", "ย่อ", this);
  auto* fit = button("fitWidth", "เต็มความกว้าง", this);
  auto* previous = button("previousPage", "หน้าก่อน", this);
  auto* next = button("nextPage", "หน้าถัดไป", this);
  auto* close = button("close", "&ปิด", this);
  // The tooltip is only set when there is a printer, since otherwise there is no printer name
  // worth showing.
  print->setEnabled(canPrint);
  if (canPrint) print->setToolTip(QStringLiteral("%1 %2").arg(qs(tis("พิมพ์ที่เครื่องพิมพ์")), printer->printerName()));
  // Close is added after the stretch, so it sits alone at the right end of the row.
  for (QPushButton* b : {print, pdf, zoomIn, zoomOut, fit, previous, next}) bar->addWidget(b);
  bar->addStretch();
  bar->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(view_, 1);
  resize(900, 700);

  // Each repaint plays the whole document again. Painter adds a note to `leftOut` only when the
  // same note is not already there, so repeated repaints do not grow the list.
  connect(view_, &QPrintPreviewWidget::paintRequested, this, [&doc, leftOut](QPrinter* p) { playDocument(*p, doc, leftOut); });
  connect(zoomIn, &QPushButton::clicked, view_, [this] { view_->zoomIn(); });
  connect(zoomOut, &QPushButton::clicked, view_, [this] { view_->zoomOut(); });
  connect(fit, &QPushButton::clicked, view_, &QPrintPreviewWidget::fitToWidth);
  // Previous and next step one page from the widget's current page.
  connect(previous, &QPushButton::clicked, view_, [this] { view_->setCurrentPage(view_->currentPage() - 1); });
  connect(next, &QPushButton::clicked, view_, [this] { view_->setCurrentPage(view_->currentPage() + 1); });
  // choice_ is set before accept(), so the caller reads Print as soon as exec() returns.
  connect(print, &QPushButton::clicked, this, [this] {
    choice_ = Choice::Print;
    accept();
  });
  connect(pdf, &QPushButton::clicked, this, [this] { savePdf(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// Uses the documents folder, or the home folder when there is none, and appends ".pdf" to
// pdfName_. For example, a pdfName of "ticket" gives <Documents>/ticket.pdf, and an empty pdfName
// gives print.pdf.
QString PrintPreview::suggestedPdfFile() const {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (dir.isEmpty()) dir = QDir::homePath();
  return QDir(dir).filePath(pdfName_.isEmpty() ? QStringLiteral("print.pdf") : pdfName_ + QStringLiteral(".pdf"));
}

void PrintPreview::savePdf() {
  // The documents folder is offered even on an account that has never had one.
  const QFileInfo suggested(suggestedPdfFile());
  QDir().mkpath(suggested.absolutePath());
  QFileDialog dialog(this, qs(tis("  บันทึกเป็นแฟ้ม PDF")), suggested.absolutePath(), qs(tis("แฟ้ม PDF (*.pdf)")));
  dialog.setObjectName(QStringLiteral("pdfFileDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // A name typed without a suffix gets ".pdf" appended.
  dialog.setDefaultSuffix(QStringLiteral("pdf"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.selectFile(suggested.fileName());
  // Cancelling or choosing nothing returns here, leaving the preview open with choice_ and
  // pdfFile_ unchanged.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  pdfFile_ = dialog.selectedFiles().front();
  choice_ = Choice::SavePdf;
  accept();
}

}  // namespace kelvo::ui
