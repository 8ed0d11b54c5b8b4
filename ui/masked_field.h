// The entry field with a picture mask: a line edit driven by a MaskedEntry (what a typed
// character becomes, literals stepped over, numbers shown through the picture once left),
// right or centre alignment, masked password input, and the validation on leaving: when
// the validator refuses, the focus stays in the field. Buttons that must work without
// validating the field (Cancel) take no focus, so pressing them does not leave it.
//
// Free text is shown without its padding blanks, so a click never lands after them: the
// cursor goes to the end of what was typed. Free text is typed in insert mode; a character
// that would not fit the field's width is refused with a beep, never cut. Entering the
// field by the keyboard selects what it holds, so typing replaces it.
//
// Tab, Enter and Shift+Tab leave the field through its validation. A window that decides
// itself where the focus goes next (the weighing window) sets a stepper, which then runs
// instead of the validation and Qt's own focus chain; the field does not validate again when
// the focus moves away afterwards, unless it was typed into meanwhile.
#pragma once

#include <QLineEdit>
#include <functional>

#include "shell/masked_entry.h"

namespace kelvo::ui {

class MaskedField final : public QLineEdit {
  Q_OBJECT
 public:
  MaskedField(MaskedEntry entry, QWidget* parent = nullptr);
  // The value shown (formatted through the picture).
  void setValue(const Value& v);
  // Shows a text the owner formatted itself (code page 874); free text is padded to the width.
  void setText874(std::string_view text);
  // The value the text stands for; nullopt when it is none (an impossible date).
  std::optional<Value> value() const;
  // The field's text in code page 874, as typed.
  std::string text874() const { return text_; }
  // Runs when the field is left; false keeps the focus in it.
  void setValidator(std::function<bool(MaskedField&)> v) { validate_ = std::move(v); }
  // Tab/Enter (forward true) and Shift+Tab (false): the owner validates and moves the focus;
  // true when the field was left (it validated).
  void setStepper(std::function<bool(MaskedField&, bool forward)> s) { step_ = std::move(s); }
  // The look-up key (F2): runs `l` when set.
  void setLookUp(std::function<void(MaskedField&)> l) { lookUp_ = std::move(l); }
  // What a refused character sounds like; the desktop's beep when not set.
  void setRefusedSound(std::function<void()> s) { refused_ = std::move(s); }
  const MaskedEntry& entry() const { return entry_; }
  // Runs the validation as leaving the field would; true when it lets the field go.
  bool leave();
  // True while the text changed since it last passed its validation.
  bool modifiedSinceValidation() const { return !validated_; }
  // The owner ran what leaving would run (a search button): leaving does not run it again.
  void markValidated() { validated_ = true; }

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void show874(std::size_t cursor);
  bool freeText() const;
  std::size_t typedEnd() const;  // past the last character that is not a padding blank
  void typeChar(char c);
  void removeSelection(std::size_t& pos);
  void refused();
  void edited();

  MaskedEntry entry_;
  std::string text_;  // code page 874, entry_.length() characters
  bool editing_ = false;
  bool validated_ = false;
  std::function<bool(MaskedField&)> validate_;
  std::function<bool(MaskedField&, bool)> step_;
  std::function<void(MaskedField&)> lookUp_;
  std::function<void()> refused_;
};

}  // namespace kelvo::ui
