#include "ui/exit_dialog_view.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/cp874.h"
#include "ui/bitmaps.h"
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
  auto* row = new QHBoxLayout;
  auto* ok = new QPushButton(qs(tis("&ตกลง")));
  ok->setObjectName("ok");
  auto* cancel = new QPushButton(qs(tis("&ยกเลิก")));
  cancel->setObjectName("cancel");
  row->addWidget(ok);
  row->addWidget(cancel);
  layout->addLayout(row);
  QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
  return dlg.exec() == QDialog::Accepted;
}

}  // namespace kelvo::ui
