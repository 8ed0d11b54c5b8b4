/*
 * Holds the snapshot requests of the current entry, at most one per photo side. weightTaken
 * replaces any request for that side and, when a client is set and the scale has cameras, starts
 * one batch for all of them; store collects each batch, checks and writes each picture, and logs
 * every failure; discard drops the requests. Both store and discard empty the list, so a second
 * store writes nothing.
 */
#include "camera/cameras.h"

#include <algorithm>

#include "camera/camera_log.h"
#include "core/runtime.h"

namespace kelvo::camera {

Cameras::Cameras(Runtime& rt) : rt_(rt) {}
Cameras::~Cameras() = default;

void Cameras::weightTaken(const CameraSettings& settings, int scale, PhotoSide side) {
  // The earlier request for this side is dropped even when nothing new is asked, so a retaken
  // weight never stores stale pictures.
  std::erase_if(pending_, [side](const Pending& p) { return p.side == side; });
  if (!client_) return;
  std::vector<CameraSetting> cams = settings.watching(scale);
  if (cams.empty()) return;
  std::vector<SnapshotRequest> requests;
  for (const CameraSetting& c : cams) requests.push_back({c.number, c.url, c.user, c.password});
  pending_.push_back({side, std::move(cams), client_->request(std::move(requests), settings.timeout)});
}

std::vector<std::filesystem::path> Cameras::store(const std::filesystem::path& photosRoot, const WeighingKey& key,
                                                  const std::filesystem::path& log) {
  std::vector<std::filesystem::path> written;
  // The requests are taken out first, so pending_ is empty once store returns.
  std::vector<Pending> pending = std::move(pending_);
  pending_.clear();
  for (Pending& p : pending) {
    std::vector<Snapshot> shots = p.batch->collect();
    for (std::size_t i = 0; i < p.cameras.size(); ++i) {
      const CameraSetting& cam = p.cameras[i];
      // Answers are matched to cameras by position; a camera beyond the answers received counts as
      // "no answer".
      std::string failure = i < shots.size() ? shots[i].failure : "no answer";
      if (failure.empty() && !looksLikeJpeg(shots[i].jpeg)) failure = "the answer is not a JPEG picture";
      if (failure.empty()) {
        std::filesystem::path path = photoPath(photosRoot, key, p.side, cam.number);
        if (path.empty()) failure = "the weighing has no ticket number to name the picture";
        else failure = writePhotoFile(path, shots[i].jpeg);
        if (failure.empty()) written.push_back(path);
      }
      if (!failure.empty()) logCameraFailure(log, rt_.clock().now(), cam.number, cam.url, failure);
    }
  }
  return written;
}

void Cameras::discard() { pending_.clear(); }

}  // namespace kelvo::camera
