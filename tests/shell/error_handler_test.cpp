/*
 * Covers the standard error handler. It checks the one-line message and value texts, and that
 * quiet errors are answered without a dialog or log. Fatal errors go through the dialog, rewrite
 * Error.log and end with code 1. It also checks the report's layout and what happens when the
 * dialog itself fails. The fixture installs the handler with its log in a temp folder. Every test
 * raises through the runtime, so the handler decides the answer, and program termination arrives
 * as a thrown ProgramExit.
 */
#include "shell/error_handler.h"

#include <gtest/gtest.h>

#include <regex>

#include "core/runtime.h"
#include "shell/error_report.h"
#include "tests/support/scripted_services.h"
#include "tests/support/temp_dir.h"

namespace kelvo {
namespace {

// An argument error with two arguments and neither canRetry nor canDefault set, so the dialog can
// offer only Quit.
ErrorDescription typeError() {
  return ErrorDescription{.genCode = gencode::kArgument,
                          .severity = 2,
                          .subsystem = "BASE",
                          .subCode = 1081,
                          .description = "Argument error",
                          .operation = "+",
                          .args = std::vector<Value>{Value::number(1), Value::text("A")}};
}

TEST(ErrorMessage, LineForms) {
  struct Case {
    ErrorDescription d;
    const char* expected;
  } cases[] = {
      {{.severity = 2, .subsystem = "TABLE", .subCode = 1003, .description = "Open error", .fileName = "WDATA.DBF"},
       "Error TABLE/1003  Open error: WDATA.DBF"},
      {{.severity = 1, .subsystem = "TABLE", .subCode = 7, .description = "Lock", .operation = "REC_LOCK"},
       "Warning TABLE/7  Lock: REC_LOCK"},
      {{.osCode = 32, .subsystem = "TABLE", .subCode = 1003, .description = "Open error", .fileName = "A.DBF", .operation = "X"},
       "(DOS Error 32) TABLE/1003  Open error: A.DBF"},
      {{.severity = 2}, "Error ??" "?/??" "?"},
      {{.severity = 2, .subsystem = "EXPR", .subCode = 0, .description = "Syntax error"}, "Error EXPR/???  Syntax error"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorMessage(c.d), c.expected);
}

TEST(ErrorMessage, ValueInfo) {
  // Text is quoted, arrays show their length in 5 columns, numbers keep their decimals, logicals
  // read ".F.", and an empty value gives nothing.
  EXPECT_EQ(variableValueText(Value::text("abc")), "\"abc\"");
  EXPECT_EQ(variableValueText(Value::array({Value(), Value()})), "Len:    2");
  EXPECT_EQ(variableValueText(Value::number(12.5, 10, 2)), "12.50");
  EXPECT_EQ(variableValueText(Value::logical(false)), ".F.");
  EXPECT_EQ(variableValueText(Value()), "");
}

TEST(ErrorMessage, ThousandsMask) {
  // The result is right-aligned to the mask's width. A number too wide for the mask turns every
  // digit position into "*" and keeps the commas.
  EXPECT_EQ(maskThousands(1234567, "9,999,999"), "1,234,567");
  EXPECT_EQ(maskThousands(4567, "9,999,999"), "    4,567");
  EXPECT_EQ(maskThousands(12345678, "9,999,999"), "*,***,***");
}

class Handler : public ::testing::Test {
 protected:
  Handler() { installStandardErrorHandler(ws.rt, dir / "Error.log"); }
  std::string log() { return test::readFile(dir / "Error.log"); }
  test::TempDir dir;
  test::TestWorkstation ws;
};

TEST_F(Handler, QuietAnswersShowNothingAndWriteNothing) {
  // Division by zero is answered quietly with the value 0.
  ErrorAnswer a = ws.rt.raise({.genCode = gencode::kZeroDiv, .subsystem = "BASE", .subCode = 1340});
  ASSERT_EQ(a.kind, ErrorAnswer::Kind::Value);
  EXPECT_EQ(a.value.num(), 0);
  // An open failure with OS code 32 that allows a default is answered Default and raises the
  // runtime's network-error flag.
  EXPECT_EQ(ws.rt.raise({.genCode = gencode::kOpen, .osCode = 32, .canDefault = true}).kind, ErrorAnswer::Kind::Default);
  EXPECT_TRUE(ws.rt.netError());
  EXPECT_TRUE(ws.errorDialog.shown.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "Error.log"));
}

TEST_F(Handler, TypeErrorOffersOnlyQuitWritesTheLogAndEndsWithCode1) {
  // Two frames, so the stack lines list the innermost frame, EVAL, first, with this file's name
  // and a line number.
  CallFrame outer(ws.rt, "PROCESS");
  CallFrame inner(ws.rt, "EVAL");
  try {
    ws.rt.raise(typeError());
    FAIL() << "the handler returned";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code(), 1);
  }
  ASSERT_EQ(ws.errorDialog.shown.size(), 1u);
  const auto& shown = ws.errorDialog.shown[0];
  EXPECT_FALSE(shown.canRetry);
  EXPECT_FALSE(shown.canDefault);
  EXPECT_EQ(shown.descriptionLine, "   Error description: Error BASE/1081  Argument error: +");
  ASSERT_EQ(shown.stackLines.size(), 2u);
  EXPECT_TRUE(std::regex_match(shown.stackLines[0], std::regex(R"(   Called from: error_handler_test\.cpp => EVAL\(\d+\))")))
      << shown.stackLines[0];
  std::string text = log();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\x1A');
  // The log starts with the "Application" heading underlined by 11 "=" signs, both ending CR LF,
  // which makes the 26 characters compared.
  EXPECT_EQ(text.substr(0, 26), "Application\r\n===========\r\n");
}

TEST_F(Handler, ReportSectionsInOrderWithTheirLineForms) {
  // 3725 seconds is 3600 + 120 + 5, so the report shows 1 hour 2 minutes 5 seconds. The error time
  // becomes 09:02:05 from the 08:00:00 start.
  ws.clock.advance(std::chrono::seconds(3725));  // 1 hour 2 minutes 5 seconds after start
  CallFrame frame(ws.rt, "NET_USE");
  EXPECT_THROW(ws.rt.raise(typeError()), ProgramExit);
  std::string text = log();
  // With the closing byte gone, the loop below can require CR LF after every remaining line.
  text.pop_back();  // the 0x1A
  std::vector<std::string> lines;
  for (std::size_t p = 0; p < text.size();) {
    std::size_t e = text.find("\r\n", p);
    ASSERT_NE(e, std::string::npos) << "every line ends with CR LF";
    lines.push_back(text.substr(p, e - p));
    p = e + 2;
  }
  auto indexOf = [&](const std::string& l) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == l) return static_cast<long>(i);
    return -1L;
  };
  long last = -1;
  // The headings must appear in this order, and each one except the first must follow an empty
  // line.
  for (const char* heading : {"Application", "Stack Calls", "System", "Variables in use", "Linked RDDs",
                              "DataBases in use", "Classes in use:", "Memory Analysis"}) {
    long at = indexOf(heading);
    ASSERT_GT(at, last) << heading;
    if (at > 0) {
      EXPECT_EQ(lines[static_cast<std::size_t>(at - 1)], "") << "one empty line before " << heading;
    }
    last = at;
  }
  EXPECT_NE(indexOf("   Time from start: 1 hours 2 mins 5 secs "), -1);
  EXPECT_NE(indexOf("   Error occurred at: 16/12/2026, 09:02:05"), -1);
  EXPECT_NE(indexOf("   Error description: Error BASE/1081  Argument error: +"), -1);
  EXPECT_NE(indexOf("   Args:"), -1);
  EXPECT_NE(indexOf("     [   1] = N   1"), -1);
  EXPECT_NE(indexOf("     [   2] = C   A"), -1);
  EXPECT_NE(indexOf("   Free System resources: 90 %"), -1);
  EXPECT_NE(indexOf("        GDI    resources: 90 %"), -1);
  EXPECT_NE(indexOf("   Procedure     Type   Value"), -1);
  // These lines depend on the host running the test, so only their form is checked.
  const std::regex forms[] = {
      std::regex(R"(   Path and name: /.+ \(32 bits\))"),
      std::regex(R"(   Size: [ 0-9,*]{9} bytes)"),
      std::regex(R"(   CPU type: .+ \d+ Mhz)"),
      std::regex(R"(   Hardware memory: \d+ megs)"),
      std::regex(R"(   Windows version: \d+\.\d+, Build \d+ .*)"),
      std::regex(R"(   Windows total applications running: \d+)"),
      std::regex(R"(      Actual  Value: [ \d]{10} bytes)"),
      std::regex(R"(      Highest Value: [ \d]{10} bytes)"),
  };
  for (const std::regex& f : forms) {
    bool found = false;
    for (const std::string& l : lines) found = found || std::regex_match(l, f);
    EXPECT_TRUE(found);
  }
}

TEST_F(Handler, TheLogHoldsOnlyTheLatestReport) {
  ErrorDescription first = typeError();
  first.description = "First failure";
  ErrorDescription second = typeError();
  second.description = "Second failure";
  EXPECT_THROW(ws.rt.raise(first), ProgramExit);
  EXPECT_THROW(ws.rt.raise(second), ProgramExit);
  std::string text = log();
  // Each report replaces the log, so only the second failure's text remains, and the heading
  // appears once.
  EXPECT_EQ(text.find("First failure"), std::string::npos);
  EXPECT_NE(text.find("Second failure"), std::string::npos);
  EXPECT_EQ(text.find("Application"), text.rfind("Application"));
}

// Retry is honoured only when the error offers it and the event loop is running. Default is
// honoured only when offered. Every other choice ends the program with code 1. The dialog is
// always shown with exactly the buttons the error offers.
TEST_F(Handler, ButtonsAndAnswersFollowTheErrorsFlags) {
  ErrorDescription d{.genCode = gencode::kWrite, .subsystem = "TABLE", .subCode = 1011, .description = "Write error"};
  struct Case {
    bool canRetry, canDefault, loopRunning;
    ErrorDialog::Choice choice;
    const char* outcome;  // "retry", "default", "exit"
  } cases[] = {
      {true, true, true, ErrorDialog::Choice::Retry, "retry"},
      {true, true, true, ErrorDialog::Choice::Default, "default"},
      {true, false, false, ErrorDialog::Choice::Retry, "exit"},  // Retry during start-up ends the program
      {false, true, true, ErrorDialog::Choice::Retry, "exit"},   // a button the error did not offer
      {true, true, true, ErrorDialog::Choice::Quit, "exit"},
  };
  for (const Case& c : cases) {
    d.canRetry = c.canRetry;
    d.canDefault = c.canDefault;
    ws.rt.setEventLoopRunning(c.loopRunning);
    ws.errorDialog.answers = {c.choice};
    std::string outcome;
    try {
      ErrorAnswer a = ws.rt.raise(d);
      outcome = a.kind == ErrorAnswer::Kind::Retry ? "retry" : "default";
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code(), 1);
      outcome = "exit";
    }
    EXPECT_EQ(outcome, c.outcome) << c.canRetry << c.canDefault << c.loopRunning;
    EXPECT_EQ(ws.errorDialog.shown.back().canRetry, c.canRetry);
    EXPECT_EQ(ws.errorDialog.shown.back().canDefault, c.canDefault);
  }
}

// A dialog that itself runs into an error: the handler is re-entered and ends at once.
class FailingDialog final : public ErrorDialog {
 public:
  explicit FailingDialog(Runtime& rt) : rt_(rt) {}
  // Raises a second error while the first is still being handled, so the handler is entered again.
  Choice show(const std::string&, const std::vector<std::string>&, bool, bool, const std::string&) override {
    rt_.raise({.genCode = gencode::kRead, .subsystem = "UI", .subCode = 1, .description = "paint failed"});
    return Choice::Default;
  }

 private:
  Runtime& rt_;
};

// The runtime needs the dialog's address when it is constructed, and the dialog needs the runtime.
// So Forward holds a pointer to a pointer that is filled in once the runtime exists.
TEST(HandlerReentry, AnErrorInsideTheDialogEndsTheProgramAtOnce) {
  test::TempDir dir;
  ManualClock clock;
  test::ScriptedMessages messages;
  Runtime* self = nullptr;
  struct Forward final : ErrorDialog {
    Runtime** rt;
    Choice show(const std::string& a, const std::vector<std::string>& b, bool c, bool d, const std::string& e) override {
      return FailingDialog(**rt).show(a, b, c, d, e);
    }
  } dialog;
  dialog.rt = &self;
  Runtime rt(Platform{&clock, &messages, &dialog, nullptr});
  self = &rt;
  int terminations = 0;
  // The termination callback counts calls. A count of one proves the re-entered handler ended the
  // program without a second termination path.
  installStandardErrorHandler(rt, dir / "Error.log", [&](int code) {
    ++terminations;
    throw ProgramExit(code);
  });
  ErrorDescription d = typeError();
  d.canDefault = true;
  try {
    rt.raise(d);
    FAIL() << "the handler returned";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code(), 1);
  }
  EXPECT_EQ(terminations, 1);
  // The first error's report was written before the dialog; the second one wrote nothing.
  std::string text = test::readFile(dir / "Error.log");
  EXPECT_NE(text.find("Argument error"), std::string::npos);
  EXPECT_EQ(text.find("paint failed"), std::string::npos);
}

}  // namespace
}  // namespace kelvo
