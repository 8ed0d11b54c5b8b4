/*
 * Shows the exit question as a modal dialog with the site picture above the text. It returns true
 * only when OK accepts; cancel, Escape and the close box all give false.
 */
#include "ui/exit_dialog_view.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/cp874.h"
#include "ui/bitmaps.h"
#include "ui/dialog_buttons.h"
#include "ui/qt_text.h"

namespace kelvo::ui {

bool ExitDialogView::confirm(const std::string& caption, const std::string& text, const std::string& picture) {
  QDialog dlg(parent_);
  dlg.setObjectName("exitDialog");
  dlg.setWindowTitle(qs(caption));
  auto* layout = new QVBoxLayout(&dlg);
  auto* pic = new QLabel;
  pic->setPixmap(sitePicture(rt_, picture));
  pic->setAlignment(Qt::AlignCenter);
  layout->addWidget(pic);
  auto* label = new QLabel(qs(text));
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  OkCancel buttons = okCancelRow(&dlg);
  layout->addLayout(buttons.row);
  QObject::connect(buttons.ok, &QPushButton::clicked, &dlg, &QDialog::accept);
  return dlg.exec() == QDialog::Accepted;
}

}  // namespace kelvo::ui
