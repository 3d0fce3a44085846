/*
 * Connects one player bar to the shared playback service. Commands go out as coroutines on the
 * service, and their effects come back through its signals, which update the cached position,
 * playing and waiting values that QML reads. Loading runs once, from a snapshot of the inputs, and
 * its outcome decides whether the segment and seek operations do anything. Coroutines hold their
 * own reference to the service, so they can finish after the controller is gone, and those that
 * use the controller after a wait check a guarded pointer first.
 */
#include "features/lecture/widgets/lecture_player_bar_controller.h"

#include "core/log_categories.h"
#include "features/lecture/widgets/player_bar_rules.h"
#include "services/audio/audio_playback_service.h"
#include "services/audio/playback_providers.h"

#include <QPointer>
#include <QVariantMap>

#include <exception>
#include <optional>

namespace {

// Nobody awaits this stop: the bar is gone. It holds the service until the stop has finished, and a
// failing player (already released at the end of the run) is no matter here.
QCoro::Task<void> stopWithoutWaiting(std::shared_ptr<AudioPlaybackService> service) {
  try {
    co_await service->stop();
  } catch (...) {
  }
}

// The play button's and the slider's flows hold the service until they have finished.
QCoro::Task<void> toggleOn(std::shared_ptr<AudioPlaybackService> service) { co_await service->toggle(); }

QCoro::Task<void> seekOn(std::shared_ptr<AudioPlaybackService> service, qint64 ms) { co_await service->seekMs(ms); }

}  // namespace

LecturePlayerBarController::LecturePlayerBarController(QObject* parent) : rx::ViewModel(parent) { start(); }

LecturePlayerBarController::LecturePlayerBarController(rx::ProviderContainer& container, QObject* parent)
    : rx::ViewModel(container, parent) {
  start();
}

LecturePlayerBarController::~LecturePlayerBarController() {
  if (service_) stopWithoutWaiting(service_);
}

// Both constructors end here, so the service is set before any other method can use it. The
// connections have this object as context, so Qt drops them when it is destroyed.
void LecturePlayerBarController::start() {
  service_ = read(audioPlaybackServiceProvider);
  connect(service_.get(), &AudioPlaybackService::positionChanged, this, [this](qint64 ms) {
    position_ = ms;
    // Position, slider values and time text share this one signal, so each position event
    // refreshes them together.
    emit progressChanged();
  });
  connect(service_.get(), &AudioPlaybackService::playingChanged, this, [this](bool playing) {
    // A repeated event with the same state emits nothing.
    if (playing_ == playing) return;
    playing_ = playing;
    emit playingChanged();
  });
  // Read once up front because the signal reports later changes only; a wait already under way
  // when the bar is created would otherwise go unseen.
  soundWaiting_ = service_->isWaiting();
  connect(service_.get(), &AudioPlaybackService::waitingChanged, this, [this](bool waiting) {
    if (soundWaiting_ == waiting) return;
    soundWaiting_ = waiting;
    emit soundWaitingChanged();
  });
}

void LecturePlayerBarController::setAudioPath(const QString& path) {
  if (audioPath_ == path) return;
  audioPath_ = path;
  emit inputsChanged();
}

void LecturePlayerBarController::setParts(const QList<PlaybackClip>& parts) {
  if (parts_ == parts) return;
  parts_ = parts;
  emit inputsChanged();
}

void LecturePlayerBarController::setSeekPosition(std::optional<qint64> ms) {
  if (seekPosition_ == ms) return;
  seekPosition_ = ms;
  emit inputsChanged();
}

void LecturePlayerBarController::setAutoPlay(bool autoPlay) {
  if (autoPlay_ == autoPlay) return;
  autoPlay_ = autoPlay;
  emit inputsChanged();
}

QVariantList LecturePlayerBarController::partsAsVariant() const {
  QVariantList list;
  for (const PlaybackClip& clip : parts_) {
    list.append(QVariantMap{{QStringLiteral("path"), clip.path}, {QStringLiteral("durationMs"), clip.durationMs}});
  }
  return list;
}

void LecturePlayerBarController::setPartsFromVariant(const QVariantList& parts) {
  QList<PlaybackClip> clips;
  for (const QVariant& part : parts) {
    const QVariantMap map = part.toMap();
    // A missing key gives an empty path or a duration of 0; the entry is still added, so the
    // number of parts stays that of the list.
    clips.append({.path = map.value(QStringLiteral("path")).toString(),
                  .durationMs = map.value(QStringLiteral("durationMs")).toLongLong()});
  }
  setParts(clips);
}

QVariant LecturePlayerBarController::seekPositionAsVariant() const {
  return seekPosition_ ? QVariant::fromValue(*seekPosition_) : QVariant();
}

void LecturePlayerBarController::setSeekPositionFromVariant(const QVariant& ms) {
  // No position and position 0 are different: without this test null would convert to 0, and
  // loading would then seek to the start explicitly.
  if (!ms.isValid() || ms.isNull()) {
    setSeekPosition(std::nullopt);
    return;
  }
  setSeekPosition(ms.toLongLong());
}

// The duration is asked from the service on each read and not cached here, so a change becomes
// visible to QML with the next progressChanged.
qint64 LecturePlayerBarController::total() const { return player_bar_rules::totalMs(service_->duration()); }

qint64 LecturePlayerBarController::sliderMaximum() const { return player_bar_rules::sliderMaximum(total()); }

qint64 LecturePlayerBarController::sliderValue() const {
  // The value is worked out against the same maximum that the slider gets, so the two stay
  // consistent.
  return player_bar_rules::sliderValue(position_, sliderMaximum());
}

QString LecturePlayerBarController::timeText() const { return player_bar_rules::timeText(position_, total()); }

void LecturePlayerBarController::shown() {
  if (loadStarted_) return;
  // Set before the flow starts and not reset anywhere, so neither a failed load nor
  // disposePlayer() leads to a second one.
  loadStarted_ = true;
  runFlow(load());
}

// The inputs and the service are copied before the first wait, so the steps below use one
// consistent set even when a setter runs or the controller is destroyed meanwhile.
QCoro::Task<void> LecturePlayerBarController::load() {
  QPointer<LecturePlayerBarController> self(this);
  const std::shared_ptr<AudioPlaybackService> service = service_;
  const QString audioPath = audioPath_;
  const QList<PlaybackClip> parts = parts_;
  const std::optional<qint64> seekPosition = seekPosition_;
  const bool autoPlay = autoPlay_;

  std::optional<QString> failure;
  try {
    // Two or more parts are loaded as a sequence. A single part is loaded as a plain file and
    // takes precedence over the audio path, which is used only when the list is empty.
    if (parts.size() >= 2) {
      auto loading = service->loadParts(parts);
      co_await std::move(loading);
    } else {
      auto loading = service->load(parts.size() == 1 ? parts.front().path : audioPath);
      co_await std::move(loading);
    }
    // The seek is awaited before play, so that auto-play begins at the requested position. A
    // failure in either step counts as a failed load, just like one in loading itself.
    if (seekPosition) co_await service->seekMs(*seekPosition);
    if (autoPlay) co_await service->play();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  } catch (...) {
    failure = QStringLiteral("unknown failure");
  }
  // No member may be touched before this test, as the controller can be destroyed during any of
  // the waits above.
  if (!self) co_return;
  if (failure) {
    self->error_ = failure;
    qCInfo(lcScreen).noquote() << "[player] audio cannot be played:" << *self->error_;
    emit self->failedChanged();
    // Returning here leaves the loaded flag false, which keeps playSegment() and seekTo() without
    // effect.
    co_return;
  }
  self->setLoaded(true);
}

void LecturePlayerBarController::setLoaded(bool loaded) {
  if (loaded_ == loaded) return;
  loaded_ = loaded;
  emit loadedChanged();
  // The total is the service's duration, known once a source is loaded.
  emit progressChanged();
}

// The playing state is not changed here; it follows when the service reports it.
void LecturePlayerBarController::toggle() { runFlow(toggleOn(service_)); }

void LecturePlayerBarController::moveSlider(double value) {
  // The cached position is left alone as well, so the slider's value moves on with the service's
  // next position event.
  runFlow(seekOn(service_, player_bar_rules::seekTarget(value)));
}

QCoro::Task<void> LecturePlayerBarController::playSegment(qint64 startMs, qint64 endMs) {
  if (!loaded_) co_return;
  // The local copy keeps the service alive through the wait, even if the controller and its member
  // go first.
  const std::shared_ptr<AudioPlaybackService> service = service_;
  co_await service->playRange(startMs, endMs);
}

QCoro::Task<void> LecturePlayerBarController::seekTo(qint64 ms) {
  if (!loaded_) co_return;
  const std::shared_ptr<AudioPlaybackService> service = service_;
  // Playback starts only after the seek has finished. No member is used after this first wait, so
  // no guarded pointer is needed.
  co_await service->seekMs(ms);
  co_await service->play();
}

QCoro::Task<void> LecturePlayerBarController::disposePlayer() {
  QPointer<LecturePlayerBarController> self(this);
  const std::shared_ptr<AudioPlaybackService> service = service_;
  // If stopping throws, the exception reaches the awaiting caller and the loaded flag stays as it
  // was.
  co_await service->stop();
  if (self) self->setLoaded(false);
}
