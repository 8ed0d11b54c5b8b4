// The sound output the devices speak through: play a WAV file (waiting until it has played
// or not), or a tone. The program's is Qt Multimedia (ui/); tests record what was asked.
#pragma once

#include <chrono>
#include <filesystem>

namespace kelvo {

class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // Plays `file`. With `wait` it returns once the file has played to its end; without, a
  // new sound replaces one still playing.
  virtual void play(const std::filesystem::path& file, bool wait) = 0;
  virtual void tone(int hertz, std::chrono::milliseconds duration) = 0;
};

// No sound at all: a workstation without a sound output.
class SilentSound final : public SoundOutput {
 public:
  void play(const std::filesystem::path&, bool) override {}
  void tone(int, std::chrono::milliseconds) override {}
};

}  // namespace kelvo
