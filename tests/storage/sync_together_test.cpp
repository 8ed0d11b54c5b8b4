// The flushes of one commit run together: commit returns only once every one of them has
// finished, and a failure of any is raised (the first in the given order) after all ran.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "storage/sync_together.h"

namespace kelvo {
namespace {

TEST(SyncTogether, ReturnsOnlyOnceEveryTaskHasFinishedAndRaisesTheFirstFailure) {
  const struct {
    const char* name;
    std::vector<bool> fails;
    const char* raised;  // nullptr: none
  } cases[] = {
      {"none", {}, nullptr},
      {"one, succeeding", {false}, nullptr},
      {"three, succeeding", {false, false, false}, nullptr},
      {"the first fails", {true, false, false}, "task 0"},
      {"the later ones fail", {false, true, true}, "task 1"},
      {"all fail", {true, true, true}, "task 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::atomic<bool>> done(c.fails.size());
    std::vector<std::atomic<bool>> afterReturn(c.fails.size());
    // Hand-over: the helpers start their work only once the caller's own task has ended,
    // and then give a return that came too early the chance to show (the wait ends with
    // the return, or after the bound, which decides nothing).
    std::mutex m;
    std::condition_variable cv;
    bool firstEnded = false, returned = false;
    std::vector<std::function<void()>> tasks;
    for (std::size_t i = 0; i < c.fails.size(); ++i) {
      tasks.emplace_back([&, i] {
        if (i == 0) {
          std::lock_guard lock(m);
          firstEnded = true;
          cv.notify_all();
        } else {
          std::unique_lock lock(m);
          cv.wait(lock, [&] { return firstEnded; });
          cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return returned; });
          afterReturn[i] = returned;
        }
        done[i] = true;
        if (c.fails[i]) throw std::runtime_error("task " + std::to_string(i));
      });
    }
    std::string raised;
    try {
      syncTogether(tasks);
    } catch (const std::runtime_error& e) {
      raised = e.what();
    }
    {
      std::lock_guard lock(m);
      returned = true;
      cv.notify_all();
    }
    for (std::size_t i = 0; i < done.size(); ++i) {
      EXPECT_TRUE(done[i]) << "task " << i;
      EXPECT_FALSE(afterReturn[i]) << "task " << i << " still ran when the commit returned";
    }
    EXPECT_EQ(raised, c.raised ? c.raised : "");
  }
}

}  // namespace
}  // namespace kelvo
