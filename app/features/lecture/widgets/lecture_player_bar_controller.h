#pragma once

#include "core/rx/view_model.h"
#include "services/audio/playback_clip.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class AudioPlaybackService;

// The state behind one lecture player bar. It reads the application's one playback service when it is
// created and follows its position and playing state. Its inputs (the recording's audio path, the audio
// parts of a merged lecture, a start position, auto-play) are read once, when `shown` loads the audio
// after the bar's first frame; later changes are not acted on. A failed load leaves the bar unplayable
// for the rest of its life. Destroying the controller stops playback without waiting. `soundWaiting`
// follows the player's waiting for a sound system that does not answer (loading or any later request).
class LecturePlayerBarController : public rx::ViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString audioPath READ audioPath WRITE setAudioPath NOTIFY inputsChanged)
  // A list of {path, durationMs} maps.
  Q_PROPERTY(QVariantList parts READ partsAsVariant WRITE setPartsFromVariant NOTIFY inputsChanged)
  // Milliseconds, or undefined / null for none.
  Q_PROPERTY(QVariant seekPosition READ seekPositionAsVariant WRITE setSeekPositionFromVariant NOTIFY inputsChanged)
  Q_PROPERTY(bool autoPlay READ autoPlay WRITE setAutoPlay NOTIFY inputsChanged)

  Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
  Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
  Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
  Q_PROPERTY(bool soundWaiting READ soundWaiting NOTIFY soundWaitingChanged)
  Q_PROPERTY(qint64 position READ position NOTIFY progressChanged)
  Q_PROPERTY(qint64 total READ total NOTIFY progressChanged)
  // Numbers for the slider, whose range is real-valued.
  Q_PROPERTY(double sliderMaximum READ sliderMaximum NOTIFY progressChanged)
  Q_PROPERTY(double sliderValue READ sliderValue NOTIFY progressChanged)
  Q_PROPERTY(QString timeText READ timeText NOTIFY progressChanged)

 public:
  explicit LecturePlayerBarController(QObject* parent = nullptr);
  explicit LecturePlayerBarController(rx::ProviderContainer& container, QObject* parent = nullptr);
  ~LecturePlayerBarController() override;

  const QString& audioPath() const { return audioPath_; }
  void setAudioPath(const QString& path);
  const QList<PlaybackClip>& parts() const { return parts_; }
  void setParts(const QList<PlaybackClip>& parts);
  std::optional<qint64> seekPosition() const { return seekPosition_; }
  void setSeekPosition(std::optional<qint64> ms);
  bool autoPlay() const { return autoPlay_; }
  void setAutoPlay(bool autoPlay);

  bool loaded() const { return loaded_; }
  bool failed() const { return error_.has_value(); }
  // The failure's own text, kept for the log; the bar never shows it.
  std::optional<QString> error() const { return error_; }
  // Before the first event: not playing, position 0.
  bool playing() const { return playing_; }
  qint64 position() const { return position_; }
  bool soundWaiting() const { return soundWaiting_; }
  qint64 total() const;
  qint64 sliderMaximum() const;
  qint64 sliderValue() const;
  QString timeText() const;

  // The bar's first frame was drawn: loads the audio (only the first call does).
  Q_INVOKABLE void shown();
  // The play button: pauses while playing, else plays.
  Q_INVOKABLE void toggle();
  // The slider moved (also during a drag): seeks to the nearest whole millisecond.
  Q_INVOKABLE void moveSlider(double value);

  // Plays startMs .. endMs (pausing at endMs when it lies after startMs). Does nothing before loading.
  QCoro::Task<void> playSegment(qint64 startMs, qint64 endMs);
  // Seeks to ms and plays. Does nothing before loading.
  QCoro::Task<void> seekTo(qint64 ms);
  // Stops playback and marks the bar not loaded: it shows its loading line again and the two operations
  // above do nothing (the bar does not load a second time). Used before the audio file is deleted; the
  // shared player itself is not released, so the next bar plays on it.
  QCoro::Task<void> disposePlayer();

 signals:
  void inputsChanged();
  void loadedChanged();
  void failedChanged();
  void playingChanged();
  void progressChanged();
  void soundWaitingChanged();

 private:
  void start();
  QCoro::Task<void> load();
  QVariantList partsAsVariant() const;
  void setPartsFromVariant(const QVariantList& parts);
  QVariant seekPositionAsVariant() const;
  void setSeekPositionFromVariant(const QVariant& ms);
  void setLoaded(bool loaded);

  std::shared_ptr<AudioPlaybackService> service_;
  QString audioPath_;
  QList<PlaybackClip> parts_;
  std::optional<qint64> seekPosition_;
  bool autoPlay_ = false;
  bool loadStarted_ = false;
  bool loaded_ = false;
  std::optional<QString> error_;
  bool playing_ = false;
  bool soundWaiting_ = false;
  qint64 position_ = 0;
};
