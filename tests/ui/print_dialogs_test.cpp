// The standard dialogs the program shows, in Thai, and printing with no printer at all:
// the preview and a PDF file named after the ticket in the user's documents folder.
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>
#include <QtTest/QTest>
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/cp874.h"
#include "printing/printers.h"
#include "tests/support/pdf_text.h"
#include "tests/support/scripted_services.h"
#include "tests/support/temp_dir.h"
#include "ui/print_preview.h"
#include "ui/qt_printing.h"
#include "ui/translations.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

// Installs the program's catalogues for one test and takes them away after it.
class ThaiDialogs : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ui::installTranslations(*QCoreApplication::instance())); }
  void TearDown() override {
    for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>()) {
      QCoreApplication::removeTranslator(t);
      delete t;
    }
  }
  template <typename W>
  static QStringList texts(QWidget& top) {
    QStringList out;
    for (W* w : top.findChildren<W*>()) {
      if constexpr (std::is_same_v<W, QGroupBox>) out << w->title();
      else out << w->text();
    }
    return out;
  }
};

TEST_F(ThaiDialogs, PrintFileAndFontDialogsShowThai) {
  QFontDialog font;
  EXPECT_EQ(font.windowTitle(), QString::fromUtf8("เลือกแบบอักษร"));
  EXPECT_TRUE(texts<QLabel>(font).contains(QString::fromUtf8("แ&บบอักษร"))) << texts<QLabel>(font).join("|").toStdString();
  EXPECT_TRUE(texts<QPushButton>(font).contains(QString::fromUtf8("ยกเลิก")));

  QFileDialog file;
  file.setOption(QFileDialog::DontUseNativeDialog, true);
  file.setAcceptMode(QFileDialog::AcceptSave);
  EXPECT_TRUE(texts<QLabel>(file).contains(QString::fromUtf8("&ชื่อแฟ้ม:"))) << texts<QLabel>(file).join("|").toStdString();
  EXPECT_TRUE(texts<QPushButton>(file).contains(QString::fromUtf8("&บันทึก")))
      << texts<QPushButton>(file).join("|").toStdString();

  QPrinter printer;
  QPrintDialog print(&printer);
  QStringList groups = texts<QGroupBox>(print);
  EXPECT_TRUE(groups.contains(QString::fromUtf8("เครื่องพิมพ์"))) << groups.join("|").toStdString();
  EXPECT_TRUE(texts<QPushButton>(print).contains(QString::fromUtf8("&พิมพ์")))
      << texts<QPushButton>(print).join("|").toStdString();
}

// With no printer installed a ticket goes to the preview, where "save as PDF" offers a
// file named after the ticket in the user's documents folder; saving it counts as printed.
TEST_F(ThaiDialogs, NoPrinterOffersThePreviewAndAPdfNamedAfterTheTicket) {
  test::TempDir dir;
  // A spooler that is not there: no printer at all.
  std::string none = (dir / "no-spooler.sock").string();
  const char* before = std::getenv("CUPS_SERVER");
  std::string saved = before ? before : "";
  ::setenv("CUPS_SERVER", none.c_str(), 1);
  cupsSetServer(none.c_str());

  test::TestWorkstation ws;
  ui::QtPrintService service(ws.rt);
  printing::PrintRequest request{"TICKET", "TICKET PRINTING", false};
  request.fileName = "ticket-0000000125";
  auto job = service.open(request);
  ASSERT_TRUE(job);
  EXPECT_FALSE(job->takesRawData());
  printing::Document doc = job->document();
  doc.text(180, 180, "0000000125", printing::Font{"DejaVu Sans", 0, -40});

  QString offered, taken, expected = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                               QStringLiteral("/ticket-0000000125.pdf");
  fs::path chosen = dir / "kept.pdf";
  bool printEnabled = true, clicked = false;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    if (w->objectName() == "printPreview" && !clicked) {
      clicked = true;
      printEnabled = w->findChild<QPushButton*>("print")->isEnabled();
      // Queued: the file dialog it opens runs its own loop, in which this timer must fire again.
      QMetaObject::invokeMethod(w->findChild<QPushButton*>("savePdf"), "click", Qt::QueuedConnection);
    } else if (auto* f = qobject_cast<QFileDialog*>(w)) {
      offered = f->selectedFiles().value(0);
      // The operator types another place over the name offered.
      auto* name = f->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_TRUE(name);
      name->setText(QString::fromStdString(chosen.string()));
      static_cast<QDialog*>(f)->accept();  // as its save button does
      taken = f->selectedFiles().value(0);
    }
  });
  timer.start(50);
  printing::Outcome outcome = job->finish(doc);
  timer.stop();
  if (before) ::setenv("CUPS_SERVER", saved.c_str(), 1);
  else ::unsetenv("CUPS_SERVER");
  cupsSetServer(before ? saved.c_str() : nullptr);

  EXPECT_FALSE(printEnabled);
  EXPECT_EQ(offered, expected);
  EXPECT_EQ(outcome, printing::Outcome::Printed);
  ASSERT_TRUE(fs::exists(chosen)) << taken.toStdString();
  EXPECT_NE(test::findWord(test::pdfWords(chosen), "0000000125"), nullptr);
}

}  // namespace
}  // namespace kelvo
