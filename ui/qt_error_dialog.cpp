/*
 * Shows a modal error dialog built fresh on the stack for each call and returns the button that
 * closed it. The description sits in a framed label and the stack lines in a list. Quit is always
 * offered; Retry and Default appear only when allowed. Each choice button writes its Choice into a
 * local and accepts. The log button asks the ProgramLauncher to open the log and leaves the dialog
 * open.
 */
#include "ui/qt_error_dialog.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/qt_text.h"

namespace kelvo::ui {

ErrorDialog::Choice QtErrorDialog::show(const std::string& descriptionLine, const std::vector<std::string>& stackLines,
                                        bool canRetry, bool canDefault, const std::string& logPath) {
  QDialog dlg;
  dlg.setObjectName("errorDialog");
  dlg.setWindowTitle(QStringLiteral("Kelvo weighbridge - error"));
  dlg.setMinimumWidth(640);  // the description and the "Called from" lines are long
  auto* layout = new QVBoxLayout(&dlg);

  auto* frame = new QFrame;
  frame->setFrameShape(QFrame::Box);
  auto* frameLayout = new QVBoxLayout(frame);
  auto* description = new QLabel(qs(descriptionLine));
  description->setObjectName("description");
  description->setAlignment(Qt::AlignCenter);
  description->setWordWrap(true);
  frameLayout->addWidget(description);
  layout->addWidget(frame);

  auto* stackLabel = new QLabel(QStringLiteral("&Stack List"));
  auto* stack = new QListWidget;
  stack->setObjectName("stack");
  for (const std::string& l : stackLines) stack->addItem(qs(l));
  // The first row is selected only when there are stack lines.
  if (stack->count() > 0) stack->setCurrentRow(0);
  // The buddy makes the &S mnemonic move focus to the list.
  stackLabel->setBuddy(stack);
  layout->addWidget(stackLabel);
  layout->addWidget(stack);

  Choice choice = Choice::Quit;
  auto* row = new QHBoxLayout;
  // The button handlers refer to the locals `choice` and `dlg`, which live until exec() returns.
  auto add = [&](const QString& text, const char* name, Choice c) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, &dlg, [&dlg, &choice, c] {
      choice = c;
      dlg.accept();
    });
    row->addWidget(b);
    return b;
  };
  QPushButton* quit = add(QStringLiteral("&Quit"), "quit", Choice::Quit);
  QPushButton* retry = canRetry ? add(QStringLiteral("&Retry"), "retry", Choice::Retry) : nullptr;
  QPushButton* def = canDefault ? add(QStringLiteral("&Default"), "default", Choice::Default) : nullptr;
  // Quit is the default when Retry and Default are both offered or both absent; otherwise the
  // single extra button is. For example, canRetry true and canDefault false makes Retry the
  // default.
  if (quitIsDefault(canRetry, canDefault))
    quit->setDefault(true);
  else
    (retry ? retry : def)->setDefault(true);

  auto* log = new QPushButton(QStringLiteral("See Error.log file"));
  log->setObjectName("seeLog");
  log->setAutoDefault(false);
  // `logPath` is copied into the handler. With no editor set, the click does nothing, and the
  // launcher's result is ignored.
  QObject::connect(log, &QPushButton::clicked, &dlg, [this, logPath] {
    if (editor_) editor_->start("notepad", {logPath});
  });
  row->addWidget(log);
  layout->addLayout(row);

  dlg.exec();  // the close box leaves choice at Quit
  return choice;
}

}  // namespace kelvo::ui
