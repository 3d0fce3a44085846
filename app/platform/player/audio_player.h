#pragma once

// Port to the platform's audio player: one file or a gap-free sequence of files, the transport controls,
// the position within the current item and the playing flag, reported as signals on the UI thread.
// Times are milliseconds. No operation makes the calling thread wait for the sound system: the tasks
// finish when it answers.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class AudioPlayer : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~AudioPlayer() override = default;

  // Loads one file in place of the current source; its duration when the player knows it.
  virtual QCoro::Task<std::optional<qint64>> load(QString path) = 0;
  // Loads the files as one gap-free sequence in place of the current source.
  virtual QCoro::Task<void> loadSequence(QStringList paths) = 0;

  // Counts as playing at once; finishes once the sound system has taken the play.
  virtual QCoro::Task<void> play() = 0;
  virtual QCoro::Task<void> pause() = 0;
  virtual QCoro::Task<void> stop() = 0;
  // Seeks to `ms` within the item `index` of the sequence, or within the current item without one.
  virtual QCoro::Task<void> seek(qint64 ms, std::optional<int> index = std::nullopt) = 0;

  // Whether a file or a sequence is loaded.
  virtual bool hasSource() const = 0;
  // The number of items of the loaded sequence (1 for one file, 0 without a source).
  virtual int itemCount() const = 0;
  // The position within the current item.
  virtual qint64 positionMs() const = 0;
  // The index of the current item; none when the player cannot tell.
  virtual std::optional<int> currentIndex() const = 0;
  // The duration of the current item; none when unknown.
  virtual std::optional<qint64> durationMs() const = 0;
  virtual bool isPlaying() const = 0;
  // Whether the player has been waiting a while for an answer of the sound system (a server that hangs):
  // its requests stay unanswered and are carried out once the answer comes, or it was asked to play and
  // no sound goes out.
  virtual bool isWaiting() const = 0;

  // Ends playback and frees the player's resources; the player is not used again.
  virtual QCoro::Task<void> release() = 0;

 signals:
  // The position within the current item changed.
  void positionChanged(qint64 ms);
  // Playback started or stopped.
  void playingChanged(bool playing);
  // The player began or ended waiting for the sound system.
  void waitingChanged(bool waiting);
};
