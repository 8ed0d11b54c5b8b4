#include "ui/masked_field.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>

#include "core/text.h"
#include "ui/qt_text.h"

namespace kelvo::ui {

MaskedField::MaskedField(MaskedEntry entry, QWidget* parent) : QLineEdit(parent), entry_(std::move(entry)) {
  text_ = std::string(entry_.length(), ' ');
  switch (entry_.align) {
    case MaskedEntry::Align::Right: setAlignment(Qt::AlignRight | Qt::AlignVCenter); break;
    case MaskedEntry::Align::Centre: setAlignment(Qt::AlignHCenter | Qt::AlignVCenter); break;
    case MaskedEntry::Align::Left: break;
  }
  if (entry_.kind() == MaskedEntry::Kind::Number) setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  show874(0);
}

void MaskedField::setValue(const Value& v) {
  text_ = entry_.display(v);
  show874(0);
}

std::optional<Value> MaskedField::value() const { return entry_.value(text_); }

void MaskedField::show874(std::size_t cursor) {
  std::string shown = entry_.shown(text_);
  if (entry_.kind() == MaskedEntry::Kind::Number && !editing_) shown = text_;
  QLineEdit::setText(qs(entry_.kind() == MaskedEntry::Kind::Number && editing_ ? std::string(rtrimBlanks(shown)) : shown));
  setCursorPosition(static_cast<int>(std::min<std::size_t>(cursor, static_cast<std::size_t>(QLineEdit::text().size()))));
}

void MaskedField::keyPressEvent(QKeyEvent* e) {
  if (isReadOnly()) return QLineEdit::keyPressEvent(e);
  std::size_t pos = static_cast<std::size_t>(cursorPosition());
  switch (e->key()) {
    case Qt::Key_Backspace: {
      MaskedEntry::Edit ed = entry_.backspace(text_, pos);
      text_ = ed.text;
      show874(ed.cursor);
      emit textEdited(QLineEdit::text());
      return;
    }
    case Qt::Key_Delete: {
      if (pos < text_.size()) {
        MaskedEntry::Edit ed = entry_.backspace(text_, pos + 1);
        text_ = ed.text;
        show874(pos);
        emit textEdited(QLineEdit::text());
      }
      return;
    }
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Home: case Qt::Key_End:
    case Qt::Key_Tab: case Qt::Key_Backtab: case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Escape:
    case Qt::Key_Up: case Qt::Key_Down:
      return QLineEdit::keyPressEvent(e);
    default: break;
  }
  std::string typed = fromQt(e->text());
  if (typed.size() != 1 || static_cast<unsigned char>(typed[0]) < 0x20) return QLineEdit::keyPressEvent(e);
  if (hasSelectedText() && selectedText() == QLineEdit::text()) {  // typing over everything
    text_ = std::string(entry_.length(), ' ');
    pos = 0;
  }
  std::optional<MaskedEntry::Edit> ed = entry_.type(text_, pos, typed[0]);
  if (!ed) return;  // refused where it was typed
  text_ = ed->text;
  show874(ed->cursor);
  emit textEdited(QLineEdit::text());
}

void MaskedField::focusInEvent(QFocusEvent* e) {
  if (entry_.kind() == MaskedEntry::Kind::Number) {
    editing_ = true;
    // Typed afresh as plain digits; the picture's commas come back when the field is left.
    std::optional<Value> v = value();
    std::string plain = v && v->num() != 0 ? plainNumber(v->asNumber()) : std::string();
    text_ = padRight(plain, entry_.length());
    show874(plain.size());
  }
  QLineEdit::focusInEvent(e);
}

bool MaskedField::leave() {
  if (entry_.kind() == MaskedEntry::Kind::Number) {
    editing_ = false;
    if (std::optional<Value> v = value()) text_ = entry_.display(*v);
    show874(0);
  }
  return !validate_ || validate_(*this);
}

void MaskedField::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
  if (!leave()) QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

}  // namespace kelvo::ui
