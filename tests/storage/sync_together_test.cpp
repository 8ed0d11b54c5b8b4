// The flushes of one commit run together: commit returns only once every one of them has
// finished, and a failure of any is raised (the first in the given order) after all ran.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
    std::vector<std::function<void()>> tasks;
    for (std::size_t i = 0; i < c.fails.size(); ++i) {
      tasks.emplace_back([&, i] {
        // The helpers outlast the caller's own task, so returning early would show.
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
    for (std::size_t i = 0; i < done.size(); ++i) EXPECT_TRUE(done[i]) << "task " << i;
    EXPECT_EQ(raised, c.raised ? c.raised : "");
  }
}

}  // namespace
}  // namespace kelvo
