/*
 * Shows modal Qt message boxes with Thai button labels, owned by the given parent or else by the
 * application's active window.
 */
#include "ui/qt_messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "ui/qt_text.h"

namespace kelvo::ui {

namespace {
// When no window is active, activeWindow() gives null and the box has no owner.
QWidget* owner(QWidget* parent) { return parent ? parent : QApplication::activeWindow(); }

void show(QWidget* parent, QMessageBox::Icon icon, const std::string& text, const std::string& title) {
  QMessageBox box(icon, qs(title), qs(text), QMessageBox::Ok, owner(parent));
  box.button(QMessageBox::Ok)->setText(QString::fromUtf8("ตกลง"));
  box.exec();
}
}  // namespace

void QtMessages::info(const std::string& text, const std::string& title) {
  show(parent_, QMessageBox::Information, text, title);
}
void QtMessages::alert(const std::string& text, const std::string& title) {
  show(parent_, QMessageBox::Warning, text, title);
}
void QtMessages::stop(const std::string& text, const std::string& title) {
  show(parent_, QMessageBox::Critical, text, title);
}

bool QtMessages::yesNo(const std::string& text, const std::string& title) {
  QMessageBox box(QMessageBox::Question, qs(title), qs(text), QMessageBox::Yes | QMessageBox::No, owner(parent_));
  box.button(QMessageBox::Yes)->setText(QString::fromUtf8("ใช่"));
  box.button(QMessageBox::No)->setText(QString::fromUtf8("ไม่ใช่"));
  // No is both the default and the escape button, so Enter and Esc both answer No. Only an
  // explicit Yes returns true.
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace kelvo::ui
