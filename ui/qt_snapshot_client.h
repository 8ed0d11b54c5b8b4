// The cameras' HTTP client on Qt Network: one GET per camera, all sent at once on the
// user-interface thread's event loop, so the operator goes on working while they run.
// Basic and digest log-ins are answered from the camera's user and password when the
// camera asks (authenticationRequired), once: a camera that refuses them fails with
// "log-in refused". Each camera has a network manager of its own, so no camera is ever
// offered another's log-in. collect() runs a local event loop that takes no user input until
// every reply is in or the time-out since request() has passed; replies still running
// then are aborted. Makes a QCoreApplication when the process has none (kelvo-admin).
#pragma once

#include <memory>

#include "camera/snapshot_client.h"

namespace kelvo::ui {

class QtSnapshotClient final : public camera::SnapshotClient {
 public:
  QtSnapshotClient();
  ~QtSnapshotClient() override;
  std::unique_ptr<camera::SnapshotBatch> request(std::vector<camera::SnapshotRequest> cameras,
                                                 std::chrono::milliseconds timeout) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvo::ui
