/*
 * Builds the settings dialog from the presenter's page and field list, one tab of labelled line
 * edits per page, plus modal dialogs for choosing a file, editing a text, choosing a font and
 * picking a date. Each line edit is named after its setting variable. A shared LeaveCheck filter
 * hands that name and the text to the presenter whenever focus leaves the field, and every field
 * is handed over once more after the dialog closes. fitToScreen must run after every tab is in
 * place.
 */
#include "ui/settings_views.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QScreen>
#include <algorithm>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/qt_text.h"

namespace kelvo::ui {

namespace {

// Asks the presenter when a field is left; a refused value keeps the focus on the field.
class LeaveCheck final : public QObject {
 public:
  // One instance serves every field of a dialog and is owned by it; it is installed only on the
  // QLineEdits built in run, which the cast relies on.
  LeaveCheck(SettingsDialog& dialog, QObject* parent) : QObject(parent), dialog_(dialog) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusOut) {
      auto* field = static_cast<QLineEdit*>(watched);
      std::string variable = field->objectName().toStdString();
      if (dialog_.leave(variable, fromQt(field->text()))) {
        // An accepted value is shown again as the presenter now holds it.
        field->setText(qs(dialog_.text(variable)));
      } else {
        QApplication::beep();
        // The focus goes back on the next event-loop pass, once the focus change under way has
        // finished.
        QTimer::singleShot(0, field, [field] { field->setFocus(); });
      }
    }
    // Returning false leaves the line edit's own focus-out handling in place.
    return false;
  }

 private:
  SettingsDialog& dialog_;
};

}  // namespace

void fitToScreen(QWidget& dialog) {
  // Sized to its contents, but never beyond the screen (1024x600 is the smallest we meet):
  // then the tab bar scrolls rather than the dialog running off the screen.
  dialog.adjustSize();
  QSize want = dialog.sizeHint().expandedTo(dialog.minimumSizeHint());
  if (QScreen* screen = dialog.screen()) {
    // For an available area of 1024x600 the room is 1008x552; a dialog wanting 1200x500 then gets
    // scroll buttons on its tab bar and is sized 1008x500.
    QSize room = screen->availableGeometry().size() - QSize(16, 48);
    if (want.width() > room.width())
      if (auto* tabs = dialog.findChild<QTabWidget*>()) tabs->setUsesScrollButtons(true);
    want = want.boundedTo(room);
  }
  dialog.resize(want);
}

void QtSettingsWindow::run(SettingsDialog& presenter) {
  QDialog dialog(parent_);
  dialog.setWindowTitle(qs(SettingsDialog::title()));
  dialog.setStyleSheet("QDialog { background: rgb(191,191,191); } QTabBar::tab { background: rgb(200,200,200); }");
  auto* layout = new QVBoxLayout(&dialog);
  auto* tabs = new QTabWidget(&dialog);
  auto* check = new LeaveCheck(presenter, &dialog);
  std::vector<QLineEdit*> fields;
  for (const SettingPage& page : SettingsDialog::pages()) {
    auto* w = new QWidget(tabs);
    auto* form = new QFormLayout(w);
    for (const SettingField& f : page.fields) {
      auto* edit = new QLineEdit(qs(presenter.text(f.variable)), w);
      edit->setObjectName(QString::fromStdString(f.variable));
      if (f.width > 0) edit->setMaxLength(f.width);
      // As wide as the setting it holds (up to 48 characters) in the dialog font.
      int chars = std::clamp(f.width > 0 ? f.width : 20, 4, 48);
      edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 16);
      if (f.mask.find('9') != std::string::npos && f.mask.find(',') == std::string::npos)
        edit->setAlignment(Qt::AlignRight);
      edit->installEventFilter(check);
      auto* label = new QLabel(qs(f.label), w);
      label->setBuddy(edit);
      form->addRow(label, edit);
      fields.push_back(edit);
    }
    tabs->addTab(w, QString::fromStdString(page.title));
  }
  // Every tab's caption shows at once when the screen has the room.
  tabs->setUsesScrollButtons(false);
  layout->addWidget(tabs);
  auto* ok = new QPushButton(qs(SettingsDialog::okLabel()), &dialog);
  ok->setObjectName("ok");
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  layout->addLayout(row);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  fitToScreen(dialog);
  dialog.exec();
  // However it closed, what the fields show is taken (a field not left yet included).
  for (QLineEdit* f : fields) presenter.leave(f->objectName().toStdString(), fromQt(f->text()));
}

std::optional<std::filesystem::path> QtTextEditorWindow::chooseFile(const std::string& title,
                                                                    const std::filesystem::path& dir,
                                                                    const std::string& filterName,
                                                                    const std::string& pattern) {
  QFileDialog chooser(parent_, qs(title), QString::fromStdString(dir.string()));
  chooser.setNameFilter(QString::fromStdString(filterName + " (" + pattern + ")"));
  chooser.setFileMode(QFileDialog::ExistingFile);
  // Cancelling, or accepting with nothing selected, gives no path.
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return std::nullopt;
  return std::filesystem::path(chooser.selectedFiles().front().toStdString());
}

std::optional<std::string> QtTextEditorWindow::edit(const std::string& caption, const std::string& text) {
  QDialog dialog(parent_);
  dialog.setWindowTitle(qs(caption));
  dialog.resize(800, 600);
  auto* layout = new QVBoxLayout(&dialog);
  auto* editor = new QPlainTextEdit(qs(text), &dialog);
  editor->setObjectName("text");
  editor->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont mono("Monospace");
  // The style hint lets a fixed-pitch face stand in where no Monospace family exists.
  mono.setStyleHint(QFont::TypeWriter);
  editor->setFont(mono);
  layout->addWidget(editor);
  auto* row = new QHBoxLayout;
  auto* save = new QPushButton("SAVE", &dialog);
  save->setObjectName("save");
  auto* cancel = new QPushButton("CANCEL", &dialog);
  cancel->setObjectName("cancel");
  row->addStretch();
  row->addWidget(save);
  row->addWidget(cancel);
  layout->addLayout(row);
  QObject::connect(save, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  // Cancel or closing the window gives nullopt; saved text goes through fromQt, which drops
  // characters code page 874 cannot hold.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return fromQt(editor->toPlainText());
}

std::optional<FontChoice> QtFontWindow::choose(const FontChoice& preset) {
  QFont initial(qs(preset.face));
  // A height of 0 leaves the dialog's default size; otherwise its magnitude is the point size, so
  // -12 and 12 both open at 12 pt.
  if (preset.height != 0) initial.setPointSizeF(std::abs(preset.height));
  bool ok = false;
  QFont chosen = QFontDialog::getFont(&ok, initial, parent_);
  if (!ok) return std::nullopt;
  // Keep the configured (Windows) name when the operator kept the face: the aliases map it.
  std::string face = chosen.family() == initial.family() ? preset.face : fromQt(chosen.family());
  // The configured width passes through unchanged.
  return FontChoice{face, chosen.pointSizeF(), preset.width};
}

Date QtDatePicker::pick(const std::string& caption, Date today) {
  QDialog dialog(parent_);
  dialog.setWindowTitle(qs(caption));
  auto* layout = new QVBoxLayout(&dialog);
  auto* calendar = new QCalendarWidget(&dialog);
  calendar->setObjectName("calendar");
  calendar->setSelectedDate(QDate(today.year(), today.month(), today.day()));
  layout->addWidget(calendar);
  // Closing the dialog without a click returns today unchanged; clicking a day picks it and closes
  // the dialog at once.
  Date chosen = today;
  QObject::connect(calendar, &QCalendarWidget::clicked, &dialog, [&](const QDate& d) {
    chosen = *Date::fromYmd(d.year(), d.month(), d.day());
    dialog.accept();
  });
  dialog.exec();
  return chosen;
}

}  // namespace kelvo::ui
