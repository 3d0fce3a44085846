/*
 * Holds the process-wide name and start-up flag of the playback back end, and builds its players.
 */
#include "platform/player/audio_playback_backend.h"

#include "platform/player/mpv_audio_player.h"

#include <clocale>

namespace {
QString backendName;
bool initialised = false;
}  // namespace

namespace AudioPlaybackBackend {

void setDisplayName(const QString& name) { backendName = name; }

QString displayName() { return backendName; }

void initialise() {
  // Changes the locale of the whole process, so it must run after the GUI toolkit has set its own.
  std::setlocale(LC_NUMERIC, "C");
  initialised = true;
}

bool isInitialised() { return initialised; }

std::unique_ptr<AudioPlayer> createPlayer() { return std::make_unique<MpvAudioPlayer>(); }

std::unique_ptr<AudioPlayer> createSilentPlayer() {
  MpvAudioPlayerOptions options;
  // mpv's "null" output discards the sound.
  options.audioOutput = QStringLiteral("null");
  return std::make_unique<MpvAudioPlayer>(options);
}

void finish(std::chrono::milliseconds bound) { MpvAudioPlayer::waitForDestroys(bound); }

}  // namespace AudioPlaybackBackend
