#include "platform/player/mpv_audio_player.h"

#include "platform/player/audio_playback_backend.h"

#include <mpv/client.h>

#include <QElapsedTimer>
#include <QFuture>
#include <QLibrary>
#include <QMutex>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <QCoroFuture>
#include <QCoroTimer>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// The functions of libmpv's client API this adaptor calls, resolved at run time. Only calls that return
// at once are here: everything that reaches the player's core goes as an asynchronous request answered
// through the event queue, and the destroy runs on a thread of its own, because the core waits on the
// sound server (opening the audio output) for as long as the server does not answer.
struct MpvApi {
  decltype(&mpv_create) create = nullptr;
  decltype(&mpv_initialize) initialize = nullptr;
  decltype(&mpv_terminate_destroy) terminateDestroy = nullptr;
  decltype(&mpv_set_option_string) setOptionString = nullptr;
  decltype(&mpv_command_async) commandAsync = nullptr;
  decltype(&mpv_set_property_async) setPropertyAsync = nullptr;
  decltype(&mpv_get_property_async) getPropertyAsync = nullptr;
  decltype(&mpv_observe_property) observeProperty = nullptr;
  decltype(&mpv_wait_event) waitEvent = nullptr;
  decltype(&mpv_set_wakeup_callback) setWakeupCallback = nullptr;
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
  const bool complete = resolveSymbol(*library, "mpv_create", api.create) && resolveSymbol(*library, "mpv_initialize", api.initialize) &&
                        resolveSymbol(*library, "mpv_terminate_destroy", api.terminateDestroy) &&
                        resolveSymbol(*library, "mpv_set_option_string", api.setOptionString) &&
                        resolveSymbol(*library, "mpv_command_async", api.commandAsync) &&
                        resolveSymbol(*library, "mpv_set_property_async", api.setPropertyAsync) &&
                        resolveSymbol(*library, "mpv_get_property_async", api.getPropertyAsync) &&
                        resolveSymbol(*library, "mpv_observe_property", api.observeProperty) &&
                        resolveSymbol(*library, "mpv_wait_event", api.waitEvent) &&
                        resolveSymbol(*library, "mpv_set_wakeup_callback", api.setWakeupCallback) &&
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

enum Observed : uint64_t { kTimePos = 1, kPause = 2, kPlaylistPos = 3, kDuration = 4, kEofReached = 5, kCurrentAo = 6 };

// Requests are numbered from here on, apart from the observed properties' numbers.
constexpr uint64_t kFirstRequest = 1000;

// How long requests may stay unanswered before the player reports that it waits for the sound system.
// Every request of a local file is answered within milliseconds while the server answers. A play that
// was answered is waiting as well when the position has not moved for as long.
constexpr int kWaitingAfterMs = 1500;

// A play keeps the core paused until the open output has answered a question only the sound server can
// answer (its volume). An answer later than this means the server was silent meanwhile...
constexpr int kServerWasSilentMs = 200;
// ...and the core stays paused this much longer: a server that resumes renders the time it missed at
// once, and a stream started meanwhile loses that much of its sound (measured with PulseAudio's null
// sink: 2 to 6 s skipped after a 6 s stop; none in 16 runs with 100 to 300 ms of grace).
constexpr int kServerCatchUpMs = 250;
// A longer silence leaves the server more to catch up: the wait grows by 1/20 of the silence, up to this.
constexpr int kLongestCatchUpMs = 2000;

// How long the player waits after the server answered again before the core plays on.
std::chrono::milliseconds catchUpAfter(qint64 silenceMs) {
  if (silenceMs <= kServerWasSilentMs) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(std::min<qint64>(kServerCatchUpMs + silenceMs / 20, kLongestCatchUpMs));
}

// While libmpv has fallen back to the null output, it is asked this often to open its output again.
constexpr int kReopenEveryMs = 1000;

// The answer to one asynchronous request, filled in from the event queue.
struct Reply {
  uint64_t id = 0;
  QString what;
  std::shared_ptr<QPromise<void>> done = std::make_shared<QPromise<void>>();
  // Why the request failed (mpv's reason, or the player went first); empty when it succeeded.
  QString failure;
  // loadfile: the new playlist entry's id.
  std::optional<int64_t> entry;
  // A property read as a double; none when unavailable.
  std::optional<double> number;
  // A property read as an integer; none when unavailable.
  std::optional<int64_t> integer;
  // A write of `pause` to false: the core was asked to play.
  bool unpauses = false;
};

// A file a caller waits for: `entry` (known once the loadfile request that names it answers, or given
// for an entry of the loaded sequence) has loaded or failed to. Only the START_FILE read after the
// answer to `request` counts: the core starts a file after answering the request that selects it, and
// an earlier START_FILE of the same entry is another start (the sequence moving on by itself).
struct PendingLoad {
  uint64_t request = 0;
  // The answer to `request` has been read.
  bool armed = false;
  std::optional<int64_t> entry;
  // The next file that loads is the one: the entry cannot be named.
  bool anyEntry = false;
  // The entry's START_FILE came after the answer.
  bool started = false;
  // The part a seek selects with it; none for a load.
  std::optional<int> index;
  std::shared_ptr<QPromise<void>> done = std::make_shared<QPromise<void>>();
  QString failure;
};

// The destroys still running on their threads, for the bounded wait at the end of the program. Never
// destroyed: a destroy the program stopped waiting for may outlast the program's static objects.
struct Destroys {
  std::mutex mutex;
  std::condition_variable finished;
  int running = 0;
};

Destroys& destroys() {
  static auto* const all = new Destroys();
  return *all;
}

// Runs mpv_terminate_destroy on a thread of its own (it waits for the core, which waits for the sound
// server); the future finishes when it has returned.
QFuture<void> destroyInBackground(decltype(&mpv_terminate_destroy) destroy, mpv_handle* handle) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> future = promise->future();
  Destroys& all = destroys();
  {
    std::lock_guard lock(all.mutex);
    ++all.running;
  }
  std::thread([destroy, handle, promise] {
    destroy(handle);
    promise->finish();
    Destroys& all = destroys();
    {
      std::lock_guard lock(all.mutex);
      --all.running;
    }
    all.finished.notify_all();
  }).detach();
  return future;
}

}  // namespace

struct MpvAudioPlayer::State {
  MpvApi api;
  mpv_handle* handle = nullptr;
  QPointer<MpvAudioPlayer> owner;
  int items = 0;
  // The playlist entry ids of the loaded sequence, in order.
  std::vector<int64_t> entries;
  qint64 positionMs = 0;
  // libmpv's part, as it last reported it.
  std::optional<int> index;
  std::optional<qint64> durationMs;
  // Whether the player counts as paused: what it was last asked, until libmpv reports otherwise.
  bool paused = true;
  // libmpv is at the end of the last file (keep-open), where it pauses again by itself when asked to play.
  bool eofReached = false;
  uint64_t nextRequest = kFirstRequest;
  std::map<uint64_t, std::shared_ptr<Reply>> requests;
  std::shared_ptr<PendingLoad> load;
  // Counts the requests that decide between playing and pausing (play, pause, stop, loads), so that a
  // play that waited for the sound server knows whether a later one decides instead.
  uint64_t transport = 0;
  // Counts the seeks, so that a seek that waited for its part knows whether a later one decides instead.
  uint64_t seeks = 0;
  // Started when requests become outstanding; when it runs out before they are answered, the player waits.
  std::unique_ptr<QTimer> waitingTimer;
  bool requestsLate = false;
  // Started when libmpv answered a play and again at each move of the position while playing; when it
  // runs out first, no sound goes out and the player waits.
  std::unique_ptr<QTimer> silenceTimer;
  bool silent = false;
  bool waiting = false;
  // The list of outputs has a real one before "null": libmpv on the null output means no sound goes out
  // (the sound server went away and libmpv fell back), not a choice.
  bool nullIsFallback = false;
  // libmpv plays into the null output while a real one is wanted; it is asked to reopen its output
  // every kReopenEveryMs until one opens.
  bool outputLost = false;
  std::unique_ptr<QTimer> reopenTimer;
  std::shared_ptr<struct Reply> reopening;
  // The student's play stands but the player keeps the core paused, because no sound can go out (the
  // output was lost, or the position stopped): it plays on from `resumeAtMs` in part `resumeIndex` once
  // sound can go out again. `holds` counts the holds and what ends them, so that a resume knows whether
  // it still decides.
  bool held = false;
  qint64 resumeAtMs = 0;
  std::optional<int> resumeIndex;
  uint64_t holds = 0;
  // The core was last asked to play and has answered: a move of the position now means sound goes out.
  bool coreRunning = false;
  // Where the player stood when the output was lost; a later play goes on from there (libmpv's switch to
  // the null output may move the position). Cleared by a seek.
  std::optional<std::pair<qint64, std::optional<int>>> lostAt;
  // libmpv has a real output open (not "null" standing in for one, not between two outputs).
  bool realOutput = false;
  // A paused player's output went away: its time stands where it stood until a real output is open
  // again and the player has gone back there, or the student seeks.
  bool standing = false;
  // The position moved while the core ran: sound goes out.
  bool soundGoing = false;
};

namespace {

using State = MpvAudioPlayer::State;

void setWaiting(State& s, bool waiting) {
  if (s.waiting == waiting) return;
  s.waiting = waiting;
  if (s.owner) emit s.owner->waitingChanged(waiting);
}

bool outstanding(const State& s) { return s.handle != nullptr && (!s.requests.empty() || s.load); }

// The player waits while no sound goes out although some should: a request unanswered for a while, a
// play whose position does not move, or a play held while the output is gone. Once sound goes out, it
// does not wait, whatever request may still be open.
void refreshWaiting(State& s) {
  const bool wanted = !s.paused && (s.held || s.silent || s.outputLost);
  setWaiting(s, s.handle != nullptr && !(s.soundGoing && !s.paused && !s.held) && (s.requestsLate || wanted));
}

void updateWaiting(State& s) {
  if (!outstanding(s)) {
    if (s.waitingTimer) s.waitingTimer->stop();
    s.requestsLate = false;
  } else if (!s.requestsLate && s.waitingTimer && !s.waitingTimer->isActive()) {
    s.waitingTimer->start();
  }
  refreshWaiting(s);
}

// Watches the position while the player plays: (re)starts the silence timer, or stops it when paused.
void watchStalledOutput(State& s) {
  if (!s.silenceTimer) return;
  if (s.paused || s.held || s.handle == nullptr) {
    s.silenceTimer->stop();
    s.silent = false;
  } else {
    s.silenceTimer->start();
  }
  refreshWaiting(s);
}

void setPaused(State& s, bool paused) {
  if (s.paused == paused) return;
  s.paused = paused;
  if (paused) watchStalledOutput(s);
  if (s.owner) emit s.owner->playingChanged(!paused);
}

void requireHandle(const State& s) {
  if (s.handle == nullptr) {
    const std::optional<QString> error = MpvAudioPlayer::libraryError();
    throw std::runtime_error(error ? error->toStdString() : std::string("libmpv could not be started"));
  }
}

// Sends one request through `send(id)`; its answer comes through the event queue.
template <typename Send>
std::shared_ptr<Reply> sendRequest(State& s, const char* what, Send send) {
  requireHandle(s);
  auto reply = std::make_shared<Reply>();
  reply->id = s.nextRequest++;
  reply->what = QString::fromUtf8(what);
  const int status = send(reply->id);
  if (status < 0) throw std::runtime_error(std::string(what) + ": " + s.api.errorString(status));
  reply->done->start();
  s.requests.emplace(reply->id, reply);
  updateWaiting(s);
  return reply;
}

std::shared_ptr<Reply> sendCommand(State& s, const char* what, const std::vector<QByteArray>& words) {
  std::vector<const char*> args;
  for (const QByteArray& word : words) args.push_back(word.constData());
  args.push_back(nullptr);
  return sendRequest(s, what, [&](uint64_t id) { return s.api.commandAsync(s.handle, id, args.data()); });
}

// Writes `pause`; the player counts as asked from now on.
std::shared_ptr<Reply> sendPaused(State& s, bool paused) {
  int flag = paused ? 1 : 0;  // copied by libmpv before the call returns
  auto reply = sendRequest(s, "pause",
                           [&](uint64_t id) { return s.api.setPropertyAsync(s.handle, id, "pause", MPV_FORMAT_FLAG, &flag); });
  reply->unpauses = !paused;
  if (paused) {
    s.coreRunning = false;
    s.soundGoing = false;
  }
  setPaused(s, paused);
  return reply;
}

// Keeps the core paused while the student's play stands (the player reports playing and waiting), so
// that the time does not run while no sound goes out; the play goes on from where it stood.
std::shared_ptr<Reply> hold(State& s) {
  s.held = true;
  ++s.holds;
  s.resumeAtMs = s.positionMs;
  s.resumeIndex = s.index;
  s.soundGoing = false;
  s.coreRunning = false;
  int flag = 1;
  auto reply = sendRequest(s, "pause", [&](uint64_t id) { return s.api.setPropertyAsync(s.handle, id, "pause", MPV_FORMAT_FLAG, &flag); });
  watchStalledOutput(s);
  return reply;
}

// The student's pause, stop, load or release decides instead of a held play.
void dropHold(State& s) {
  s.held = false;
  ++s.holds;
}

std::shared_ptr<Reply> sendGet(State& s, const char* property, mpv_format format) {
  return sendRequest(s, property, [&](uint64_t id) { return s.api.getPropertyAsync(s.handle, id, property, format); });
}

// Waits for the answer, failed or not.
QCoro::Task<void> settled(std::shared_ptr<Reply> reply) {
  QFuture<void> future = reply->done->future();
  co_await future;
}

// Waits for the answer; fails with mpv's reason.
QCoro::Task<std::shared_ptr<Reply>> answered(std::shared_ptr<Reply> reply) {
  co_await settled(reply);
  if (!reply->failure.isEmpty()) throw std::runtime_error(reply->failure.toStdString());
  co_return reply;
}

// From now on, a caller waits for the entry named by the answer to `request`, or for `entry`. A load
// still awaited is given up: the new one replaces its file.
std::shared_ptr<PendingLoad> expectLoad(State& s, uint64_t request, std::optional<int64_t> entry, bool anyEntry = false) {
  if (s.load) {
    s.load->failure = QStringLiteral("another file was loaded");
    s.load->done->finish();
  }
  s.load = std::make_shared<PendingLoad>();
  s.load->request = request;
  s.load->entry = entry;
  s.load->anyEntry = anyEntry;
  s.load->done->start();
  updateWaiting(s);
  return s.load;
}

// Waits until the entry has loaded; fails with mpv's reason when it cannot be played.
QCoro::Task<void> loaded(std::shared_ptr<PendingLoad> load) {
  QFuture<void> future = load->done->future();
  co_await future;
  if (!load->failure.isEmpty()) throw std::runtime_error(load->failure.toStdString());
}

void finishLoad(State& s, const QString& failure) {
  auto load = std::move(s.load);
  s.load.reset();
  if (failure.isEmpty() && load->index) s.index = load->index;
  load->failure = failure;
  load->done->finish();
  updateWaiting(s);
}

void answerRequest(State& s, const mpv_event& event) {
  const auto found = s.requests.find(event.reply_userdata);
  if (found == s.requests.end()) return;
  const std::shared_ptr<Reply> reply = found->second;
  s.requests.erase(found);
  if (event.error < 0) reply->failure = reply->what + QStringLiteral(": ") + QString::fromUtf8(s.api.errorString(event.error));
  if (event.event_id == MPV_EVENT_COMMAND_REPLY && event.data != nullptr) {
    const mpv_node& result = static_cast<const mpv_event_command*>(event.data)->result;
    if (result.format == MPV_FORMAT_NODE_MAP) {
      for (int i = 0; i < result.u.list->num; ++i) {
        if (std::string(result.u.list->keys[i]) == "playlist_entry_id" &&
            result.u.list->values[i].format == MPV_FORMAT_INT64) {
          reply->entry = result.u.list->values[i].u.int64;
        }
      }
    }
  } else if (event.event_id == MPV_EVENT_GET_PROPERTY_REPLY && event.data != nullptr) {
    const auto* property = static_cast<const mpv_event_property*>(event.data);
    if (property->format == MPV_FORMAT_DOUBLE && property->data != nullptr) {
      reply->number = *static_cast<const double*>(property->data);
    } else if (property->format == MPV_FORMAT_INT64 && property->data != nullptr) {
      reply->integer = *static_cast<const int64_t*>(property->data);
    }
  }
  // The entry of an awaited load is named here, before the events of its loading are read; a seek's
  // entry was known when it was sent.
  if (s.load && s.load->request == reply->id) {
    if (!reply->failure.isEmpty()) {
      finishLoad(s, reply->failure);
    } else {
      s.load->armed = true;
      if (!s.load->index) {
        s.load->entry = reply->entry;
        s.load->anyEntry = !reply->entry.has_value();
      }
    }
  }
  // libmpv took the play: from now on the position must move.
  if (reply->unpauses && reply->failure.isEmpty() && !s.held) {
    s.coreRunning = true;
    s.silent = false;
    watchStalledOutput(s);
  }
  reply->done->finish();
  updateWaiting(s);
}

// Ends every request and awaited load with `why`: the player has gone.
void failOutstanding(State& s, const QString& why) {
  auto requests = std::move(s.requests);
  s.requests.clear();
  for (auto& [id, reply] : requests) {
    reply->failure = why;
    reply->done->finish();
  }
  if (s.load) finishLoad(s, why);
  dropHold(s);
  if (s.reopenTimer) s.reopenTimer->stop();
  watchStalledOutput(s);
  updateWaiting(s);
}

// Lets go of the handle: outstanding requests fail, and the destroy runs on a thread of its own.
QFuture<void> handOff(State& s) {
  s.items = 0;
  s.entries.clear();
  mpv_handle* handle = std::exchange(s.handle, nullptr);
  failOutstanding(s, QStringLiteral("the player was released"));
  if (handle == nullptr) return QtFuture::makeReadyFuture();
  s.api.setWakeupCallback(handle, nullptr, nullptr);
  return destroyInBackground(s.api.terminateDestroy, handle);
}

// Plays on from where a hold stood once the sound server answers (defined below).
QCoro::Task<void> resumeWhenAnswered(std::shared_ptr<State> state, uint64_t mine);
QCoro::Task<void> resumeHeld(std::shared_ptr<State> state, uint64_t mine, std::chrono::milliseconds catchUp);

// Takes a paused player back to where it stood once its output is open again (defined below).
QCoro::Task<void> standAgain(std::shared_ptr<State> state, qint64 ms, std::optional<int> index);

// Asks libmpv to open its output again, unless a request to do so is still open.
void reopenOutput(State& s) {
  if (s.handle == nullptr || !s.outputLost || (s.reopening && !s.reopening->done->future().isFinished())) return;
  try {
    s.reopening = sendCommand(s, "ao-reload", {QByteArrayLiteral("ao-reload")});
  } catch (const std::exception&) {
  }
}

// libmpv reports the output it has open. The null output, when a real one is wanted, means the sound
// server went away: the player holds a play, asks for the output again every kReopenEveryMs, and plays on
// from where it stood once a real output is open.
void outputChanged(const std::shared_ptr<State>& state, const QString& output) {
  State& s = *state;
  const bool real = !output.isEmpty() && !(s.nullIsFallback && output == QLatin1String("null"));
  // The output a paused player had goes: libmpv drops the sound that output held, and its time jumps to
  // what it had taken from the file, up to a second or two ahead. The player's time stands where the
  // student left it instead, and the play goes on from there.
  if (s.realOutput && !real && s.paused && !s.held && !s.standing) {
    s.standing = true;
    s.lostAt = std::make_pair(s.positionMs, s.index);
  }
  s.realOutput = real;
  if (output.isEmpty()) return;  // between two outputs
  const bool lost = s.nullIsFallback && output == QLatin1String("null");
  if (lost == s.outputLost) return;
  s.outputLost = lost;
  if (lost) {
    if (!s.standing) s.lostAt = std::make_pair(s.positionMs, s.index);
    if (!s.paused && !s.held) hold(s);
    if (s.reopenTimer) s.reopenTimer->start();
  } else {
    if (s.reopenTimer) s.reopenTimer->stop();
    const auto stood = std::exchange(s.lostAt, std::nullopt);
    // A new server has nothing to catch up.
    if (s.held) {
      s.standing = false;
      resumeHeld(state, s.holds, std::chrono::milliseconds(0));
    } else if (s.standing && stood) {
      standAgain(state, stood->first, stood->second);
    } else {
      s.standing = false;
    }
  }
  refreshWaiting(s);
}

}  // namespace

MpvAudioPlayer::MpvAudioPlayer(MpvAudioPlayerOptions options, QObject* parent)
    : AudioPlayer(parent), state_(std::make_shared<State>()) {
  State& s = *state_;
  s.owner = this;
  s.waitingTimer = std::make_unique<QTimer>();
  s.waitingTimer->setSingleShot(true);
  s.waitingTimer->setInterval(kWaitingAfterMs);
  State* raw = state_.get();  // the timer belongs to the state
  QObject::connect(s.waitingTimer.get(), &QTimer::timeout, this, [raw] {
    if (!outstanding(*raw)) return;
    raw->requestsLate = true;
    refreshWaiting(*raw);
  });
  s.silenceTimer = std::make_unique<QTimer>();
  s.silenceTimer->setSingleShot(true);
  s.silenceTimer->setInterval(kWaitingAfterMs);
  const std::weak_ptr<State> weak = state_;
  QObject::connect(s.silenceTimer.get(), &QTimer::timeout, this, [weak] {
    const std::shared_ptr<State> state = weak.lock();
    if (!state || state->paused || state->held || state->handle == nullptr) return;
    if (state->eofReached) {
      // At the end of the last file libmpv pauses again by itself, and its pause never changed for us.
      setPaused(*state, true);
      return;
    }
    // No sound goes out: the core is held where the sound stopped, so that what the server did not play
    // is neither lost nor played out at once when it answers again.
    state->silent = true;
    state->soundGoing = false;
    hold(*state);
    resumeWhenAnswered(state, state->holds);
    refreshWaiting(*state);
  });
  s.reopenTimer = std::make_unique<QTimer>();
  s.reopenTimer->setInterval(kReopenEveryMs);
  QObject::connect(s.reopenTimer.get(), &QTimer::timeout, this, [raw] { reopenOutput(*raw); });
  {
    const QStringList outputs = options.audioOutput.split(QLatin1Char(','), Qt::SkipEmptyParts);
    s.nullIsFallback = outputs.size() > 1 && outputs.contains(QStringLiteral("null")) &&
                       outputs.front().trimmed() != QLatin1String("null");
  }
  const LoadedApi loaded = loadedApi();
  if (!loaded.api) return;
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
  // Initialising a new core does not reach the sound server: the audio output opens with the first file.
  if (s.api.initialize(s.handle) < 0) {
    destroyInBackground(s.api.terminateDestroy, std::exchange(s.handle, nullptr));
    return;
  }
  s.api.observeProperty(s.handle, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
  s.api.observeProperty(s.handle, kPause, "pause", MPV_FORMAT_FLAG);
  s.api.observeProperty(s.handle, kPlaylistPos, "playlist-pos", MPV_FORMAT_INT64);
  s.api.observeProperty(s.handle, kDuration, "duration", MPV_FORMAT_DOUBLE);
  s.api.observeProperty(s.handle, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
  s.api.observeProperty(s.handle, kCurrentAo, "current-ao", MPV_FORMAT_STRING);

  // libmpv wakes us on its own thread; the events are read on this object's thread.
  auto* self = new QPointer<MpvAudioPlayer>(this);
  s.api.setWakeupCallback(
      s.handle,
      [](void* data) {
        auto* player = static_cast<QPointer<MpvAudioPlayer>*>(data);
        QMetaObject::invokeMethod(
            player->data(),
            [player] {
              if (!player->isNull()) player->data()->readEvents();
            },
            Qt::QueuedConnection);
      },
      self);
  QObject::connect(this, &QObject::destroyed, [self] { delete self; });
}

MpvAudioPlayer::~MpvAudioPlayer() {
  state_->owner = nullptr;  // no signal from a player being destroyed
  handOff(*state_);
}

std::optional<QString> MpvAudioPlayer::libraryError() {
  const LoadedApi loaded = loadedApi();
  if (loaded.api) return std::nullopt;
  return loaded.error;
}

bool MpvAudioPlayer::waitForDestroys(std::chrono::milliseconds bound) {
  Destroys& all = destroys();
  std::unique_lock lock(all.mutex);
  return all.finished.wait_for(lock, bound, [&] { return all.running == 0; });
}

void MpvAudioPlayer::readEvents() {
  const std::shared_ptr<State> keep = state_;
  State& st = *keep;
  while (st.handle != nullptr) {
    mpv_event* event = st.api.waitEvent(st.handle, 0);
    if (event == nullptr || event->event_id == MPV_EVENT_NONE) break;
    switch (event->event_id) {
      case MPV_EVENT_COMMAND_REPLY:
      case MPV_EVENT_SET_PROPERTY_REPLY:
      case MPV_EVENT_GET_PROPERTY_REPLY:
        answerRequest(st, *event);
        break;
      case MPV_EVENT_START_FILE: {
        const int64_t entry = static_cast<mpv_event_start_file*>(event->data)->playlist_entry_id;
        if (st.load && st.load->armed) st.load->started = st.load->anyEntry || st.load->entry == entry;
        // The part libmpv starts, before its report of `playlist-pos` comes.
        const auto found = std::find(st.entries.begin(), st.entries.end(), entry);
        if (found != st.entries.end()) st.index = static_cast<int>(found - st.entries.begin());
        break;
      }
      case MPV_EVENT_FILE_LOADED:
        if (st.load && st.load->started) finishLoad(st, {});
        break;
      case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<mpv_event_end_file*>(event->data);
        if (st.load && st.load->started && (st.load->anyEntry || st.load->entry == end->playlist_entry_id) &&
            end->reason == MPV_END_FILE_REASON_ERROR) {
          finishLoad(st, QString::fromUtf8(st.api.errorString(end->error)));
        }
        break;
      }
      case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* property = static_cast<mpv_event_property*>(event->data);
        // Property events of format NONE carry no data (the value is unavailable).
        const bool has = property->format != MPV_FORMAT_NONE && property->data != nullptr;
        if (event->reply_userdata == kTimePos) {
          // A held play stands where it was held: libmpv's switch of outputs moves its position, and the
          // resume seeks back there.
          if (st.held || st.standing) break;
          st.positionMs = has ? static_cast<qint64>(*static_cast<double*>(property->data) * 1000.0) : 0;
          if (!st.paused && !st.held) {
            st.silent = false;
            if (st.coreRunning && !st.outputLost) st.soundGoing = true;
            watchStalledOutput(st);
          }
          emit positionChanged(st.positionMs);
        } else if (event->reply_userdata == kPause && has) {
          // A hold pauses the core while the play stands.
          if (!st.held) setPaused(st, *static_cast<int*>(property->data) != 0);
        } else if (event->reply_userdata == kCurrentAo) {
          outputChanged(keep, has ? QString::fromUtf8(*static_cast<char**>(property->data)) : QString());
        } else if (event->reply_userdata == kEofReached) {
          st.eofReached = has && *static_cast<int*>(property->data) != 0;
        } else if (event->reply_userdata == kPlaylistPos) {
          const int64_t pos = has ? *static_cast<int64_t*>(property->data) : -1;
          st.index = pos >= 0 ? std::optional<int>(static_cast<int>(pos)) : std::nullopt;
        } else if (event->reply_userdata == kDuration) {
          st.durationMs = has ? std::optional<qint64>(static_cast<qint64>(*static_cast<double*>(property->data) * 1000.0))
                              : std::nullopt;
        }
        break;
      }
      default:
        break;
    }
  }
}

QCoro::Task<std::optional<qint64>> MpvAudioPlayer::load(QString path) {
  const std::shared_ptr<State> state = state_;
  requireHandle(*state);
  ++state->transport;
  dropHold(*state);
  state->lostAt.reset();
  state->standing = false;
  state->items = 0;
  state->entries.clear();
  const auto pausing = sendPaused(*state, true);
  const auto loading = sendCommand(*state, "loadfile", {QByteArrayLiteral("loadfile"), path.toUtf8(), QByteArrayLiteral("replace")});
  const std::shared_ptr<PendingLoad> pending = expectLoad(*state, loading->id, std::nullopt);
  co_await answered(pausing);
  co_await answered(loading);
  co_await loaded(pending);
  state->items = 1;
  if (loading->entry) state->entries = {*loading->entry};
  // The duration is asked once the file has loaded; the core answers once the audio output has opened.
  const auto reading = sendRequest(*state, "duration", [&](uint64_t id) {
    return state->api.getPropertyAsync(state->handle, id, "duration", MPV_FORMAT_DOUBLE);
  });
  const std::shared_ptr<Reply> duration = co_await answered(reading);
  if (duration->number) state->durationMs = static_cast<qint64>(*duration->number * 1000.0);
  const std::optional<qint64> result = state->durationMs;
  co_return result;
}

QCoro::Task<void> MpvAudioPlayer::loadSequence(QStringList paths) {
  const std::shared_ptr<State> state = state_;
  requireHandle(*state);
  if (paths.isEmpty()) throw std::invalid_argument("an empty sequence");
  ++state->transport;
  dropHold(*state);
  state->lostAt.reset();
  state->standing = false;
  state->items = 0;
  state->entries.clear();
  const auto pausing = sendPaused(*state, true);
  std::vector<std::shared_ptr<Reply>> loads;
  for (qsizetype i = 0; i < paths.size(); ++i) {
    const QByteArray mode = i == 0 ? QByteArrayLiteral("replace") : QByteArrayLiteral("append");
    loads.push_back(sendCommand(*state, "loadfile", {QByteArrayLiteral("loadfile"), paths[i].toUtf8(), mode}));
  }
  const std::shared_ptr<PendingLoad> pending = expectLoad(*state, loads.front()->id, std::nullopt);
  co_await answered(pausing);
  std::vector<int64_t> entries;
  for (const std::shared_ptr<Reply>& request : loads) {
    const std::shared_ptr<Reply> reply = co_await answered(request);
    entries.push_back(reply->entry.value_or(-1));
  }
  co_await loaded(pending);
  state->entries = entries;
  state->items = static_cast<int>(paths.size());
}

// The press counts at once (the player reports playing); the core stays paused until the open output
// has answered a question only the sound server answers, so that a server that does not answer holds
// the play as an outstanding request (the player waits) instead of a core that plays into an output
// that cannot take the sound. Once the server answers after a silence, it is given time to catch up
// before the core starts, so the sound starts where the play was asked. A pause, stop or load asked
// meanwhile decides instead: the play then ends without starting.
QCoro::Task<void> MpvAudioPlayer::play() {
  const std::shared_ptr<State> state = state_;
  requireHandle(*state);
  const uint64_t mine = ++state->transport;
  if (state->held) co_return;  // the play already stands
  setPaused(*state, false);
  if (state->outputLost) {
    // No output to play into: the play stands, held where the player stood, until an output opens.
    hold(*state);
    if (state->lostAt) std::tie(state->resumeAtMs, state->resumeIndex) = *state->lostAt;
    refreshWaiting(*state);
    co_return;
  }
  QElapsedTimer asked;
  asked.start();
  // Fails at once without an open output or with one that has no volume: then nothing waits.
  const auto asking = sendGet(*state, "ao-volume", MPV_FORMAT_DOUBLE);
  co_await settled(asking);
  if (state->handle == nullptr) throw std::runtime_error("the player was released");
  if (state->transport != mine) co_return;
  if (state->outputLost) {
    // The output went while the play waited: the play stands, held, until an output opens.
    if (!state->held) hold(*state);
    refreshWaiting(*state);
    co_return;
  }
  if (const std::chrono::milliseconds catchUp = catchUpAfter(asked.elapsed()); catchUp.count() > 0) {
    co_await QCoro::sleepFor(catchUp);
    if (state->handle == nullptr) throw std::runtime_error("the player was released");
    if (state->transport != mine) co_return;
  }
  const auto playing = sendPaused(*state, false);
  co_await answered(playing);
}

QCoro::Task<void> MpvAudioPlayer::pause() {
  const std::shared_ptr<State> state = state_;
  requireHandle(*state);
  ++state->transport;
  dropHold(*state);
  state->silent = false;
  const auto pausing = sendPaused(*state, true);
  co_await answered(pausing);
}

namespace {

// Starts part `index` anew with `playlist-play-index`, which always loads the entry, even the one
// libmpv plays (a write of `playlist-pos` equal to libmpv's own is ignored by newer libmpv and starts no
// load to wait for); a selection of the same part already on its way is awaited instead of repeated.
// Returns whether this seek still decides: false when a later seek came meanwhile.
QCoro::Task<bool> selectPart(std::shared_ptr<State> state, int index, uint64_t mine) {
  std::shared_ptr<PendingLoad> pending = state->load;
  if (!pending || pending->index != index) {
    const std::optional<int64_t> entry =
        state->entries[index] >= 0 ? std::optional<int64_t>(state->entries[index]) : std::nullopt;
    const auto selecting =
        sendCommand(*state, "playlist-play-index", {QByteArrayLiteral("playlist-play-index"), QByteArray::number(index)});
    pending = expectLoad(*state, selecting->id, entry, !entry.has_value());
    pending->index = index;
  }
  QFuture<void> future = pending->done->future();
  co_await future;
  if (state->seeks != mine) co_return false;
  if (!pending->failure.isEmpty()) throw std::runtime_error(pending->failure.toStdString());
  co_return true;
}

// Seeks within libmpv's part.
std::shared_ptr<Reply> sendSeek(State& s, qint64 ms) {
  const QByteArray seconds = QByteArray::number(static_cast<double>(ms) / 1000.0, 'f', 3);
  return sendCommand(s, "seek", {QByteArrayLiteral("seek"), seconds, QByteArrayLiteral("absolute+exact")});
}

// Seeks on the state alone: the player may be destroyed while a seek waits. A part the sequence does
// not have is refused before libmpv is asked. Within libmpv's part the seek goes at once, with a read of
// the part the core is in when it seeks (the part libmpv reported may lag behind one that began
// meanwhile); when that was another part, the part is selected and the seek made again.
QCoro::Task<void> seekIn(std::shared_ptr<State> state, qint64 ms, std::optional<int> index) {
  requireHandle(*state);
  const uint64_t mine = ++state->seeks;
  if (!index) {
    const auto seeking = sendSeek(*state, ms);
    co_await answered(seeking);
    co_return;
  }
  if (*index < 0 || static_cast<size_t>(*index) >= state->entries.size()) {
    throw std::out_of_range("the sequence has no part " + std::to_string(*index));
  }
  if (!state->load && state->index == index) {
    const auto asking = sendGet(*state, "playlist-pos", MPV_FORMAT_INT64);
    const auto seeking = sendSeek(*state, ms);
    const std::shared_ptr<Reply> part = co_await answered(asking);
    co_await answered(seeking);
    if (part->integer == *index || state->seeks != mine) co_return;
  }
  const bool decides = co_await selectPart(state, *index, mine);
  if (!decides) co_return;
  const auto seeking = sendSeek(*state, ms);
  co_await answered(seeking);
}

// Plays on from where the hold stood: a seek there (what the server took but did not play is played
// again), the server's catch-up, then the core plays. A pause, stop, load or a later hold decides instead.
QCoro::Task<void> resumeHeld(std::shared_ptr<State> state, uint64_t mine, std::chrono::milliseconds catchUp) {
  if (state->handle == nullptr || !state->held || state->holds != mine) co_return;
  // This resume decides from now on; one that began earlier for the same hold gives way.
  mine = ++state->holds;
  const auto decides = [&] { return state->handle != nullptr && state->held && state->holds == mine; };
  try {
    co_await seekIn(state, state->resumeAtMs, state->items > 1 ? state->resumeIndex : std::nullopt);
    if (!decides()) co_return;
    if (catchUp.count() > 0) {
      co_await QCoro::sleepFor(catchUp);
      if (!decides()) co_return;
    }
    state->held = false;
    state->silent = false;
    const auto playing = sendPaused(*state, false);
    co_await answered(playing);
  } catch (const std::exception&) {
    // The player was released, or libmpv refused: the next press reports it.
  }
}

QCoro::Task<void> standAgain(std::shared_ptr<State> state, qint64 ms, std::optional<int> index) {
  const uint64_t seeks = state->seeks;
  try {
    co_await seekIn(state, ms, state->items > 1 ? index : std::nullopt);
  } catch (const std::exception&) {
    // The player was released, or libmpv refused: its time runs from wherever libmpv stands.
  }
  // A seek of the student's meanwhile has already let the time run.
  if (state->seeks == seeks + 1) state->standing = false;
}

// After a hold for a position that stopped: once the open output answers a question only the sound
// server answers (its volume), the play goes on, after the catch-up that the length of the silence asks.
QCoro::Task<void> resumeWhenAnswered(std::shared_ptr<State> state, uint64_t mine) {
  QElapsedTimer silence;
  silence.start();
  try {
    const auto asking = sendGet(*state, "ao-volume", MPV_FORMAT_DOUBLE);
    co_await settled(asking);
  } catch (const std::exception&) {
    co_return;
  }
  // A lost output is reopened instead, and its opening resumes the play.
  const auto stillMine = [&] {
    return state->handle != nullptr && state->held && state->holds == mine && !state->outputLost;
  };
  if (!stillMine()) co_return;
  // The output's stream sat through the silence, and libmpv's clock follows that stream's latency as the
  // server reports it: after a long stop the reported latency is off by about the time of the stop, and
  // the time runs seconds away from the sound (behind, then ahead of it) while the sound itself plays
  // in order. A new stream starts with a true latency, so after a server that did not answer for a while
  // the output is opened anew before the play goes on. A server that answers at once was not stopped (a
  // busy machine started the stream late): its stream is kept, since a new one would start late again
  // and be held again, over and over.
  if (silence.elapsed() >= kWaitingAfterMs) {
    try {
      const auto reopening = sendCommand(*state, "ao-reload", {QByteArrayLiteral("ao-reload")});
      co_await settled(reopening);
    } catch (const std::exception&) {
      co_return;
    }
    if (!stillMine()) co_return;
  }
  co_await resumeHeld(state, mine, catchUpAfter(silence.elapsed() + kWaitingAfterMs));
}

}  // namespace

QCoro::Task<void> MpvAudioPlayer::stop() {
  const std::shared_ptr<State> state = state_;
  requireHandle(*state);
  ++state->transport;
  dropHold(*state);
  state->silent = false;
  state->lostAt.reset();
  state->standing = false;
  const auto pausing = sendPaused(*state, true);
  co_await answered(pausing);
  if (state->items > 1) {
    co_await seekIn(state, 0, 0);
  } else if (state->items == 1) {
    const auto seeking = sendCommand(*state, "seek", {QByteArrayLiteral("seek"), QByteArrayLiteral("0"), QByteArrayLiteral("absolute")});
    co_await answered(seeking);
  }
}

QCoro::Task<void> MpvAudioPlayer::seek(qint64 ms, std::optional<int> index) {
  // A held play goes on from the new place; so does a play after the output was lost.
  state_->lostAt.reset();
  state_->standing = false;
  if (state_->held) {
    state_->resumeAtMs = ms;
    if (index) state_->resumeIndex = index;
    state_->positionMs = ms;
    emit positionChanged(ms);
  }
  co_await seekIn(state_, ms, index);
}

bool MpvAudioPlayer::hasSource() const { return state_->items > 0; }

int MpvAudioPlayer::itemCount() const { return state_->items; }

qint64 MpvAudioPlayer::positionMs() const { return state_->positionMs; }

std::optional<int> MpvAudioPlayer::currentIndex() const { return state_->index; }

std::optional<qint64> MpvAudioPlayer::durationMs() const { return state_->durationMs; }

bool MpvAudioPlayer::isPlaying() const { return state_->handle != nullptr && !state_->paused; }

bool MpvAudioPlayer::isWaiting() const { return state_->waiting; }

QCoro::Task<void> MpvAudioPlayer::release() {
  QFuture<void> destroyed = handOff(*state_);
  co_await destroyed;
}
