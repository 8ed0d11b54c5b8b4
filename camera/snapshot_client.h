// The HTTP side of the cameras, as a platform service: the program plugs in a client
// (ui/qt_snapshot_client, Qt Network) and the logic above it never sees a socket.
// request() sends every camera's GET at once and returns at once; collect() waits until
// every camera has answered or the time-out, counted from request(), has passed, and
// never longer: a camera that has not answered by then is given up.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::camera {

struct SnapshotRequest {
  int camera = 0;
  std::string url;  // without user information
  std::string user;
  std::string password;
};

struct Snapshot {
  int camera = 0;
  std::string jpeg;     // the picture's bytes when taken
  std::string failure;  // why not, for Camera.log; empty when taken
  bool taken() const { return failure.empty(); }
};

class SnapshotBatch {
 public:
  virtual ~SnapshotBatch() = default;
  // One Snapshot per request, in the order requested.
  virtual std::vector<Snapshot> collect() = 0;
};

class SnapshotClient {
 public:
  virtual ~SnapshotClient() = default;
  virtual std::unique_ptr<SnapshotBatch> request(std::vector<SnapshotRequest> cameras,
                                                 std::chrono::milliseconds timeout) = 0;
};

// True when `bytes` begin as a JPEG file does (start-of-image marker).
inline bool looksLikeJpeg(const std::string& bytes) {
  return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

}  // namespace kelvo::camera
