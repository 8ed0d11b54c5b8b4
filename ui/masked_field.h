// The entry field with a picture mask: a line edit driven by a MaskedEntry (what a typed
// character becomes, literals stepped over, numbers shown through the picture once left),
// right or centre alignment, masked password input, and the validation on leaving: when
// the validator refuses, the focus stays in the field. Buttons that must work without
// validating the field (Cancel) take no focus, so pressing them does not leave it.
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
  // The value the text stands for; nullopt when it is none (an impossible date).
  std::optional<Value> value() const;
  // The field's text in code page 874, as typed.
  std::string text874() const { return text_; }
  // Runs when the field is left; false keeps the focus in it.
  void setValidator(std::function<bool(MaskedField&)> v) { validate_ = std::move(v); }
  const MaskedEntry& entry() const { return entry_; }
  // Runs the validation as leaving the field would; true when it lets the field go.
  bool leave();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void show874(std::size_t cursor);

  MaskedEntry entry_;
  std::string text_;  // code page 874, entry_.length() characters
  bool editing_ = false;
  std::function<bool(MaskedField&)> validate_;
};

}  // namespace kelvo::ui
