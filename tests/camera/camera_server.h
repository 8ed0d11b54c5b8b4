// The cameras a test talks to: camera_server.py on 127.0.0.1, started once per test
// program (a process of its own, so that a camera that never answers holds nothing of the
// test's), serving a JPEG the test made. url("/snap.jpg") is a camera's snapshot URL.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace kelvo::test {

class CameraServer {
 public:
  explicit CameraServer(const std::filesystem::path& picture) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      ::execlp("python3", "python3", KELVO_CAMERA_SERVER, picture.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    FILE* f = ::fdopen(out[0], "r");
    if (!f || std::fscanf(f, "%d", &port_) != 1) throw std::runtime_error("the camera server did not start");
    std::fclose(f);
  }
  ~CameraServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  CameraServer(const CameraServer&) = delete;
  CameraServer& operator=(const CameraServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path, const std::string& userInfo = "") const {
    return "http://" + (userInfo.empty() ? std::string() : userInfo + "@") + "127.0.0.1:" + std::to_string(port_) +
           path;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace kelvo::test
