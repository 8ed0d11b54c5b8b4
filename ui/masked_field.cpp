#include "ui/masked_field.h"

#include <QApplication>
#include <QClipboard>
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
  // Every change goes through the picture: no drag and drop, no context menu editing
  // behind its back (paste is taken by the keyboard, character by character).
  setDragEnabled(false);
  setAcceptDrops(false);
  setContextMenuPolicy(Qt::NoContextMenu);
  show874(0);
}

bool MaskedField::freeText() const {
  // Text without a template: typed in insert mode and shown without its padding.
  return entry_.kind() == MaskedEntry::Kind::Text && entry_.display(Value::text("")).find_first_not_of(' ') ==
                                                         std::string::npos &&
         !entry_.password;
}

std::size_t MaskedField::typedEnd() const { return rtrimBlanks(text_).size(); }

void MaskedField::setValue(const Value& v) {
  std::string before = text_;
  text_ = entry_.display(v);
  if (text_ != before) validated_ = false;
  show874(0);
}

void MaskedField::setText874(std::string_view text) {
  std::string before = text_;
  text_ = entry_.kind() == MaskedEntry::Kind::Number ? std::string(text) : padRight(text, entry_.length());
  if (entry_.kind() != MaskedEntry::Kind::Number && text_.size() > entry_.length()) text_.resize(entry_.length());
  if (text_ != before) validated_ = false;
  show874(hasFocus() ? std::min<std::size_t>(static_cast<std::size_t>(cursorPosition()), typedEnd()) : 0);
}

std::optional<Value> MaskedField::value() const { return entry_.value(text_); }

void MaskedField::show874(std::size_t cursor) {
  std::string shown = entry_.shown(text_);
  if (entry_.kind() == MaskedEntry::Kind::Number && editing_) shown = std::string(rtrimBlanks(shown));
  // Free text shows what was typed and the blanks up to the cursor, never the padding after:
  // a click after the text puts the cursor at its end.
  if (freeText()) shown = shown.substr(0, std::max(typedEnd(), std::min(cursor, shown.size())));
  QLineEdit::setText(qs(shown));
  setCursorPosition(static_cast<int>(std::min<std::size_t>(cursor, static_cast<std::size_t>(QLineEdit::text().size()))));
}

void MaskedField::refused() {
  if (refused_) refused_();
  else QApplication::beep();
}

void MaskedField::edited() {
  validated_ = false;
  setModified(true);
  emit textEdited(QLineEdit::text());
}

void MaskedField::removeSelection(std::size_t& pos) {
  if (!hasSelectedText()) return;
  std::size_t from = static_cast<std::size_t>(selectionStart());
  std::size_t count = static_cast<std::size_t>(selectedText().size());
  if (from == 0 && from + count >= std::max<std::size_t>(typedEnd(), 1)) {
    // Typing over everything: the field starts afresh.
    // A template keeps its literals ("  :  :  "); everything else becomes blanks.
    text_ = entry_.kind() == MaskedEntry::Kind::Text ? entry_.display(Value::text("")) : std::string(entry_.length(), ' ');
    pos = 0;
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      MaskedEntry::Edit ed = entry_.backspace(text_, from + count - i);
      text_ = ed.text;
    }
    pos = from;
  }
  deselect();
}

void MaskedField::typeChar(char c) {
  std::size_t pos = static_cast<std::size_t>(cursorPosition());
  removeSelection(pos);
  if (freeText()) {
    // Insert mode: the text moves right; a character that does not fit is refused.
    std::string body(rtrimBlanks(text_));
    if (pos > body.size()) body.append(pos - body.size(), ' ');
    std::optional<MaskedEntry::Edit> one = entry_.type(std::string(entry_.length(), ' '), 0, c);
    if (!one || body.size() >= entry_.length()) {
      refused();
      show874(pos);
      return;
    }
    body.insert(body.begin() + static_cast<std::ptrdiff_t>(pos), one->text[0]);
    text_ = padRight(body, entry_.length());
    show874(pos + 1);
    edited();
    return;
  }
  std::optional<MaskedEntry::Edit> ed = entry_.type(text_, pos, c);
  if (!ed) {
    refused();  // past the width, or a character the picture does not take here
    show874(pos);
    return;
  }
  text_ = ed->text;
  show874(ed->cursor);
  edited();
}

bool MaskedField::event(QEvent* e) {
  // Tab and Shift+Tab never reach keyPressEvent: QWidget moves the focus first.
  if (e->type() == QEvent::KeyPress && !isReadOnly()) {
    auto* k = static_cast<QKeyEvent*>(e);
    bool tab = k->key() == Qt::Key_Tab && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    bool backtab = k->key() == Qt::Key_Backtab ||
                   (k->key() == Qt::Key_Tab && (k->modifiers() & Qt::ShiftModifier));
    if (tab || backtab) {
      bool forward = !backtab;
      if (step_) {
        step_(*this, forward);
      } else if (leave()) {
        validated_ = true;
        focusNextPrevChild(forward);
      }
      return true;
    }
  }
  return QLineEdit::event(e);
}

void MaskedField::keyPressEvent(QKeyEvent* e) {
  if (isReadOnly()) return QLineEdit::keyPressEvent(e);
  std::size_t pos = static_cast<std::size_t>(cursorPosition());
  if (e->matches(QKeySequence::Paste)) {
    for (char c : fromQt(QGuiApplication::clipboard()->text())) typeChar(c);
    return;
  }
  switch (e->key()) {
    case Qt::Key_Backspace: {
      if (hasSelectedText()) {
        removeSelection(pos);
      } else {
        MaskedEntry::Edit ed = entry_.backspace(text_, pos);
        text_ = ed.text;
        pos = ed.cursor;
      }
      show874(pos);
      edited();
      return;
    }
    case Qt::Key_Delete: {
      if (hasSelectedText()) {
        removeSelection(pos);
      } else if (pos < text_.size()) {
        MaskedEntry::Edit ed = entry_.backspace(text_, pos + 1);
        text_ = ed.text;
      }
      show874(pos);
      edited();
      return;
    }
    case Qt::Key_Return: case Qt::Key_Enter:
      if (step_) {
        step_(*this, true);
        return;
      }
      if (!leave()) return;  // a refused field keeps Enter from reaching the dialog
      validated_ = true;
      return QLineEdit::keyPressEvent(e);
    case Qt::Key_F2:
      if (lookUp_) {
        lookUp_(*this);
        return;
      }
      return QLineEdit::keyPressEvent(e);
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Home: case Qt::Key_End:
    case Qt::Key_Escape: case Qt::Key_Up: case Qt::Key_Down:
      return QLineEdit::keyPressEvent(e);
    default: break;
  }
  if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return QLineEdit::keyPressEvent(e);
  std::string typed = fromQt(e->text());
  if (typed.size() != 1 || static_cast<unsigned char>(typed[0]) < 0x20) return QLineEdit::keyPressEvent(e);
  typeChar(typed[0]);
}

void MaskedField::focusInEvent(QFocusEvent* e) {
  if (entry_.kind() == MaskedEntry::Kind::Number && !isReadOnly()) {
    editing_ = true;
    // Typed afresh as plain digits; the picture's commas come back when the field is left.
    std::optional<Value> v = value();
    std::string plain = v && v->num() != 0 ? plainNumber(v->asNumber()) : std::string();
    text_ = padRight(plain, entry_.length());
    show874(plain.size());
  }
  QLineEdit::focusInEvent(e);
  if (isReadOnly()) return;
  // By the keyboard: what the field holds is selected, typing replaces it. By a click: the
  // press places the cursor, at most at the end of the text (show874 drops the padding).
  if (e->reason() != Qt::MouseFocusReason) {
    std::size_t end = freeText() || entry_.kind() == MaskedEntry::Kind::Number ? typedEnd() : text_.size();
    show874(end);
    if (end > 0) setSelection(0, static_cast<int>(end));
  }
}

void MaskedField::mouseReleaseEvent(QMouseEvent* e) {
  QLineEdit::mouseReleaseEvent(e);
  // A click on the padding of a template field (a time) lands at the end of what was typed.
  if (!hasSelectedText() && !freeText() && static_cast<std::size_t>(cursorPosition()) > typedEnd() &&
      entry_.kind() == MaskedEntry::Kind::Text)
    setCursorPosition(static_cast<int>(typedEnd()));
}

bool MaskedField::leave() {
  if (entry_.kind() == MaskedEntry::Kind::Number && editing_) {
    editing_ = false;
    if (std::optional<Value> v = value()) text_ = entry_.display(*v);
    show874(0);
  }
  return !validate_ || validate_(*this);
}

void MaskedField::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
  if (isReadOnly()) return;
  if (validated_) {  // left by Tab or Enter through its validation, untouched since
    if (entry_.kind() == MaskedEntry::Kind::Number && editing_) {
      editing_ = false;
      if (std::optional<Value> v = value()) text_ = entry_.display(*v);
      show874(0);
    }
    return;
  }
  if (leave()) validated_ = true;
  else QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

}  // namespace kelvo::ui
