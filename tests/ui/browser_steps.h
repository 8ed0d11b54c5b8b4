// An operator's steps in the code table browser that a key is about to open (the browser is
// modal, so the steps are armed before the key is pressed).
#pragma once

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "ui/browse_view.h"
#include "ui/code_table_views.h"

namespace kelvo::test {

using BrowserStep = std::function<void(ui::CodeBrowserDialog&)>;

// Armed before the key that opens the browser, this runs as soon as its window loop starts;
// the operator acts one turn later, once the browser has gone to its first code. `opened`
// says whether a browser opened.
inline void whenBrowserOpens(std::deque<BrowserStep> steps, bool& opened) {
  opened = false;
  QTimer::singleShot(0, [steps, &opened]() mutable {
    QTimer::singleShot(0, [steps, &opened]() mutable {
      auto* b = qobject_cast<ui::CodeBrowserDialog*>(QApplication::activeModalWidget());
      if (!b) return;
      opened = true;
      EXPECT_TRUE(QTest::qWaitForWindowExposed(b));
      for (auto& s : steps)
        if (b->isVisible()) s(*b);
    });
  });
}

// A key pressed in the browser's list.
inline BrowserStep browserKey(int key) {
  return [key](ui::CodeBrowserDialog& b) { QTest::keyClick(b.list(), static_cast<Qt::Key>(key)); };
}

}  // namespace kelvo::test
