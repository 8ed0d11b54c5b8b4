/*
 * Exercises the Qt views against scripted services: the error dialog, the message boxes, the main
 * window and the login dialog. A modal dialog blocks in its own event loop, so each test arms
 * onNextModal before showing it. The check then runs inside that loop, reads the widgets and
 * closes the dialog with a click or a key. Presenters are real, while commands and launched
 * programs go to recorders that the tests inspect afterwards.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/cp874.h"
#include "shell/users.h"
#include "tests/support/scripted_services.h"
#include "ui/login_view.h"
#include "ui/main_window_view.h"
#include "ui/qt_error_dialog.h"
#include "ui/qt_messages.h"
#include "ui/qt_text.h"

namespace kelvo {
namespace {

// Runs `check` on the next modal dialog that opens, then lets the test continue.
void onNextModal(std::function<void(QWidget*)> check) {
  // A zero timer fires only once an event loop runs, which here is the modal dialog's own; if no
  // modal widget is up yet, the check re-arms itself for the next pass instead of failing.
  QTimer::singleShot(0, [check] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) {
      onNextModal(check);  // not open yet
      return;
    }
    check(w);
  });
}

TEST(ErrorDialogView, ButtonsFollowTheFlagsAndQuitIsDefaultAloneOrWithBoth) {
  struct Case {
    bool retry, def;
    const char* defaultButton;
  } cases[] = {{false, false, "quit"}, {true, true, "quit"}, {true, false, "retry"}, {false, true, "default"}};
  for (const Case& c : cases) {
    ui::QtErrorDialog dialog;
    std::vector<std::string> names;
    std::string def;
    onNextModal([&](QWidget* w) {
      for (QPushButton* b : w->findChildren<QPushButton*>()) {
        names.push_back(b->objectName().toStdString());
        if (b->isDefault()) def = b->objectName().toStdString();
      }
      w->findChild<QPushButton*>("quit")->click();
    });
    auto choice = dialog.show("   Error description: Error BASE/1081  Argument error: +",
                              {"   Called from: a.cpp => X(1)"}, c.retry, c.def, "Error.log");
    // Every case closes the dialog through quit, so the choice is Quit whatever buttons were
    // shown.
    EXPECT_EQ(choice, ErrorDialog::Choice::Quit);
    std::vector<std::string> expected = {"quit"};
    if (c.retry) expected.push_back("retry");
    if (c.def) expected.push_back("default");
    expected.push_back("seeLog");
    EXPECT_EQ(names, expected);
    EXPECT_EQ(def, c.defaultButton) << c.retry << c.def;
  }
}

TEST(ErrorDialogView, RetryAndTheLogButton) {
  test::RecordingLauncher editor;
  ui::QtErrorDialog dialog(&editor);
  onNextModal([](QWidget* w) {
    w->findChild<QPushButton*>("seeLog")->click();  // does not close the dialog
    w->findChild<QPushButton*>("retry")->click();
  });
  // seeLog starts notepad on the log path given to show and leaves the dialog open, so the later
  // retry click decides the result.
  EXPECT_EQ(dialog.show("x", {}, true, false, "Error.log"), ErrorDialog::Choice::Retry);
  ASSERT_EQ(editor.started.size(), 1u);
  EXPECT_EQ(editor.started[0].program, "notepad");
  EXPECT_EQ(editor.started[0].args, std::vector<std::string>{"Error.log"});
}

TEST(MessagesView, QuestionDefaultsToNo) {
  ui::QtMessages messages;
  onNextModal([](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
    EXPECT_EQ(box->windowTitle(), ui::qs(tis("  ลบข้อมูล")));
    EXPECT_EQ(box->button(QMessageBox::Yes)->text(), QString::fromUtf8("ใช่"));
    EXPECT_EQ(box->button(QMessageBox::No)->text(), QString::fromUtf8("ไม่ใช่"));
    // Return presses the default button, which is No, so yesNo returns false.
    QTest::keyClick(box, Qt::Key_Return);
  });
  EXPECT_FALSE(messages.yesNo(tis("ต้องการลบหรือไม่"), tis("  ลบข้อมูล")));
}

TEST(MessagesView, EveryBoxHasAThaiButton) {
  ui::QtMessages messages;
  QString button;
  onNextModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    // The text is captured inside the callback while the box still exists; the box is gone once
    // info returns.
    button = box->button(QMessageBox::Ok)->text();
    QTest::keyClick(box, Qt::Key_Return);
  });
  messages.info(tis("คำสั่งนี้ยังไม่มีในรุ่นนี้ของโปรแกรม"), tis("  รายงาน"));
  EXPECT_EQ(button, QString::fromUtf8("ตกลง"));
}

// Stands in for the command runner and keeps each command, so the test can check which ones the
// view forwarded.
struct RecordingRunner final : CommandRunner {
  void run(const Command& c) override { ran.push_back(c); }
  std::vector<Command> ran;
};

TEST(MainWindowView, ShowsEveryEntryAndForwardsChoicesAndPictureClicks) {
  test::TestWorkstation ws;
  ws.rt.vars().setPublic("CHLINE", Value::text("ACME"));
  ws.rt.vars().setPublic("CTABLE", Value::text("Group"));
  ws.rt.vars().setPublic("CDRV1", Value::text("/nonexistent/"));
  // Fourteen copies of one byte fill every rights position.
  ws.rt.vars().setPublic("CTRUSTEE", Value::text(std::string(14, '\x02')));
  RecordingRunner runner;
  MainWindow presenter(ws.rt, runner);
  ui::MainWindowView view(ws.rt, presenter);
  view.resize(1024, 768);
  view.show();
  EXPECT_EQ(view.windowTitle(), ui::qs(presenter.title()));
  EXPECT_EQ(view.menuBar()->actions().size(), 6);
  auto buttons = view.findChildren<QToolButton*>();
  int pictureButtons = 0;
  for (QToolButton* b : buttons)
    if (b->size() == QSize(34, 34)) ++pictureButtons;
  EXPECT_EQ(pictureButtons, 11);
  view.findChild<QToolButton*>("Report2.bmp")->click();
  ASSERT_EQ(runner.ran.size(), 1u);
  EXPECT_EQ(runner.ran[0].id, CommandId::REPORT);

  QWidget* canvas = view.findChild<QWidget*>("mainCanvas");
  QRect pic = view.pictureRect();
  QTest::mouseClick(canvas, Qt::LeftButton, {}, pic.topLeft() + QPoint(130, 260));
  QTest::mouseClick(canvas, Qt::LeftButton, {}, pic.topLeft() + QPoint(129, 260));
  // The two clicks are one pixel apart and together add exactly one command, so one of them falls
  // just outside the picture's hot area.
  ASSERT_EQ(runner.ran.size(), 2u);
  EXPECT_EQ(runner.ran[1].id, CommandId::PROCESS);

  // Exit goes to the presenter like every other choice; the date and the clock start the
  // system's date and time settings through it.
  view.findChild<QToolButton*>("door.bmp")->click();
  ASSERT_EQ(runner.ran.size(), 3u);
  EXPECT_EQ(runner.ran[2].id, CommandId::Exit);
  // The recording runner does not act on Exit, so the window stays open.
  EXPECT_TRUE(view.isVisible());
  QTest::mouseClick(view.findChild<QLabel*>("date"), Qt::LeftButton);
  QTest::mouseClick(view.findChild<QLabel*>("clock"), Qt::LeftButton);
  ASSERT_EQ(ws.launcher.started.size(), 2u);
  EXPECT_EQ(ws.launcher.started[1].program, "Control date/time");
  view.closeConfirmed();
}

TEST(LoginViewTest, TypedLettersTurnUpperCaseAndOkRunsTheCheck) {
  test::TestWorkstation ws;
  ws.rt.vars().setPublic("CDRV1", Value::text("/nonexistent/"));
  LoginPresenter presenter(ws.rt);
  ui::LoginDialog dlg(ws.rt, presenter);
  dlg.show();
  auto* code = dlg.findChild<QLineEdit*>("code");
  auto* password = dlg.findChild<QLineEdit*>("password");
  QTest::keyClicks(code, "admin99");
  QTest::keyClicks(password, "pw");
  // Both fields were typed in lower case and both show upper case.
  EXPECT_EQ(code->text(), "ADMIN9");  // six characters at most
  EXPECT_EQ(password->text(), "PW");
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  // No user table here: OK opens nothing, says so, and the dialog stays open.
  dlg.findChild<QPushButton*>("ok")->click();
  EXPECT_TRUE(dlg.isVisible());
  // At least two messages were shown, and the last one is the wrong name or password text.
  ASSERT_GE(ws.messages.shown.size(), 2u);
  EXPECT_EQ(ws.messages.shown.back().text, tis("ชื่อและรหัสผ่านไม่ถูกต้อง"));
}

}  // namespace
}  // namespace kelvo
