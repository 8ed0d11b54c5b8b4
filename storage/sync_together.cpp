#include "storage/sync_together.h"

#include <exception>
#include <system_error>
#include <thread>

namespace kelvo {

void syncTogether(const std::vector<std::function<void()>>& tasks) {
  std::vector<std::exception_ptr> failures(tasks.size());
  auto run = [&tasks, &failures](std::size_t i) {
    try {
      tasks[i]();
    } catch (...) {
      failures[i] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> running;  // joined on leaving this scope, also on an exception
    running.reserve(tasks.size());
    for (std::size_t i = 1; i < tasks.size(); ++i) {
      try {
        running.emplace_back(run, i);
      } catch (const std::system_error&) {
        run(i);  // no thread to be had: this one waits its turn
      }
    }
    if (!tasks.empty()) run(0);
  }
  for (const std::exception_ptr& e : failures)
    if (e) std::rethrow_exception(e);
}

}  // namespace kelvo
