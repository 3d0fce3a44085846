#pragma once

// The audio player port over libmpv's client API. libmpv is loaded when the first player is made: the
// file named by LIBMPV_LIBRARY_PATH, else "libmpv.so.2", else "libmpv.so.1"; without it a player's load
// fails (start-up never needs it). Each player runs headless (no video output, idle, keeping the last
// file open at its end, gap-free sequences with the next file prefetched) and carries the back end's
// display name as its title and audio client name. Without a working sound output it plays into the null
// output. Events of a loaded file are matched by its playlist entry id.
//
// The calling thread never waits for the player's core, which waits for the sound server as long as the
// server does not answer (opening the audio output of a file): every call goes as an asynchronous
// request answered through libmpv's event queue, and the final destroy runs on a thread of its own.
// While requests stay unanswered for a while, or a play libmpv took does not move the position, the
// player reports that it waits. A play keeps the core paused until the sound server has answered, so
// that the sound starts where it was asked; seeks between parts always end. While no sound can go out
// (the position stopped, or libmpv fell back to the null output because the server went away) a play is
// held paused where it stood, the output is reopened, and the play goes on from there once the server
// answers.

#include "platform/player/audio_player.h"

#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

struct MpvAudioPlayerOptions {
  // The audio output drivers in order of preference; the last entry "null" takes over when none opens.
  QString audioOutput = QStringLiteral("pulse,alsa,null");
  // Extra mpv options, e.g. {"ao-pcm-file", path} for ao=pcm.
  std::map<QString, QString> extra;
};

class MpvAudioPlayer final : public AudioPlayer {
 public:
  explicit MpvAudioPlayer(MpvAudioPlayerOptions options = {}, QObject* parent = nullptr);
  ~MpvAudioPlayer() override;

  // Whether libmpv can be loaded; the reason when it cannot.
  static std::optional<QString> libraryError();
  // Waits up to `bound` for the destroys of released players to end; whether they all did. A destroy
  // that waits for a sound server that does not answer is left running.
  static bool waitForDestroys(std::chrono::milliseconds bound);

  QCoro::Task<std::optional<qint64>> load(QString path) override;
  QCoro::Task<void> loadSequence(QStringList paths) override;
  QCoro::Task<void> play() override;
  QCoro::Task<void> pause() override;
  QCoro::Task<void> stop() override;
  QCoro::Task<void> seek(qint64 ms, std::optional<int> index = std::nullopt) override;
  bool hasSource() const override;
  int itemCount() const override;
  qint64 positionMs() const override;
  std::optional<int> currentIndex() const override;
  std::optional<qint64> durationMs() const override;
  bool isPlaying() const override;
  bool isWaiting() const override;
  QCoro::Task<void> release() override;

  struct State;

 private:
  // Reads the events libmpv has queued.
  void readEvents();

  std::shared_ptr<State> state_;
};
