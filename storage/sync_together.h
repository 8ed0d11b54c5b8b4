// The flushes of one commit (fdatasync of the table and of each of its indexes) run at the
// same time instead of one after another. Each waits mostly for the disk, and the file
// system and the disk can serve several files' flushes together, so a commit costs less
// than the sum of its flushes. Nothing is lost by not ordering them: until the last one
// returns the commit has not happened, and before that the kernel was free to write any of
// the files' pages in any order anyway.
#pragma once

#include <functional>
#include <vector>

namespace kelvo {

// Runs every task, all but the first on short-lived threads of their own (inline when no
// thread can be started), and returns once all have finished. The first failure in the
// order given is rethrown; the other tasks still run to their end.
void syncTogether(const std::vector<std::function<void()>>& tasks);

}  // namespace kelvo
