/*
 * Presents one audio file, or several clips in sequence, as a single timeline over one
 * AudioPlayer. clips_ decides the mode: when set, positions are converted between the whole
 * timeline and an item plus offset; when empty, the player's own values are used. loadedKey_ names
 * what is loaded, so that loading the same again is skipped. Player signals are passed on with the
 * position converted and repeated playing states removed. A range stop is one extra connection to
 * the position signal, held in rangeStop_, of which there is at most one.
 */
#include "services/audio/audio_playback_service.h"

#include "l10n/l10n.h"
#include "services/audio/playback_state_error.h"
#include "services/storage/audio_path_service.h"

#include <QFileInfo>

namespace {

AudioPlaybackService::PathResolver orDefault(AudioPlaybackService::PathResolver resolve) {
  if (resolve) return resolve;
  return [](QString path) { return AudioPathService::resolvePath(std::move(path)); };
}

// The pause of a range stop runs on its own; a failing player is reported by the next call instead.
QCoro::Task<void> pauseQuietly(AudioPlayer* player) {
  try {
    co_await player->pause();
  } catch (...) {
  }
}

}  // namespace

AudioPlaybackService::AudioPlaybackService(std::unique_ptr<AudioPlayer> player, PathResolver resolve, QObject* parent)
    : QObject(parent), player_(std::move(player)), resolve_(orDefault(std::move(resolve))) {
  // The player's value is relative to the current item, so it is ignored and position() computes
  // the one to report.
  QObject::connect(player_.get(), &AudioPlayer::positionChanged, this, [this](qint64) { onPlayerPosition(); });
  QObject::connect(player_.get(), &AudioPlayer::playingChanged, this, [this](bool playing) { onPlayerPlaying(playing); });
  QObject::connect(player_.get(), &AudioPlayer::waitingChanged, this, &AudioPlaybackService::waitingChanged);
}

AudioPlaybackService::~AudioPlaybackService() { cancelRangeStop(); }

QString AudioPlaybackService::clipKey(const QList<PlaybackClip>& clips) {
  QStringList parts;
  // The durations belong in the key because the timeline is computed from them: the same files
  // with other lengths are another sequence.
  for (const PlaybackClip& clip : clips) parts.append(clip.path + QLatin1Char(':') + QString::number(clip.durationMs));
  return parts.join(QLatin1Char('|'));
}

QCoro::Task<std::optional<qint64>> AudioPlaybackService::load(QString storedPath) {
  const QString path = co_await resolve_(storedPath);
  // The key alone is not enough: the player must still have a source.
  if (path == loadedKey_ && player_->hasSource()) co_return player_->durationMs();
  const std::optional<qint64> duration = co_await player_->load(path);
  // Set only after the player has loaded; an exception above leaves key and clips as they were.
  loadedKey_ = path;
  // Switches position, duration and seeking back to the player's own values.
  clips_.reset();
  co_return duration;
}

QCoro::Task<std::optional<qint64>> AudioPlaybackService::loadParts(QList<PlaybackClip> clips) {
  if (clips.isEmpty()) throw PlaybackStateError(l10n::tr().noPlayableSegments());
  // A single clip is keyed by its resolved path and returns the player's duration, not the clip's
  // durationMs.
  if (clips.size() == 1) co_return co_await load(clips.front().path);

  qint64 total = 0;
  for (const PlaybackClip& clip : clips) total += clip.durationMs;
  const QString key = clipKey(clips);
  if (key == loadedKey_ && player_->itemCount() >= 1) co_return total;

  QStringList paths;
  // All paths are resolved before the player is touched, so a failure here leaves the current
  // source in place.
  for (const PlaybackClip& clip : clips) paths.append(co_await resolve_(clip.path));
  co_await player_->loadSequence(paths);
  loadedKey_ = key;
  clips_ = clips;
  co_return total;
}

QCoro::Task<void> AudioPlaybackService::play() {
  // Plain playback must not end at the limit of an earlier playRange.
  cancelRangeStop();
  co_await player_->play();
}

QCoro::Task<void> AudioPlaybackService::pause() { co_await player_->pause(); }

QCoro::Task<void> AudioPlaybackService::toggle() {
  if (player_->isPlaying()) {
    co_await pause();
  } else {
    co_await play();
  }
}

QCoro::Task<void> AudioPlaybackService::stop() {
  cancelRangeStop();
  co_await player_->stop();
}

QCoro::Task<void> AudioPlaybackService::seekMs(qint64 ms) {
  ms = std::max<qint64>(ms, 0);
  if (!clips_) {
    co_await player_->seek(ms);
    co_return;
  }
  const QList<PlaybackClip> clips = *clips_;
  // Takes off the length of each clip passed until the rest fits. With clips of 1000 and 2000 ms,
  // 1500 seeks to 500 in item 1, and exactly 1000 to the start of item 1. The last clip takes
  // whatever is left, so 5000 becomes 4000 there.
  for (int index = 0; index < clips.size(); ++index) {
    if (ms < clips[index].durationMs || index == clips.size() - 1) {
      co_await player_->seek(ms, index);
      co_return;
    }
    ms -= clips[index].durationMs;
  }
}

QCoro::Task<void> AudioPlaybackService::playRange(qint64 startMs, qint64 endMs) {
  cancelRangeStop();
  co_await seekMs(startMs);
  if (startMs < endMs) {
    // Connected only after the seek, since a position reported from the old place could already be
    // past endMs and would pause at once.
    rangeStop_ = QObject::connect(player_.get(), &AudioPlayer::positionChanged, this, [this, endMs](qint64) {
      if (position() < endMs) return;
      // Disconnected before pausing, so that further position reports don't ask for another pause.
      cancelRangeStop();
      pauseQuietly(player_.get());
    });
  }
  // Calls the player directly, because the service's play() would cancel the range stop just set.
  co_await player_->play();
}

QCoro::Task<void> AudioPlaybackService::dispose() {
  cancelRangeStop();
  co_await player_->release();
}

qint64 AudioPlaybackService::position() const {
  if (!clips_) return player_->positionMs();
  // Inverse of seekMs, using the same clip lengths: item 1 at 500 ms after a clip of 1000 ms gives
  // 1500. Without a current item, the first is assumed.
  const int current = player_->currentIndex().value_or(0);
  qint64 before = 0;
  for (int index = 0; index < current && index < clips_->size(); ++index) before += (*clips_)[index].durationMs;
  return before + player_->positionMs();
}

std::optional<qint64> AudioPlaybackService::duration() const {
  if (!clips_) return player_->durationMs();
  qint64 total = 0;
  for (const PlaybackClip& clip : *clips_) total += clip.durationMs;
  return total;
}

bool AudioPlaybackService::isPlaying() const { return player_->isPlaying(); }

bool AudioPlaybackService::isWaiting() const { return player_->isWaiting(); }

void AudioPlaybackService::cancelRangeStop() {
  if (rangeStop_) QObject::disconnect(rangeStop_);
  rangeStop_ = {};
}

void AudioPlaybackService::onPlayerPosition() { emit positionChanged(position()); }

void AudioPlaybackService::onPlayerPlaying(bool playing) {
  // lastPlaying_ starts unset, so the first report is passed on even when it is false.
  if (lastPlaying_ == playing) return;
  lastPlaying_ = playing;
  emit playingChanged(playing);
}

QCoro::Task<int> AudioPlaybackService::probeDurationSec(QString storedPath, PlayerFactory makePlayer,
                                                        PathResolver resolve) {
  // Declared outside the try so that the release below runs after success and failure alike;
  // co_await is not allowed inside a catch block.
  std::unique_ptr<AudioPlayer> player;
  int seconds = 0;
  try {
    const PathResolver resolver = orDefault(std::move(resolve));
    const QString path = co_await resolver(storedPath);
    player = makePlayer();
    const std::optional<qint64> duration = co_await player->load(path);
    // Integer division drops the fraction: 2999 ms gives 2, and 999 ms gives 0.
    if (duration && *duration > 0) seconds = static_cast<int>(*duration / 1000);
  } catch (...) {
    seconds = 0;
  }
  if (player) {
    // A failing release is ignored and the duration already read is still returned.
    try {
      co_await player->release();
    } catch (...) {
    }
  }
  co_return seconds;
}

QCoro::Task<bool> AudioPlaybackService::fileExists(std::optional<QString> storedPath, PathResolver resolve) {
  if (!storedPath || storedPath->isEmpty()) co_return false;
  try {
    const PathResolver resolver = orDefault(std::move(resolve));
    const QString path = co_await resolver(*storedPath);
    const QFileInfo info(path);
    // isFile() rules out a directory, which may also report a size above 0.
    co_return info.isFile() && info.size() > 0;
  } catch (...) {
    co_return false;
  }
}

QCoro::Task<bool> AudioPlaybackService::anyFileExists(QStringList storedPaths, PathResolver resolve) {
  const PathResolver resolver = orDefault(std::move(resolve));
  for (const QString& path : storedPaths) {
    // fileExists turns a failure into false, so one bad path doesn't stop the search; an empty
    // list gives false.
    if (co_await fileExists(path, resolver)) co_return true;
  }
  co_return false;
}
