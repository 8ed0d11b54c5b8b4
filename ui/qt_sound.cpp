/*
 * Plays sound files through one media player, and turns tones into WAV files that are then played
 * to the end. Whether any audio output exists is decided once, at construction; without one no
 * player is made and every call returns at once. A waiting play runs a local event loop until
 * playback stops, fails or a minute passes.
 */
#include "ui/qt_sound.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QEventLoop>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <fstream>

namespace kelvo::ui {

QtSound::QtSound() {
  available_ = !QMediaDevices::audioOutputs().isEmpty();
  if (!available_) return;
  output_ = std::make_unique<QAudioOutput>();
  player_ = std::make_unique<QMediaPlayer>();
  player_->setAudioOutput(output_.get());
  toneDir_ = std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::CacheLocation).toStdString()) / "tones";
}

QtSound::~QtSound() = default;

void QtSound::play(const std::filesystem::path& file, bool wait) {
  if (!available_) return;
  // Stopping first lets a new sound cut off one that is still playing.
  player_->stop();
  player_->setSource(QUrl::fromLocalFile(QString::fromStdString(file.string())));
  player_->play();
  if (!wait) return;
  QEventLoop loop;
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  QObject::connect(player_.get(), &QMediaPlayer::playbackStateChanged, &loop, [&loop](QMediaPlayer::PlaybackState s) {
    if (s == QMediaPlayer::StoppedState) loop.quit();
  });
  QObject::connect(player_.get(), &QMediaPlayer::errorOccurred, &loop, &QEventLoop::quit);
  limit.start(60000);
  // The loop starts only if playback began, so a source that failed or ended at once does not hold
  // the caller for the whole minute.
  if (player_->playbackState() == QMediaPlayer::PlayingState) loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void QtSound::tone(int hertz, std::chrono::milliseconds duration) {
  if (!available_ || hertz <= 0 || duration.count() <= 0) return;
  // A tone is a small WAV made once per pitch and length.
  std::error_code ec;
  std::filesystem::create_directories(toneDir_, ec);
  auto file = toneDir_ / ("tone" + std::to_string(hertz) + "_" + std::to_string(duration.count()) + ".wav");
  if (!std::filesystem::exists(file, ec)) {
    const int rate = 22050;
    // For 440 Hz and 200 ms this is 22050*200/1000 = 4410 samples, written to tone440_200.wav.
    const auto samples = static_cast<std::uint32_t>(rate * duration.count() / 1000);
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // A standard 16-bit mono PCM header; the 4410-sample example gives 8820 data bytes and a RIFF
    // size of 8856.
    u32(36 + samples * 2);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(samples * 2);
    for (std::uint32_t i = 0; i < samples; ++i)
      u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * hertz * i / rate))));
  }
  play(file, true);
}

}  // namespace kelvo::ui
