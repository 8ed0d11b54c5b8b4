/*
 * Qt faces for the maintenance presenters, each built and run on demand. QtIndexRebuildWindow
 * shows one box per presenter label, a status line and Start/Cancel. It forwards ticks to the
 * presenter and repaints the status while the presenter works. QtMaintenanceWindows asks for a
 * period or a file in modal dialogs that return nullopt when dismissed. It also keeps a progress
 * window that is created once and shown, updated and hidden through progress and done.
 */
#include "ui/maintenance_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/dialog_buttons.h"
#include "ui/qt_text.h"

namespace kelvo::ui {

void QtIndexRebuildWindow::run(maintenance::IndexRebuild& presenter) {
  QDialog dialog(parent_);
  dialog.setWindowTitle(qs(maintenance::IndexRebuild::title()));
  auto* layout = new QVBoxLayout(&dialog);
  std::vector<QCheckBox*> boxes;
  int box = 0;
  for (const std::string& label : presenter.boxLabels()) {
    auto* b = new QCheckBox(qs(label), &dialog);
    // Boxes are numbered from 1: box is incremented before use, so the first box is "box1", and
    // the presenter is asked and told about index 1.
    b->setObjectName(QString("box%1").arg(++box));
    b->setChecked(presenter.ticked(box));
    QObject::connect(b, &QCheckBox::toggled, &dialog, [&presenter, box](bool on) { presenter.setTicked(box, on); });
    layout->addWidget(b);
    boxes.push_back(b);
  }
  auto* status = new QLabel(qs(presenter.status()), &dialog);
  status->setObjectName("status");
  status->setAlignment(Qt::AlignCenter);
  status->setAutoFillBackground(true);
  status->setStyleSheet("QLabel { color: white; background: blue; padding: 3px; }");
  layout->addWidget(status);
  auto* row = new QHBoxLayout;
  auto* start = new QPushButton(qs(maintenance::IndexRebuild::startLabel()), &dialog);
  start->setObjectName("start");
  auto* cancel = new QPushButton(qs(maintenance::IndexRebuild::cancelLabel()), &dialog);
  cancel->setObjectName("cancel");
  row->addStretch();
  row->addWidget(start);
  row->addWidget(cancel);
  layout->addLayout(row);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  // Start disables every control, so nothing can be changed or cancelled while the presenter runs
  // inside this click handler. The dialog is accepted only after start returns.
  QObject::connect(start, &QPushButton::clicked, &dialog, [&] {
    start->setEnabled(false);
    cancel->setEnabled(false);
    for (QCheckBox* b : boxes) b->setEnabled(false);
    // The callback repaints the status and processes pending events except user input, so the text
    // shows while the work keeps control without letting clicks in.
    presenter.start([&] {
      status->setText(qs(presenter.status()));
      status->repaint();
      QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    dialog.accept();
  });
  dialog.exec();
}

QtMaintenanceWindows::QtMaintenanceWindows(QWidget* parent) : parent_(parent) {}
QtMaintenanceWindows::~QtMaintenanceWindows() = default;

std::optional<maintenance::Period> QtMaintenanceWindows::period(const std::string& title, Date today) {
  QDialog dialog(parent_);
  dialog.setWindowTitle(qs(title));
  auto* layout = new QVBoxLayout(&dialog);
  auto* form = new QFormLayout;
  // Both fields start on today and are returned as picked. This dialog does not check their order,
  // and any outcome other than Accepted gives nullopt.
  QDate day(today.year(), today.month(), today.day());
  auto dateField = [&](const char* name) {
    auto* e = new QDateEdit(day, &dialog);
    e->setObjectName(name);
    e->setDisplayFormat("dd/MM/yyyy");
    e->setCalendarPopup(true);
    return e;
  };
  QDateEdit* from = dateField("from");
  QDateEdit* to = dateField("to");
  auto* fromLabel = new QLabel(qs(tis("เ&ริ่มต้น")), &dialog);
  fromLabel->setBuddy(from);
  auto* toLabel = new QLabel(qs(tis("&จนถึง")), &dialog);
  toLabel->setBuddy(to);
  form->addRow(fromLabel, from);
  form->addRow(toLabel, to);
  layout->addLayout(form);
  OkCancel buttons = okCancelRow(&dialog);
  layout->addLayout(buttons.row);
  QObject::connect(buttons.ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // Dereferences the result of fromYmd; the values come straight from a QDateEdit date.
  auto toDate = [](const QDate& d) { return *Date::fromYmd(d.year(), d.month(), d.day()); };
  return maintenance::Period{toDate(from->date()), toDate(to->date())};
}

std::optional<std::filesystem::path> QtMaintenanceWindows::chooseFile(const std::string& title,
                                                                      const std::filesystem::path& dir,
                                                                      const std::string& description,
                                                                      const std::string& pattern, bool create) {
  QFileDialog chooser(parent_, qs(title), QString::fromStdString(dir.string()));
  // The filter reads as the description followed by the pattern in brackets, for example "Code
  // table (*.dbf)".
  chooser.setNameFilter(QString::fromStdString(description + " (" + pattern + ")"));
  chooser.setAcceptMode(create ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  chooser.setFileMode(create ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // The overwrite question is the command's own, with its sound and its default No.
  chooser.setOption(QFileDialog::DontConfirmOverwrite, true);
  // When saving, the file name box starts out filled with the pattern.
  if (create) chooser.selectFile(QString::fromStdString(pattern));
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return std::nullopt;
  // Only the first selected file is returned.
  return std::filesystem::path(chooser.selectedFiles().front().toStdString());
}

void QtMaintenanceWindows::progress(const std::string& title, const std::string& text) {
  // The window is built on the first call and reused afterwards, so later calls only change its
  // title and text.
  if (!progress_) {
    progress_ = std::make_unique<QDialog>(parent_);
    auto* layout = new QVBoxLayout(progress_.get());
    progressText_ = new QLabel(progress_.get());
    progressText_->setObjectName("text");
    progressText_->setAlignment(Qt::AlignCenter);
    progressText_->setMinimumWidth(320);
    layout->addWidget(progressText_);
  }
  progress_->setWindowTitle(qs(title));
  progressText_->setText(qs(text));
  progress_->show();
  progressText_->repaint();
  // Repainting and processing events without user input make the text appear while the caller is
  // still busy.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtMaintenanceWindows::done() {
  // The window is hidden, not destroyed, so the next progress call shows it again.
  if (progress_) progress_->hide();
}

}  // namespace kelvo::ui
