#include "platform/player/mpv_audio_player.h"

#include "platform/player/audio_playback_backend.h"

#include <mpv/client.h>

#include <QFuture>
#include <QLibrary>
#include <QMutex>
#include <QPointer>
#include <QPromise>

#include <QCoroFuture>

#include <stdexcept>
#include <vector>

namespace {

// The functions of libmpv's client API this adaptor calls, resolved at run time.
struct MpvApi {
  decltype(&mpv_create) create = nullptr;
  decltype(&mpv_initialize) initialize = nullptr;
  decltype(&mpv_terminate_destroy) terminateDestroy = nullptr;
  decltype(&mpv_set_option_string) setOptionString = nullptr;
  decltype(&mpv_command_ret) commandRet = nullptr;
  decltype(&mpv_command) command = nullptr;
  decltype(&mpv_set_property) setProperty = nullptr;
  decltype(&mpv_get_property) getProperty = nullptr;
  decltype(&mpv_observe_property) observeProperty = nullptr;
  decltype(&mpv_wait_event) waitEvent = nullptr;
  decltype(&mpv_set_wakeup_callback) setWakeupCallback = nullptr;
  decltype(&mpv_free_node_contents) freeNodeContents = nullptr;
  decltype(&mpv_error_string) errorString = nullptr;
};

struct LoadedApi {
  std::optional<MpvApi> api;
  QString error;
};

template <typename F>
bool resolveSymbol(QLibrary& library, const char* name, F& target) {
  target = reinterpret_cast<F>(library.resolve(name));
  return target != nullptr;
}

// The libraries loaded here, kept loaded for the life of the process (players may run until its end).
// The list is never destroyed, so the handles stay reachable to the end instead of being dropped
// pointers (which a leak checker would rightly report).
std::vector<std::unique_ptr<QLibrary>>& loadedLibraries() {
  static auto* const libraries = new std::vector<std::unique_ptr<QLibrary>>();
  return *libraries;
}

std::optional<MpvApi> loadFrom(const QString& file, QString& error) {
  auto owned = std::make_unique<QLibrary>(file);
  if (!owned->load()) {
    error = owned->errorString();
    return std::nullopt;
  }
  QLibrary* library = owned.get();
  loadedLibraries().push_back(std::move(owned));
  MpvApi api;
  const bool complete = resolveSymbol(*library, "mpv_create", api.create) &&
                        resolveSymbol(*library, "mpv_initialize", api.initialize) &&
                        resolveSymbol(*library, "mpv_terminate_destroy", api.terminateDestroy) &&
                        resolveSymbol(*library, "mpv_set_option_string", api.setOptionString) &&
                        resolveSymbol(*library, "mpv_command_ret", api.commandRet) &&
                        resolveSymbol(*library, "mpv_command", api.command) &&
                        resolveSymbol(*library, "mpv_set_property", api.setProperty) &&
                        resolveSymbol(*library, "mpv_get_property", api.getProperty) &&
                        resolveSymbol(*library, "mpv_observe_property", api.observeProperty) &&
                        resolveSymbol(*library, "mpv_wait_event", api.waitEvent) &&
                        resolveSymbol(*library, "mpv_set_wakeup_callback", api.setWakeupCallback) &&
                        resolveSymbol(*library, "mpv_free_node_contents", api.freeNodeContents) &&
                        resolveSymbol(*library, "mpv_error_string", api.errorString);
  if (!complete) {
    error = file + QStringLiteral(" lacks functions of the mpv client API");
    return std::nullopt;
  }
  return api;
}

// The candidates in order: LIBMPV_LIBRARY_PATH, then the system's libmpv 2, then libmpv 1. Each file is
// tried once per process; a failed one is not tried again.
LoadedApi loadedApi() {
  static QMutex mutex;
  static std::map<QString, LoadedApi> tried;
  QMutexLocker lock(&mutex);
  QStringList candidates;
  const QString configured = qEnvironmentVariable("LIBMPV_LIBRARY_PATH");
  if (!configured.isEmpty()) candidates.append(configured);
  candidates << QStringLiteral("libmpv.so.2") << QStringLiteral("libmpv.so.1");
  QStringList errors;
  for (const QString& candidate : candidates) {
    auto it = tried.find(candidate);
    if (it == tried.end()) {
      LoadedApi attempt;
      attempt.api = loadFrom(candidate, attempt.error);
      it = tried.emplace(candidate, attempt).first;
    }
    if (it->second.api) return it->second;
    errors.append(it->second.error);
  }
  LoadedApi result;
  result.error = QStringLiteral("libmpv could not be loaded: ") + errors.join(QStringLiteral("; "));
  return result;
}

enum Observed : uint64_t { kTimePos = 1, kPause = 2, kPlaylistPos = 3, kDuration = 4 };

}  // namespace

struct MpvAudioPlayer::State {
  MpvApi api;
  mpv_handle* handle = nullptr;
  int items = 0;
  qint64 positionMs = 0;
  std::optional<int> index;
  std::optional<qint64> durationMs;
  bool paused = true;
  // The playlist entry whose loading a caller awaits, and how it ends.
  std::optional<int64_t> awaitedEntry;
  std::optional<int64_t> startedEntry;
  std::shared_ptr<QPromise<void>> awaitedDone;
  QString awaitedError;
};

namespace {

void check(const MpvApi& api, int status, const char* what) {
  if (status < 0) throw std::runtime_error(std::string(what) + ": " + api.errorString(status));
}

}  // namespace

MpvAudioPlayer::MpvAudioPlayer(MpvAudioPlayerOptions options, QObject* parent)
    : AudioPlayer(parent), state_(std::make_shared<State>()) {
  const LoadedApi loaded = loadedApi();
  if (!loaded.api) return;
  State& s = *state_;
  s.api = *loaded.api;
  AudioPlaybackBackend::initialise();  // mpv needs the C numeric locale
  s.handle = s.api.create();
  if (s.handle == nullptr) return;
  const QString name = AudioPlaybackBackend::displayName().isEmpty() ? QStringLiteral("Tallowin")
                                                                     : AudioPlaybackBackend::displayName();
  std::map<QString, QString> settings = {{"vo", "null"},          {"idle", "yes"},
                                         {"keep-open", "yes"},    {"gapless-audio", "yes"},
                                         {"prefetch-playlist", "yes"}, {"pause", "yes"},
                                         {"terminal", "no"},      {"config", "no"},
                                         {"ao", options.audioOutput}, {"title", name},
                                         {"audio-client-name", name},
                                         // mpv's own Lua scripts (on-screen controller, console, statistics,
                                         // profiles, stream hooks) and any in the user's mpv folder: a player
                                         // with no screen and no mpv keys has no use for them, and each runs
                                         // a thread of its own, the console's loading fontconfig's whole
                                         // configuration for a font it never draws.
                                         {"load-scripts", "no"},  {"osc", "no"},
                                         {"ytdl", "no"},          {"load-stats-overlay", "no"},
                                         {"load-osd-console", "no"}, {"load-auto-profiles", "no"}};
  for (const auto& [key, value] : options.extra) settings[key] = value;
  for (const auto& [key, value] : settings) {
    s.api.setOptionString(s.handle, key.toUtf8().constData(), value.toUtf8().constData());
  }
  if (s.api.initialize(s.handle) < 0) {
    s.api.terminateDestroy(s.handle);
    s.handle = nullptr;
    return;
  }
  s.api.observeProperty(s.handle, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
  s.api.observeProperty(s.handle, kPause, "pause", MPV_FORMAT_FLAG);
  s.api.observeProperty(s.handle, kPlaylistPos, "playlist-pos", MPV_FORMAT_INT64);
  s.api.observeProperty(s.handle, kDuration, "duration", MPV_FORMAT_DOUBLE);

  // libmpv wakes us on its own thread; the events are read on this object's thread.
  auto* self = new QPointer<MpvAudioPlayer>(this);
  s.api.setWakeupCallback(
      s.handle,
      [](void* data) {
        auto* player = static_cast<QPointer<MpvAudioPlayer>*>(data);
        QMetaObject::invokeMethod(
            player->data(),
            [player] {
              if (player->isNull()) return;
              MpvAudioPlayer* target = player->data();
              State& st = *target->state_;
              while (st.handle != nullptr) {
                mpv_event* event = st.api.waitEvent(st.handle, 0);
                if (event == nullptr || event->event_id == MPV_EVENT_NONE) break;
                switch (event->event_id) {
                  case MPV_EVENT_START_FILE:
                    st.startedEntry = static_cast<mpv_event_start_file*>(event->data)->playlist_entry_id;
                    break;
                  case MPV_EVENT_FILE_LOADED:
                    if (st.awaitedDone && (!st.awaitedEntry || st.awaitedEntry == st.startedEntry)) {
                      auto done = std::move(st.awaitedDone);
                      st.awaitedDone.reset();
                      done->finish();
                    }
                    break;
                  case MPV_EVENT_END_FILE: {
                    const auto* end = static_cast<mpv_event_end_file*>(event->data);
                    if (st.awaitedDone && (!st.awaitedEntry || st.awaitedEntry == end->playlist_entry_id) &&
                        end->reason == MPV_END_FILE_REASON_ERROR) {
                      st.awaitedError = QString::fromUtf8(st.api.errorString(end->error));
                      auto done = std::move(st.awaitedDone);
                      st.awaitedDone.reset();
                      done->finish();
                    }
                    break;
                  }
                  case MPV_EVENT_PROPERTY_CHANGE: {
                    const auto* property = static_cast<mpv_event_property*>(event->data);
                    // Property events of format NONE carry no data (the value is unavailable).
                    const bool has = property->format != MPV_FORMAT_NONE && property->data != nullptr;
                    if (event->reply_userdata == kTimePos) {
                      st.positionMs = has ? static_cast<qint64>(*static_cast<double*>(property->data) * 1000.0) : 0;
                      emit target->positionChanged(st.positionMs);
                    } else if (event->reply_userdata == kPause && has) {
                      const bool paused = *static_cast<int*>(property->data) != 0;
                      if (paused != st.paused) {
                        st.paused = paused;
                        emit target->playingChanged(!paused);
                      }
                    } else if (event->reply_userdata == kPlaylistPos) {
                      const int64_t pos = has ? *static_cast<int64_t*>(property->data) : -1;
                      st.index = pos >= 0 ? std::optional<int>(static_cast<int>(pos)) : std::nullopt;
                    } else if (event->reply_userdata == kDuration) {
                      st.durationMs = has ? std::optional<qint64>(static_cast<qint64>(
                                                *static_cast<double*>(property->data) * 1000.0))
                                          : std::nullopt;
                    }
                    break;
                  }
                  default:
                    break;
                }
              }
            },
            Qt::QueuedConnection);
      },
      self);
  QObject::connect(this, &QObject::destroyed, [self] { delete self; });
}

MpvAudioPlayer::~MpvAudioPlayer() {
  State& s = *state_;
  if (s.handle != nullptr) {
    s.api.setWakeupCallback(s.handle, nullptr, nullptr);
    s.api.terminateDestroy(s.handle);
    s.handle = nullptr;
  }
}

std::optional<QString> MpvAudioPlayer::libraryError() {
  const LoadedApi loaded = loadedApi();
  if (loaded.api) return std::nullopt;
  return loaded.error;
}

namespace {

// Runs "loadfile" and returns the new entry's playlist id.
int64_t loadFile(MpvAudioPlayer::State& s, const QString& path, const char* mode) {
  const QByteArray file = path.toUtf8();
  const char* args[] = {"loadfile", file.constData(), mode, nullptr};
  mpv_node result{};
  check(s.api, s.api.commandRet(s.handle, args, &result), "loadfile");
  int64_t entry = -1;
  if (result.format == MPV_FORMAT_NODE_MAP) {
    for (int i = 0; i < result.u.list->num; ++i) {
      if (std::string(result.u.list->keys[i]) == "playlist_entry_id" &&
          result.u.list->values[i].format == MPV_FORMAT_INT64) {
        entry = result.u.list->values[i].u.int64;
      }
    }
  }
  s.api.freeNodeContents(&result);
  return entry;
}

void requireHandle(const MpvAudioPlayer::State& s) {
  if (s.handle == nullptr) {
    const std::optional<QString> error = MpvAudioPlayer::libraryError();
    throw std::runtime_error(error ? error->toStdString() : std::string("libmpv could not be started"));
  }
}

// Waits until the entry has loaded; fails with mpv's reason when it cannot be played.
QCoro::Task<void> awaitLoaded(std::shared_ptr<MpvAudioPlayer::State> state, int64_t entry) {
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QFuture<void> future = done->future();
  state->awaitedEntry = entry;
  state->awaitedError.clear();
  state->awaitedDone = done;
  co_await future;
  if (!state->awaitedError.isEmpty()) throw std::runtime_error(state->awaitedError.toStdString());
}

void setPaused(MpvAudioPlayer::State& s, bool paused) {
  int flag = paused ? 1 : 0;
  check(s.api, s.api.setProperty(s.handle, "pause", MPV_FORMAT_FLAG, &flag), "pause");
}

}  // namespace

QCoro::Task<std::optional<qint64>> MpvAudioPlayer::load(QString path) {
  const std::shared_ptr<State> state = state_;
  requireHandle(*state);
  setPaused(*state, true);
  const int64_t entry = loadFile(*state, path, "replace");
  state->items = 0;
  co_await awaitLoaded(state, entry);
  state->items = 1;
  double seconds = 0;
  if (state->api.getProperty(state->handle, "duration", MPV_FORMAT_DOUBLE, &seconds) >= 0) {
    state->durationMs = static_cast<qint64>(seconds * 1000.0);
  }
  co_return state->durationMs;
}

QCoro::Task<void> MpvAudioPlayer::loadSequence(QStringList paths) {
  const std::shared_ptr<State> state = state_;
  requireHandle(*state);
  if (paths.isEmpty()) throw std::invalid_argument("an empty sequence");
  setPaused(*state, true);
  const int64_t first = loadFile(*state, paths.front(), "replace");
  for (qsizetype i = 1; i < paths.size(); ++i) loadFile(*state, paths[i], "append");
  state->items = 0;
  co_await awaitLoaded(state, first);
  state->items = static_cast<int>(paths.size());
}

QCoro::Task<void> MpvAudioPlayer::play() {
  requireHandle(*state_);
  setPaused(*state_, false);
  co_return;
}

QCoro::Task<void> MpvAudioPlayer::pause() {
  requireHandle(*state_);
  setPaused(*state_, true);
  co_return;
}

QCoro::Task<void> MpvAudioPlayer::stop() {
  requireHandle(*state_);
  setPaused(*state_, true);
  const char* args[] = {"seek", "0", "absolute", nullptr};
  if (state_->items > 1) {
    co_await seek(0, 0);
  } else if (state_->items == 1) {
    check(state_->api, state_->api.command(state_->handle, args), "seek");
  }
}

QCoro::Task<void> MpvAudioPlayer::seek(qint64 ms, std::optional<int> index) {
  const std::shared_ptr<State> state = state_;
  requireHandle(*state);
  if (index && *index != state->index.value_or(-1)) {
    int64_t position = *index;
    // The entry ids of the sequence are unknown here; the next file loaded is the one asked for.
    state->startedEntry.reset();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    state->awaitedError.clear();
    state->awaitedEntry.reset();
    state->awaitedDone = done;
    check(state->api, state->api.setProperty(state->handle, "playlist-pos", MPV_FORMAT_INT64, &position),
          "playlist-pos");
    co_await future;
    if (!state->awaitedError.isEmpty()) throw std::runtime_error(state->awaitedError.toStdString());
  }
  const QByteArray seconds = QByteArray::number(static_cast<double>(ms) / 1000.0, 'f', 3);
  const char* args[] = {"seek", seconds.constData(), "absolute+exact", nullptr};
  check(state->api, state->api.command(state->handle, args), "seek");
}

bool MpvAudioPlayer::hasSource() const { return state_->items > 0; }

int MpvAudioPlayer::itemCount() const { return state_->items; }

qint64 MpvAudioPlayer::positionMs() const { return state_->positionMs; }

std::optional<int> MpvAudioPlayer::currentIndex() const { return state_->index; }

std::optional<qint64> MpvAudioPlayer::durationMs() const { return state_->durationMs; }

bool MpvAudioPlayer::isPlaying() const { return state_->handle != nullptr && !state_->paused; }

QCoro::Task<void> MpvAudioPlayer::release() {
  State& s = *state_;
  if (s.handle != nullptr) {
    s.api.setWakeupCallback(s.handle, nullptr, nullptr);
    s.api.terminateDestroy(s.handle);
    s.handle = nullptr;
  }
  s.items = 0;
  if (s.awaitedDone) {
    s.awaitedError = QStringLiteral("the player was released");
    auto done = std::move(s.awaitedDone);
    s.awaitedDone.reset();
    done->finish();
  }
  co_return;
}
