// Sound through Qt Multimedia: WAV files played with or without waiting, and tones. A
// machine without an audio output plays nothing and carries on; a wait never lasts longer
// than the file (and at most a minute, whatever the file claims).
#pragma once

#include <QObject>
#include <memory>

#include "devices/sound_output.h"

class QMediaPlayer;
class QAudioOutput;

namespace kelvo::ui {

class QtSound final : public SoundOutput {
 public:
  QtSound();
  ~QtSound() override;
  void play(const std::filesystem::path& file, bool wait) override;
  void tone(int hertz, std::chrono::milliseconds duration) override;
  bool available() const { return available_; }

 private:
  bool available_ = false;
  std::unique_ptr<QAudioOutput> output_;
  std::unique_ptr<QMediaPlayer> player_;
  std::filesystem::path toneDir_;
};

}  // namespace kelvo::ui
