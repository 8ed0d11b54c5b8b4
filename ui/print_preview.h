// The print preview of a recording: the pages as they will print (the same playing as the
// printer's), paged and zoomed, with buttons to print on the job's printer, to save the
// pages as a PDF file, and to close. Labels are Thai. Every repaint plays the recording
// again, so zooming neither prints nor counts anything.
#pragma once

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

#include "printing/document.h"

class QPrinter;
class QPrintPreviewWidget;

namespace kelvo::ui {

class PrintPreview final : public QDialog {
 public:
  enum class Choice { Closed, Print, SavePdf };

  // `canPrint`: there is a printer to print on (else only the PDF file is offered).
  // `pdfName`: the file name offered for the PDF, in the user's documents folder.
  // `leftOut` gathers what the pages could not draw (see playPage).
  PrintPreview(QPrinter* printer, const printing::Document& doc, bool canPrint, const QString& pdfName,
               QWidget* parent, std::vector<std::string>* leftOut = nullptr);

  Choice choice() const { return choice_; }
  // The file chosen for the PDF (Choice::SavePdf).
  const QString& pdfFile() const { return pdfFile_; }
  // The file the save button offers first.
  QString suggestedPdfFile() const;

 private:
  void savePdf();

  QPrintPreviewWidget* view_;
  QString pdfName_;
  QString pdfFile_;
  Choice choice_ = Choice::Closed;
};

}  // namespace kelvo::ui
