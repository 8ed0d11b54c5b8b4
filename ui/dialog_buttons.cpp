/*
 * Builds the OK/cancel row. Only cancel is wired, to reject; each caller connects OK itself. The
 * widgets get their parent when the caller adds the row to the dialog's layout.
 */
#include "ui/dialog_buttons.h"

#include "core/cp874.h"
#include "ui/qt_text.h"

namespace kelvo::ui {

OkCancel okCancelRow(QDialog* dialog) {
  OkCancel b;
  b.row = new QHBoxLayout;
  b.ok = new QPushButton(qs(tis("&ตกลง")));
  b.ok->setObjectName("ok");
  b.cancel = new QPushButton(qs(tis("&ยกเลิก")));
  b.cancel->setObjectName("cancel");
  b.row->addWidget(b.ok);
  b.row->addWidget(b.cancel);
  QObject::connect(b.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return b;
}

}  // namespace kelvo::ui
