/*
 * Qt dialogs for the code table browser and editor, and the CodeTableWindows that runs them
 * modally. Every browser action goes through act, which calls the CodeBrowser and then sync, so
 * the code field, list and counter are redrawn from the presenter after each step, and the dialog
 * accepts itself once the presenter reports closing. The editor builds one MaskedField per
 * EditorField and pushes each keystroke to the CodeEditor with set. On leaving a field, leave
 * decides whether the text stands and the editor's value is written back. runBrowser calls the
 * presenter's opened on the first event-loop turn.
 */
#include "ui/code_table_views.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/cp874.h"
#include "ui/browse_view.h"
#include "ui/masked_field.h"
#include "ui/qt_text.h"
#include "ui/users_view.h"

namespace kelvo::ui {

namespace {

// The label passes through tis and then qs. autoDefault is off so that a focused button never
// becomes the dialog's default for Enter.
QPushButton* button(const char* label, const char* name, QWidget* parent) {
  auto* b = new QPushButton(qs(tis(label)), parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}

}  // namespace

CodeBrowserDialog::CodeBrowserDialog(CodeBrowser& browser, QWidget* parent) : QDialog(parent), browser_(browser) {
  setObjectName("codeBrowser");
  setWindowTitle(qs(browser_.title()));
  resize(CodeBrowser::kWidth, CodeBrowser::kHeight);
  auto* layout = new QVBoxLayout(this);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(qs(tis("รหัส"))));
  // The validator runs when the field is left. It hands the typed code to the presenter and always
  // returns true, so leaving is never refused; sync then shows what the presenter made of it.
  code_ = new MaskedField(MaskedEntry("@!", MaskedEntry::Kind::Text, 20), this);
  code_->setObjectName("code");
  // Starts from the presenter's cGet1 text, which sync writes back after each action unless the
  // operator is typing in the field.
  code_->setValue(Value::text(browser_.cGet1));
  code_->setValidator([this](MaskedField& f) {
    act([this, &f] { browser_.codeEntryLeft(f.text874()); });
    return true;
  });
  top->addWidget(code_);
  top->addWidget(new QLabel(qs(tis("ระบุ"))));
  search_ = new MaskedField(MaskedEntry("", MaskedEntry::Kind::Text, 20), this);
  search_->setObjectName("search");
  search_->setValidator([this](MaskedField& f) {
    act([this, &f] { browser_.searchEntryLeft(f.text874()); });
    return true;
  });
  top->addWidget(search_);
  QPushButton* find = button("&ค้นหา", "find", this);
  // The button takes no focus: a click runs the search once, not once for leaving the
  // search text and again for the click.
  find->setFocusPolicy(Qt::NoFocus);
  top->addWidget(find);
  layout->addLayout(top);

  list_ = new BrowseView(browser_.list(), this);
  list_->setObjectName("list");
  layout->addWidget(list_, 1);

  auto* bottom = new QHBoxLayout;
  QPushButton* ok = button("&ตกลง", "ok", this);
  QPushButton* add = button("เ&พิ่ม", "add", this);
  QPushButton* edit = button("แ&ก้ไข", "edit", this);
  QPushButton* del = button("&ลบ", "delete", this);
  QPushButton* first = button("&บนสุด", "top", this);
  QPushButton* last = button("ล่าง&สุด", "bottom", this);
  // Add, edit and delete are enabled once, at construction, from the presenter; sync does not read
  // this setting again.
  for (QPushButton* b : {add, edit, del}) b->setEnabled(browser_.changeButtonsEnabled());
  counter_ = new QLabel(this);
  counter_->setObjectName("counter");
  for (QPushButton* b : {ok, add, edit, del, first, last}) bottom->addWidget(b);
  bottom->addWidget(counter_);
  layout->addLayout(bottom);

  // The click searches with the field's current text and then marks the search field validated.
  connect(find, &QPushButton::clicked, this, [this] {
    act([this] { browser_.searchEntryLeft(search_->text874()); });
    search_->markValidated();
  });
  connect(ok, &QPushButton::clicked, this, [this] { act([this] { browser_.ok(); }); });
  connect(add, &QPushButton::clicked, this, [this] { act([this] { browser_.add(); }); });
  connect(edit, &QPushButton::clicked, this, [this] { act([this] { browser_.edit(); }); });
  connect(del, &QPushButton::clicked, this, [this] { act([this] { browser_.remove(); }); });
  connect(first, &QPushButton::clicked, this, [this] { act([this] { browser_.top(); }); });
  connect(last, &QPushButton::clicked, this, [this] { act([this] { browser_.bottom(); }); });
  connect(list_, &BrowseView::enterPressed, this, [this] { act([this] { browser_.enter(); }); });
  connect(list_, &BrowseView::doubleClicked, this, [this](int row) { act([this, row] { browser_.doubleClick(row); }); });
  // Focus starts on the list, so arrow keys and Enter go to the BrowseView.
  list_->setFocus();
}

// Every operator action comes through here. It runs the action against the presenter and then
// redraws, so the window never shows a state older than the presenter's.
void CodeBrowserDialog::act(const std::function<void()>& action) {
  action();
  sync();
}

void CodeBrowserDialog::sync() {
  // When the presenter is closing, the dialog accepts only while it is shown and skips the redraw.
  if (browser_.closing()) {
    if (isVisible()) QDialog::accept();
    return;
  }
  // Skipping the code field while it has focus keeps a half-typed code from being overwritten by
  // the presenter's text.
  if (!code_->hasFocus()) code_->setValue(Value::text(browser_.cGet1));
  list_->redraw();
  counter_->setText(qs(browser_.counterText()));
}

// Escape and the close box tell the presenter before the dialog closes as rejected.
void CodeBrowserDialog::reject() {
  browser_.escape();
  QDialog::reject();
}

CodeEditorDialog::CodeEditorDialog(CodeEditor& editor, QWidget* parent) : QDialog(parent), editor_(editor) {
  setObjectName("codeEditor");
  setWindowTitle(qs(editor_.title()));
  resize(editor_.width(), editor_.height());
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  const auto& fields = editor_.fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const EditorField& f = fields[i];
    // Numeric fields become Number entries with their decimals and the rest become Text. Picture
    // and width come straight from the EditorField.
    MaskedEntry entry(f.picture, f.numeric ? MaskedEntry::Kind::Number : MaskedEntry::Kind::Text, f.width, f.decimals);
    auto* field = new MaskedField(entry, this);
    field->setObjectName(QString::fromStdString(f.name));
    field->setValue(editor_.value(i));
    field->setReadOnly(f.readOnly);
    // A read-only field also takes no focus, so Tab passes over it.
    if (f.readOnly) field->setFocusPolicy(Qt::NoFocus);
    // Each edit reaches the editor at once, so editor_.value(i) follows the text while the
    // operator types.
    connect(field, &QLineEdit::textEdited, this, [this, i, field] { editor_.set(i, field->text874()); });
    // Leaving asks the editor whether the text is acceptable, then shows whatever value the editor
    // now holds for the field. A false result keeps the operator in the field.
    field->setValidator([this, i](MaskedField& m) {
      bool ok = editor_.leave(i, m.text874());
      m.setValue(editor_.value(i));
      return ok;
    });
    fields_.push_back(field);
    if (!f.hint.empty()) {
      auto* row = new QHBoxLayout;
      row->addWidget(field);
      row->addWidget(new QLabel(qs(f.hint)));
      form->addRow(qs(f.label), row);
    } else {
      form->addRow(qs(f.label), field);
    }
  }
  layout->addLayout(form);
  auto* buttons = new QHBoxLayout;
  QPushButton* save = button("&บันทึก", "save", this);
  buttons->addWidget(save);
  // Only editors that ask for them get the password and rights buttons, and their clicks go
  // straight to the editor.
  if (editor_.hasPasswordButtons()) {
    QPushButton* password = button("ร&หัสผ่าน", "password", this);
    QPushButton* rights = button("&อำนาจ", "rights", this);
    buttons->addWidget(password);
    buttons->addWidget(rights);
    connect(password, &QPushButton::clicked, this, [this] { editor_.password(); });
    connect(rights, &QPushButton::clicked, this, [this] { editor_.rights(); });
  }
  QPushButton* cancel = button("&ยกเลิก", "cancel", this);
  cancel->setFocusPolicy(Qt::NoFocus);  // cancel does not validate the field being edited
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(save, &QPushButton::clicked, this, [this] {
    // A field whose validation fails keeps the focus: saving waits for it.
    for (MaskedField* f : fields_)
      if (f->hasFocus() && !f->leave()) return;
    // Only a successful save closes the dialog as accepted; otherwise it stays open with its
    // fields as they are.
    if (editor_.save()) QDialog::accept();
  });
  connect(cancel, &QPushButton::clicked, this, &CodeEditorDialog::reject);
  // The editor's own size, grown to what its fields need in the dialog font.
  for (MaskedField* f : fields_)
    f->setMinimumWidth(f->fontMetrics().horizontalAdvance(QLatin1Char('W')) *
                           static_cast<int>(std::min<std::size_t>(f->entry().length(), 40)) + 12);
  // Each field's minimum width is one 'W' per character, capped at 40 characters, plus 12 pixels.
  // A 10-character field with a 9-pixel 'W' gets at least 102 pixels. The dialog then takes the
  // editor's size or its size hint, whichever is larger in each direction.
  resize(QSize(editor_.width(), editor_.height()).expandedTo(sizeHint()));
}

// Cancel, Escape and the close box reach the editor's cancel before the dialog closes.
void CodeEditorDialog::reject() {
  editor_.cancel();
  QDialog::reject();
}

void QtCodeTableWindows::runBrowser(CodeBrowser& browser) {
  // The dialog lives on the stack for exactly one modal run; exec returns only once the dialog is
  // accepted or rejected.
  CodeBrowserDialog dialog(browser, parent_);
  // The zero-delay timer fires on the first event-loop turn inside exec, so opened runs with the
  // window already up. Capturing by reference holds because exec keeps both objects alive until it
  // returns.
  QTimer::singleShot(0, &dialog, [&] {
    // Closed before its first turn (an operator far ahead of the screen): going to the
    // first code now would move the table off the record just accepted.
    if (browser.closing()) return;
    browser.opened();
    dialog.sync();
  });
  dialog.exec();
}

void QtCodeTableWindows::runEditor(CodeEditor& editor) {
  CodeEditorDialog dialog(editor, parent_);
  dialog.exec();
}

// The password dialog and, below, the rights dialog are handed to a temporary QtUserDialogs on the
// same parent window.
void QtCodeTableWindows::runPasswordDialog(PasswordChange& presenter) {
  QtUserDialogs(parent_).runPasswordDialog(presenter);
}
void QtCodeTableWindows::runRightsDialog(RightsEditor& presenter) { QtUserDialogs(parent_).runRightsDialog(presenter); }

}  // namespace kelvo::ui
