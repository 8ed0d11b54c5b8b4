// The cameras of one workstation (rt.component<Cameras>()): the HTTP client the program
// plugged in, and the snapshots asked for during the current entry. A weight taken asks
// every camera of its scale at once (weightTaken) and returns at once; the save, once
// committed, stores what came under the weighing's ticket numbers (store), waiting for a
// slow camera no longer than the time-out counted from the moment the weight was taken.
// A camera that gives no picture costs a line in Camera.log, never the weighing.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "camera/camera_settings.h"
#include "camera/photo_files.h"
#include "camera/snapshot_client.h"

namespace kelvo {
class Runtime;
}

namespace kelvo::camera {

class Cameras {
 public:
  explicit Cameras(Runtime& rt);
  ~Cameras();

  // Without a client (a tool that takes no pictures) a weight asks nothing.
  void useClient(SnapshotClient* c) { client_ = c; }
  bool hasClient() const { return client_ != nullptr; }

  // The weight of `side` was taken from `scale`: ask its cameras now. A weight taken again
  // on the same side replaces the earlier request.
  void weightTaken(const CameraSettings& settings, int scale, PhotoSide side);
  // The entry was saved as `key`: the pictures asked for go to their files under
  // `photosRoot`, failures to `log`. Returns the pictures written.
  std::vector<std::filesystem::path> store(const std::filesystem::path& photosRoot, const WeighingKey& key,
                                           const std::filesystem::path& log);
  // The entry ended without a save: what was asked for is dropped.
  void discard();
  bool waiting() const { return !pending_.empty(); }

 private:
  struct Pending {
    PhotoSide side;
    std::vector<CameraSetting> cameras;
    std::unique_ptr<SnapshotBatch> batch;
  };
  Runtime& rt_;
  SnapshotClient* client_ = nullptr;
  std::vector<Pending> pending_;
};

}  // namespace kelvo::camera
