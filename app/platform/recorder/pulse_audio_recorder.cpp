#include "platform/recorder/pulse_audio_recorder.h"

#include "core/background_call.h"
#include "platform/recorder/moved_source.h"
#include "platform/recorder/qt_audio_recorder.h"
#include "platform/recorder/sound_server_silent_error.h"

#include "core/log_categories.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>

#include <QCoroTimer>

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#if defined(TALLOWIN_HAVE_LIBPULSE)
#include <pulse/pulseaudio.h>
#endif

// One connection to the sound server with its record stream. The server's callbacks run on the main
// loop's own thread: they collect the PCM in `pending` and post its delivery to the recorder's thread.
// The recorder opens the connection on a pool thread and closes it on its own thread, never on the loop's.
struct PulseAudioRecorder::Stream {
#if defined(TALLOWIN_HAVE_LIBPULSE)
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  pa_time_event* deadline = nullptr;

  // Guarded by the main loop's lock (its own thread, or the opening thread while it holds the lock).
  bool timedOut = false;
  bool running = false;         // opened: a failure from here on is reported
  bool sourceAnswered = false;  // the question about a source asked by the opening was answered
  bool sourceFound = false;     // ... and named a source
  bool foundMonitor = false;    // ... which is a monitor of a sink
  // The source the recording is on (its name) and whether it is a monitor of the speakers: the one
  // opened, then each one the student moved it to; the server's rescue does not change it. An input
  // opened again goes back to it while it is there.
  QByteArray source;
  bool onMonitor = false;
  // The source the stream records now: the same, or where a rescue put it.
  QByteArray current;
  QByteArray movedTo;  // where the newest move went, while it is judged, and what its questions found
  moved_source::Known movedToMonitor = moved_source::Known::unknown;
  QString checkError;  // the server's word when one of them failed
  unsigned checksAsked = 0;     // questions about a move's sources asked, and answered; the server
  unsigned checksAnswered = 0;  // answers them in order, so only the newest one's answer decides
  moved_source::Hold hold;      // what arrives while the source is not known yet
#endif
  bool opening = false;  // the recorder's thread only: its start still waits for the server

  std::weak_ptr<Stream> self;
  QMutex mutex;
  PulseAudioRecorder* owner = nullptr;  // guarded by mutex; cleared when the recorder lets go of the stream
  QByteArray pending;                   // guarded by mutex
  bool deliveryPosted = false;          // guarded by mutex
  bool failurePosted = false;           // guarded by mutex

  ~Stream() { close(); }

  // Ends the stream and the connection and stops the main loop; nothing is called back after it. Not on
  // the main loop's own thread.
  void close();
  // From here on nothing of this stream reaches the recorder.
  void detach() {
    QMutexLocker lock(&mutex);
    owner = nullptr;
  }
  // Under the main loop's lock: `data` arrived from the server.
  void received(QByteArray data);
  void passOn(QByteArray data);
  void postDelivery();
  void postFailure(const QString& message);
};

#if defined(TALLOWIN_HAVE_LIBPULSE)

namespace {

constexpr pa_usec_t kConnectTimeoutUsec = 5 * PA_USEC_PER_SEC;
// How long a stop waits for the server to say where a move went, asking every few milliseconds; a
// local server answers within one.
constexpr int kJudgementWaitMs = 2000;
constexpr int kJudgementPollMs = 5;

QString serverError(pa_context* context) {
  return QString::fromUtf8(pa_strerror(pa_context_errno(context)));
}

void onRead(pa_stream* stream, size_t, void* data) {
  auto* owner = static_cast<PulseAudioRecorder::Stream*>(data);
  QByteArray arrived;
  while (pa_stream_readable_size(stream) > 0) {
    const void* bytes = nullptr;
    size_t length = 0;
    if (pa_stream_peek(stream, &bytes, &length) < 0 || length == 0) break;
    if (bytes != nullptr) {
      arrived.append(static_cast<const char*>(bytes), qsizetype(length));
    } else {
      // A hole in the server's buffer: nothing was recorded there. It is kept as silence of its length,
      // so that the recording keeps the lecture's timeline.
      arrived.append(QByteArray(qsizetype(length), '\0'));
    }
    pa_stream_drop(stream);
  }
  owner->received(std::move(arrived));
}

void onStreamState(pa_stream* stream, void* data) {
  auto* owner = static_cast<PulseAudioRecorder::Stream*>(data);
  if (owner->running && pa_stream_get_state(stream) == PA_STREAM_FAILED) {
    owner->postFailure(QStringLiteral("audio stream failed: ") + serverError(pa_stream_get_context(stream)));
  }
  pa_threaded_mainloop_signal(owner->loop, 0);
}

void onContextState(pa_context* context, void* data) {
  auto* owner = static_cast<PulseAudioRecorder::Stream*>(data);
  const pa_context_state_t state = pa_context_get_state(context);
  if (owner->running && (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)) {
    owner->postFailure(QStringLiteral("sound server connection lost: ") + serverError(context));
  }
  pa_threaded_mainloop_signal(owner->loop, 0);
}

void onDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
  auto* owner = static_cast<PulseAudioRecorder::Stream*>(data);
  owner->timedOut = true;
  pa_threaded_mainloop_signal(owner->loop, 0);
}

bool isMonitor(const pa_source_info& info) { return info.monitor_of_sink != PA_INVALID_INDEX; }

QString nameOf(const QByteArray& source) {
  return source.isEmpty() ? QStringLiteral("?") : QString::fromUtf8(source);
}

// The answer to a question the opening asked about a source: whether it is there and a monitor.
void onOpeningSourceInfo(pa_context*, const pa_source_info* info, int eol, void* data) {
  auto* owner = static_cast<PulseAudioRecorder::Stream*>(data);
  if (eol == 0 && info != nullptr) {
    owner->sourceFound = true;
    owner->foundMonitor = isMonitor(*info);
  } else {
    owner->sourceAnswered = true;  // the end of the answer (or no such source)
  }
  pa_threaded_mainloop_signal(owner->loop, 0);
}

void onPreviousSourceInfo(pa_context* context, const pa_source_info* info, int eol, void* data);

// Acts on the judgement of the newest move (moved_source.h).
void judged(PulseAudioRecorder::Stream& owner, moved_source::Verdict verdict) {
  using moved_source::Verdict;
  if (verdict == Verdict::askPrevious) {
    ++owner.checksAsked;
    pa_operation* asked =
        pa_context_get_source_info_by_name(owner.context, owner.current.constData(), onPreviousSourceInfo, &owner);
    if (asked != nullptr) {
      pa_operation_unref(asked);
      return;
    }
    ++owner.checksAnswered;
    owner.checkError = serverError(owner.context);
    verdict = moved_source::judge(!owner.onMonitor, owner.movedToMonitor, moved_source::Known::unknown);
  }
  if (verdict == Verdict::refuse) {
    owner.hold.refuse();
    QString message;
    if (owner.checkError.isEmpty()) {
      message = QStringLiteral("the microphone %1 went and the server moved the input to a monitor of the speakers (%2)")
                    .arg(nameOf(owner.current), nameOf(owner.movedTo));
    } else {
      message = QStringLiteral("the input was moved to %1, and whether that is a monitor of the speakers left after an "
                               "unplug could not be checked (%2): refused, what it delivers is left out")
                    .arg(nameOf(owner.movedTo), owner.checkError);
      qCWarning(lcRecording).noquote() << "[recording]" << message;
    }
    owner.postFailure(message);
  } else {
    if (!owner.checkError.isEmpty()) {
      qCInfo(lcRecording).noquote() << "[recording] the input was moved to" << nameOf(owner.movedTo)
                                    << "and it could not be checked (" + owner.checkError +
                                           "): followed, as the recording is on a monitor of the speakers";
    }
    owner.current = owner.movedTo;
    if (verdict == Verdict::follow) {
      // The student's choice: the recording's source from here on.
      owner.source = owner.current;
      owner.onMonitor = owner.movedToMonitor == moved_source::Known::yes;
    }
    owner.passOn(owner.hold.follow());
  }
  // A stop may wait for the judgement.
  pa_threaded_mainloop_signal(owner.loop, 0);
}

// The answer about the source the newest move went to.
void onMovedSourceInfo(pa_context* context, const pa_source_info* info, int eol, void* data) {
  auto* owner = static_cast<PulseAudioRecorder::Stream*>(data);
  if (eol == 0) {
    if (info != nullptr) {
      owner->sourceFound = true;
      owner->foundMonitor = isMonitor(*info);
    }
    return;
  }
  const bool found = eol > 0 && owner->sourceFound;
  const bool monitor = owner->foundMonitor;
  owner->sourceFound = false;
  // Moved on again since this question: the answer about the newest move decides.
  if (++owner->checksAnswered != owner->checksAsked || owner->hold.refused() || owner->stream == nullptr) return;
  using moved_source::Known;
  owner->movedToMonitor = found ? (monitor ? Known::yes : Known::no) : Known::unknown;
  if (!found) owner->checkError = eol < 0 ? serverError(context) : QStringLiteral("no such source");
  judged(*owner, moved_source::judge(!owner->onMonitor, owner->movedToMonitor));
}

// The answer whether the source the recording was on is still there after a move.
void onPreviousSourceInfo(pa_context* context, const pa_source_info* info, int eol, void* data) {
  auto* owner = static_cast<PulseAudioRecorder::Stream*>(data);
  if (eol == 0) {
    if (info != nullptr) owner->sourceFound = true;
    return;
  }
  const bool found = owner->sourceFound;
  owner->sourceFound = false;
  if (++owner->checksAnswered != owner->checksAsked || owner->hold.refused() || owner->stream == nullptr) return;
  using moved_source::Known;
  // An error other than "no such entity" (the connection failing) cannot tell.
  const bool gone = !found && (eol > 0 || pa_context_errno(context) == PA_ERR_NOENTITY);
  const Known there = found ? Known::yes : (gone ? Known::no : Known::unknown);
  if (there == Known::unknown && owner->checkError.isEmpty()) owner->checkError = serverError(context);
  judged(*owner, moved_source::judge(!owner->onMonitor, owner->movedToMonitor, there));
}

// The stream was moved to another source, by the server (its own source went) or by the student: what
// arrives waits until the move is judged (moved_source.h).
void onMoved(pa_stream* stream, void* data) {
  auto* owner = static_cast<PulseAudioRecorder::Stream*>(data);
  if (!owner->running || owner->hold.refused()) return;
  const char* name = pa_stream_get_device_name(stream);
  owner->movedTo = QByteArray(name != nullptr ? name : "");
  owner->movedToMonitor = moved_source::Known::unknown;
  owner->checkError.clear();
  owner->hold.hold();
  ++owner->checksAsked;
  pa_operation* asked = pa_context_get_source_info_by_index(owner->context, pa_stream_get_device_index(stream),
                                                            onMovedSourceInfo, owner);
  if (asked != nullptr) {
    pa_operation_unref(asked);
    return;
  }
  ++owner->checksAnswered;
  owner->checkError = serverError(owner->context);
  judged(*owner, moved_source::judge(!owner->onMonitor, moved_source::Known::unknown));
}

// With the main loop locked: waits until `done` holds or the start's time is up. The state and answer
// callbacks wake it.
template <typename Done>
bool waitFor(PulseAudioRecorder::Stream& stream, Done done) {
  while (!done()) {
    if (stream.timedOut) return false;
    pa_threaded_mainloop_wait(stream.loop);
  }
  return true;
}

// With the main loop locked, at the opening: asks about the source `name` (or the index `index` when
// `name` is empty) and waits for the answer; whether it is there, and whether it is a monitor.
struct SourceFacts {
  bool found = false;
  bool monitor = false;
};
std::optional<SourceFacts> askAtOpening(PulseAudioRecorder::Stream& stream, const QByteArray& name, uint32_t index) {
  stream.sourceAnswered = false;
  stream.sourceFound = false;
  stream.foundMonitor = false;
  pa_operation* asked =
      name.isEmpty() ? pa_context_get_source_info_by_index(stream.context, index, onOpeningSourceInfo, &stream)
                     : pa_context_get_source_info_by_name(stream.context, name.constData(), onOpeningSourceInfo, &stream);
  if (asked == nullptr) return std::nullopt;
  const bool answered = waitFor(stream, [&stream] { return stream.sourceAnswered; });
  if (!answered) pa_operation_cancel(asked);
  pa_operation_unref(asked);
  if (!answered) return std::nullopt;
  return SourceFacts{stream.sourceFound, stream.foundMonitor};
}

// Connects to the server and starts recording into `stream`: `preferred` while that source is there (the
// source a recording that continues was on), else `device` (the default source when empty), refusing a
// monitor of the speakers then when `refuseMonitor`. Blocking. A failure throws and leaves the stream for
// the caller to close on its own thread.
void openStream(PulseAudioRecorder::Stream& stream, QByteArray device, const QByteArray& preferred,
                const RecordConfig& config, bool refuseMonitor) {
  stream.loop = pa_threaded_mainloop_new();
  if (stream.loop != nullptr && pa_threaded_mainloop_start(stream.loop) < 0) {
    pa_threaded_mainloop_free(stream.loop);
    stream.loop = nullptr;
  }
  if (stream.loop == nullptr) throw std::runtime_error("The sound server cannot be reached (no main loop)");
  pa_threaded_mainloop_lock(stream.loop);
  // A failure after the start's time ran out is the server's silence (a hung or stalled server), whichever
  // step it stopped at; any other is the server's refusal or a missing microphone.
  auto fail = [&stream](const QString& text) {
    pa_threaded_mainloop_unlock(stream.loop);
    if (stream.timedOut) throw SoundServerSilentError(text);
    throw std::runtime_error(text.toStdString());
  };
  const QString unreachable = QStringLiteral("The sound server cannot be reached: ");
  stream.context = pa_context_new(pa_threaded_mainloop_get_api(stream.loop), "Tallowin");
  if (stream.context == nullptr) fail(unreachable + QStringLiteral("no connection could be made"));
  pa_context_set_state_callback(stream.context, onContextState, &stream);
  if (pa_context_connect(stream.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    fail(unreachable + serverError(stream.context));
  }
  stream.deadline = pa_context_rttime_new(stream.context, pa_rtclock_now() + kConnectTimeoutUsec, onDeadline, &stream);
  pa_context* context = stream.context;
  if (!waitFor(stream, [context] {
        const pa_context_state_t state = pa_context_get_state(context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
      })) {
    fail(unreachable + QStringLiteral("no answer"));
  }
  if (pa_context_get_state(context) != PA_CONTEXT_READY) fail(unreachable + serverError(context));

  const QString noMicrophone = QStringLiteral("No microphone could be opened: ");
  // Back to the source the recording was on while it is there: the server's default (or the source it
  // remembers for this stream) may be another one since.
  if (!preferred.isEmpty()) {
    const std::optional<SourceFacts> there = askAtOpening(stream, preferred, PA_INVALID_INDEX);
    if (!there) fail(noMicrophone + QStringLiteral("no answer"));
    if (there->found) {
      device = preferred;
      refuseMonitor = false;  // the recording was on it
    }
  }
  pa_sample_spec spec;
  spec.format = PA_SAMPLE_S16LE;
  spec.rate = uint32_t(config.sampleRate);
  spec.channels = uint8_t(config.numChannels);
  stream.stream = pa_stream_new(context, "Lecture recording", &spec, nullptr);
  if (stream.stream == nullptr) fail(noMicrophone + serverError(context));
  pa_stream* record = stream.stream;
  pa_stream_set_read_callback(record, onRead, &stream);
  pa_stream_set_state_callback(record, onStreamState, &stream);
  pa_stream_set_moved_callback(record, onMoved, &stream);
  pa_buffer_attr buffer;
  buffer.maxlength = uint32_t(-1);
  buffer.tlength = uint32_t(-1);
  buffer.prebuf = uint32_t(-1);
  buffer.minreq = uint32_t(-1);
  // About 100 ms a chunk, so the level follows speech closely.
  buffer.fragsize = uint32_t(config.sampleRate * config.numChannels * 2 / 10);
  if (pa_stream_connect_record(record, device.isEmpty() ? nullptr : device.constData(), &buffer,
                               PA_STREAM_ADJUST_LATENCY) < 0) {
    fail(noMicrophone + serverError(context));
  }
  if (!waitFor(stream, [record] {
        const pa_stream_state_t state = pa_stream_get_state(record);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
      })) {
    fail(noMicrophone + QStringLiteral("no answer"));
  }
  if (pa_stream_get_state(record) != PA_STREAM_READY) fail(noMicrophone + serverError(context));

  // Which source the server gave the stream; what it delivers meanwhile waits in the hold.
  const char* given = pa_stream_get_device_name(record);
  stream.source = QByteArray(given != nullptr ? given : "");
  const std::optional<SourceFacts> facts = askAtOpening(stream, {}, pa_stream_get_device_index(record));
  if (!facts) fail(noMicrophone + QStringLiteral("no answer"));
  stream.onMonitor = facts->monitor;
  stream.current = stream.source;
  if (refuseMonitor && stream.onMonitor) {
    // Only a recording whose microphone went refuses a monitor: say so, and which one was offered.
    fail(noMicrophone + (preferred.isEmpty()
                             ? QStringLiteral("the input the server offers is a monitor of the speakers (%1)")
                                   .arg(nameOf(stream.source))
                             : QStringLiteral("the microphone the recording was on (%1) is gone, and the input the "
                                              "server offers instead is a monitor of the speakers (%2)")
                                   .arg(nameOf(preferred), nameOf(stream.source))));
  }
  pa_threaded_mainloop_get_api(stream.loop)->time_free(stream.deadline);
  stream.deadline = nullptr;
  stream.running = true;
  stream.passOn(stream.hold.follow());
  pa_threaded_mainloop_unlock(stream.loop);
}

}  // namespace

void PulseAudioRecorder::Stream::close() {
  if (loop == nullptr) return;
  pa_threaded_mainloop_lock(loop);
  if (deadline != nullptr) {
    pa_threaded_mainloop_get_api(loop)->time_free(deadline);
    deadline = nullptr;
  }
  if (stream != nullptr) {
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_moved_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
  }
  if (context != nullptr) {
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
  }
  pa_threaded_mainloop_unlock(loop);
  pa_threaded_mainloop_stop(loop);
  pa_threaded_mainloop_free(loop);
  loop = nullptr;
}

void PulseAudioRecorder::Stream::received(QByteArray data) { passOn(hold.arrived(std::move(data))); }

bool PulseAudioRecorder::available() { return true; }

#else

void PulseAudioRecorder::Stream::close() {}

void PulseAudioRecorder::Stream::received(QByteArray data) { passOn(std::move(data)); }

bool PulseAudioRecorder::available() { return false; }

#endif

void PulseAudioRecorder::Stream::passOn(QByteArray data) {
  if (data.isEmpty()) return;
  {
    QMutexLocker lock(&mutex);
    pending.append(data);
  }
  postDelivery();
}

// The posted calls hold the stream they speak of: the recorder compares it with its running one. They
// are posted with the mutex held, so the recorder, which clears `owner` under it before it goes, is
// there while they are posted; a call still queued when it goes is dropped with it. (The recorder closes
// a stream before it lets go of it, so a holder on the loop's thread is never the last.)
void PulseAudioRecorder::Stream::postDelivery() {
  QMutexLocker lock(&mutex);
  if (owner == nullptr || deliveryPosted) return;
  std::shared_ptr<Stream> stream = self.lock();
  if (!stream) return;
  deliveryPosted = true;
  PulseAudioRecorder* recorder = owner;
  QMetaObject::invokeMethod(
      recorder, [recorder, stream] { recorder->deliver(stream); }, Qt::QueuedConnection);
}

void PulseAudioRecorder::Stream::postFailure(const QString& message) {
  QMutexLocker lock(&mutex);
  if (owner == nullptr || failurePosted) return;
  std::shared_ptr<Stream> stream = self.lock();
  if (!stream) return;
  failurePosted = true;
  PulseAudioRecorder* recorder = owner;
  QMetaObject::invokeMethod(
      recorder, [recorder, stream, message] { recorder->failed(stream, message); }, Qt::QueuedConnection);
}

PulseAudioRecorder::PulseAudioRecorder(QByteArray deviceId, QObject* parent)
    : AudioRecorder(parent), deviceId_(std::move(deviceId)), lastDbfs_(kSilenceDbfs) {}

PulseAudioRecorder::~PulseAudioRecorder() { stopNow(); }

QCoro::Task<bool> PulseAudioRecorder::hasPermission() {
  // The sound server grants its sources to every client of the user; a refused one fails to start.
  co_return true;
}

QCoro::Task<void> PulseAudioRecorder::startStream(RecordConfig config) {
  stopNow();
#if defined(TALLOWIN_HAVE_LIBPULSE)
  auto stream = std::make_shared<Stream>();
  stream->self = stream;
  stream->owner = this;
  stream->opening = true;
  if (!config.continuesRecording) {
    source_.clear();
    onMonitor_ = false;
  }
  // A recording that continues goes back to the source it was on while that is there; when it is gone,
  // one that was on a microphone takes no monitor of the speakers instead.
  const QByteArray preferred = config.continuesRecording ? source_ : QByteArray();
  const bool refuseMonitor = config.continuesRecording && !source_.isEmpty() && !onMonitor_;
  // The running stream from before it opens: a fragment the server delivers while this start still
  // waits (audio that was waiting at the connect, a thread that resumes late) is the recording's, and
  // nothing it posts is dropped for coming early.
  stream_ = stream;
  carry_.clear();
  lastDbfs_ = kSilenceDbfs;
  QPointer<PulseAudioRecorder> self(this);
  std::exception_ptr failure;
  try {
    auto open = [opened = stream.get(), device = deviceId_, preferred, config, refuseMonitor] {
      openStream(*opened, device, preferred, config, refuseMonitor);
    };
    co_await background::run(std::move(open));
  } catch (...) {
    failure = std::current_exception();
  }
  stream->opening = false;
  const bool replaced = !self || stream_ != stream;  // the recorder went, stopped or started anew meanwhile
  if (failure || replaced) {
    // Closed here, on this thread: the server's own thread cannot stop its main loop.
    stream->detach();
    stream->close();
    if (!replaced) stream_.reset();
    if (failure) std::rethrow_exception(failure);
    co_return;
  }
  // The stream's own thread may follow a move meanwhile; its stop tells where it ended.
  pa_threaded_mainloop_lock(stream->loop);
  source_ = stream->source;
  onMonitor_ = stream->onMonitor;
  pa_threaded_mainloop_unlock(stream->loop);
#else
  Q_UNUSED(config);
  throw std::runtime_error("This build cannot record through the sound server");
#endif
  co_return;
}

void PulseAudioRecorder::deliver(const std::shared_ptr<Stream>& stream) {
  if (stream != stream_) {
    // Stopped or replaced since: what it had was handed over when it was let go.
    QMutexLocker lock(&stream->mutex);
    stream->deliveryPosted = false;
    return;
  }
  handOver(*stream);
}

void PulseAudioRecorder::handOver(Stream& stream) {
  QByteArray data;
  {
    QMutexLocker lock(&stream.mutex);
    data.swap(stream.pending);
    stream.deliveryPosted = false;
  }
  data = wholeSamples(std::move(data), carry_);
  if (data.isEmpty()) return;
  lastDbfs_ = peakDbfs(data);
  emit pcm(data);
}

void PulseAudioRecorder::failed(const std::shared_ptr<Stream>& stream, const QString& message) {
  if (stream != stream_) return;  // the error of a stream that was stopped or replaced since
  handOver(*stream);              // what arrived before the failure still belongs to the recording
  emit streamError(message);
}

QCoro::Task<void> PulseAudioRecorder::pause() {
#if defined(TALLOWIN_HAVE_LIBPULSE)
  if (stream_ && !stream_->opening && stream_->stream != nullptr) {
    pa_threaded_mainloop_lock(stream_->loop);
    if (pa_operation* corked = pa_stream_cork(stream_->stream, 1, nullptr, nullptr)) pa_operation_unref(corked);
    pa_threaded_mainloop_unlock(stream_->loop);
  }
#endif
  co_return;
}

QCoro::Task<void> PulseAudioRecorder::resume() {
#if defined(TALLOWIN_HAVE_LIBPULSE)
  if (stream_ && !stream_->opening && stream_->stream != nullptr) {
    pa_threaded_mainloop_lock(stream_->loop);
    if (pa_operation* uncorked = pa_stream_cork(stream_->stream, 0, nullptr, nullptr)) pa_operation_unref(uncorked);
    pa_threaded_mainloop_unlock(stream_->loop);
  }
#endif
  co_return;
}

QCoro::Task<void> PulseAudioRecorder::stop() {
#if defined(TALLOWIN_HAVE_LIBPULSE)
  // A move under judgement decides whether what arrived since it is the recording's (a move that is the
  // server's rescue onto the speakers' monitor is not): the stop lets the server answer first, briefly.
  QPointer<PulseAudioRecorder> self(this);
  const std::shared_ptr<Stream> stream = stream_;
  if (stream && !stream->opening) {
    auto judging = [&stream] {
      pa_threaded_mainloop_lock(stream->loop);
      const bool holding = stream->running && stream->hold.holding();
      pa_threaded_mainloop_unlock(stream->loop);
      return holding;
    };
    for (int waited = 0; judging() && waited < kJudgementWaitMs; waited += kJudgementPollMs) {
      co_await QCoro::sleepFor(std::chrono::milliseconds(kJudgementPollMs));
      if (!self || stream_ != stream) break;  // gone, stopped or started anew meanwhile
    }
    if (self && stream_ == stream && judging()) {
      pa_threaded_mainloop_lock(stream->loop);
      stream->hold.refuse();
      pa_threaded_mainloop_unlock(stream->loop);
      qCWarning(lcRecording).noquote() << "[recording] the input was moved and the server did not say to which kind of "
                                          "source before the stop; what it delivered since is left out";
    }
  }
  if (!self) co_return;
#endif
  stopNow();
  co_return;
}

void PulseAudioRecorder::stopNow() {
  if (!stream_) return;
  const std::shared_ptr<Stream> stream = std::move(stream_);
  // No callback runs after the close. A stream still opening is closed by its start once the server
  // has answered (its thread is using the connection now).
  if (!stream->opening) {
    stream->close();
#if defined(TALLOWIN_HAVE_LIBPULSE)
    // What arrived while a move was judged is handed over with the rest (the stop let the judgement
    // end), and where the recording ended is where one that continues goes back to.
    {
      QMutexLocker lock(&stream->mutex);
      stream->pending.append(stream->hold.stopped());
    }
    if (stream->running) {
      source_ = stream->source;
      onMonitor_ = stream->onMonitor;
    }
#endif
  }
  stream->detach();
  // What the server already delivered still belongs to the recording.
  handOver(*stream);
  carry_.clear();
}

QCoro::Task<double> PulseAudioRecorder::currentAmplitudeDbfs() { co_return lastDbfs_; }

void PulseAudioRecorder::release() { stopNow(); }
