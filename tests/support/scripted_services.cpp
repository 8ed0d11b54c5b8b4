/*
 * Answers scripted questions from the front of each queue, recording every question before
 * answering, so an unexpected one is still kept in shown.
 */
#include "tests/support/scripted_services.h"

#include <gtest/gtest.h>

namespace kelvo::test {

bool ScriptedMessages::yesNo(const std::string& text, const std::string& title) {
  shown.push_back({"yesno", text, title});
  // An unexpected yes/no question fails the test but returns false, so the logic under test can
  // carry on.
  if (answers.empty()) {
    ADD_FAILURE() << "unexpected yes/no question: " << text;
    return false;
  }
  bool a = answers.front();
  answers.pop_front();
  return a;
}

ErrorDialog::Choice ScriptedErrorDialog::show(const std::string& descriptionLine,
                                              const std::vector<std::string>& stackLines, bool canRetry,
                                              bool canDefault, const std::string&) {
  shown.push_back({descriptionLine, stackLines, canRetry, canDefault});
  // Unlike yesNo, an empty queue here is not a failure; the dialog answers Quit. The log path
  // argument is ignored.
  if (answers.empty()) return Choice::Quit;
  Choice c = answers.front();
  answers.pop_front();
  return c;
}

}  // namespace kelvo::test
