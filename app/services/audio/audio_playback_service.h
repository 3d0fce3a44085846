#pragma once

// Plays a lecture's audio over one audio player: one file, or the recording's audio parts as one
// gap-free sequence that callers see as a single timeline in milliseconds. Used on the UI thread.
//
// Streams are signals: `positionChanged` (the position on the whole timeline) and `playingChanged`
// (consecutive repeats removed), `waitingChanged` (the player waits for the sound system to answer).

#include "platform/player/audio_player.h"
#include "services/audio/playback_clip.h"

#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AudioPlaybackService : public QObject {
  Q_OBJECT

 public:
  // Turns a stored audio path into an absolute one (AudioPathService::resolvePath by default).
  using PathResolver = std::function<QCoro::Task<QString>(QString)>;
  // Makes a player for a short-lived task such as reading a file's duration.
  using PlayerFactory = std::function<std::unique_ptr<AudioPlayer>()>;

  explicit AudioPlaybackService(std::unique_ptr<AudioPlayer> player, PathResolver resolve = {},
                                QObject* parent = nullptr);
  ~AudioPlaybackService() override;

  // Loads one file by its stored path; the same file again keeps the player's position and state.
  // Returns the duration the player reports.
  QCoro::Task<std::optional<qint64>> load(QString storedPath);
  // Loads the clips as one gap-free sequence (one clip: as one file); the same clips again keep the
  // player's position and state. Returns the summed duration. No clips: PlaybackStateError
  // (`noPlayableSegments`).
  QCoro::Task<std::optional<qint64>> loadParts(QList<PlaybackClip> clips);

  QCoro::Task<void> play();
  QCoro::Task<void> pause();
  QCoro::Task<void> toggle();
  QCoro::Task<void> stop();
  // Seeks on the whole timeline; a negative position counts as 0, one beyond the end lands in the last
  // item beyond its end.
  QCoro::Task<void> seekMs(qint64 ms);
  // Plays from startMs and pauses once the timeline reaches endMs (endMs <= startMs: plays on).
  QCoro::Task<void> playRange(qint64 startMs, qint64 endMs);
  // Releases the player; the service is not used again.
  QCoro::Task<void> dispose();

  // The position on the whole timeline.
  qint64 position() const;
  // The player's duration for one file, the clips' sum for a sequence.
  std::optional<qint64> duration() const;
  bool isPlaying() const;
  // Whether the player has been waiting a while for the sound system to answer.
  bool isWaiting() const;

  // The key under which a list of clips is loaded: path + ":" + durationMs of each, joined with "|".
  static QString clipKey(const QList<PlaybackClip>& clips);

  // The duration of a file in whole seconds (truncated) from a temporary player that is always released;
  // 0 when the player reports none or anything fails.
  static QCoro::Task<int> probeDurationSec(QString storedPath, PlayerFactory makePlayer, PathResolver resolve = {});
  // Whether the stored path names a file longer than 0 bytes (absent or empty path: false).
  static QCoro::Task<bool> fileExists(std::optional<QString> storedPath, PathResolver resolve = {});
  // Whether any of the stored paths names such a file, tested in order.
  static QCoro::Task<bool> anyFileExists(QStringList storedPaths, PathResolver resolve = {});

 signals:
  void positionChanged(qint64 ms);
  void playingChanged(bool playing);
  void waitingChanged(bool waiting);

 private:
  void cancelRangeStop();
  void onPlayerPosition();
  void onPlayerPlaying(bool playing);

  std::unique_ptr<AudioPlayer> player_;
  PathResolver resolve_;
  QString loadedKey_;
  std::optional<QList<PlaybackClip>> clips_;
  QMetaObject::Connection rangeStop_;
  std::optional<bool> lastPlaying_;
};
