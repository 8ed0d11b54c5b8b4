// The row of "&ตกลง" (OK) and "&ยกเลิก" (cancel) buttons most dialogs end with, named "ok"
// and "cancel" for the tests. Cancel rejects the dialog; what OK does is the caller's.
#pragma once

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace kelvo::ui {

struct OkCancel {
  QHBoxLayout* row;
  QPushButton* ok;
  QPushButton* cancel;
};

OkCancel okCancelRow(QDialog* dialog);

}  // namespace kelvo::ui
