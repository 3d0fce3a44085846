#include "platform/recorder/pulse_audio_recorder.h"

#include "core/background_call.h"
#include "platform/recorder/qt_audio_recorder.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>

#include <exception>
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
  bool running = false;          // opened: a failure from here on is reported
  bool sourceAnswered = false;   // the question about the source recorded at the opening was answered
  bool onMonitor = false;        // the source recorded at the opening is a monitor of a sink
  bool keepOffMonitors = false;  // the recording is not carried onto a monitor by a move
  bool holding = true;           // the source is not checked yet: what arrives waits in `held`
  bool refused = false;          // moved onto a monitor: what arrives is dropped
  QByteArray held;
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

void onOpenedSourceInfo(pa_context*, const pa_source_info* info, int eol, void* data) {
  auto* owner = static_cast<PulseAudioRecorder::Stream*>(data);
  if (eol == 0 && info != nullptr) {
    owner->onMonitor = isMonitor(*info);
  } else {
    owner->sourceAnswered = true;  // the end of the answer (or a source that went meanwhile)
  }
  pa_threaded_mainloop_signal(owner->loop, 0);
}

void onMovedSourceInfo(pa_context*, const pa_source_info* info, int eol, void* data) {
  auto* owner = static_cast<PulseAudioRecorder::Stream*>(data);
  if (eol != 0 || info == nullptr || owner->refused || owner->stream == nullptr) return;
  // Moved on again since this question: the answer about the newest source decides.
  if (info->index != pa_stream_get_device_index(owner->stream)) return;
  if (isMonitor(*info)) {
    owner->refused = true;
    owner->held.clear();
    owner->postFailure(QStringLiteral("the input was moved to a monitor of the speakers (%1)")
                           .arg(QString::fromUtf8(info->name ? info->name : "")));
    return;
  }
  owner->holding = false;
  owner->passOn(std::exchange(owner->held, {}));
}

// The server moved the stream to another source (its own one went): what arrives waits until the new
// source is known not to be a monitor of the speakers.
void onMoved(pa_stream* stream, void* data) {
  auto* owner = static_cast<PulseAudioRecorder::Stream*>(data);
  if (!owner->running || !owner->keepOffMonitors || owner->refused) return;
  owner->holding = true;
  pa_operation* asked = pa_context_get_source_info_by_index(owner->context, pa_stream_get_device_index(stream),
                                                            onMovedSourceInfo, owner);
  if (asked != nullptr) {
    pa_operation_unref(asked);
  } else {
    owner->postFailure(QStringLiteral("the input was moved and cannot be checked: ") + serverError(owner->context));
  }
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

// Connects to the server and starts recording `device` (the default source when empty) into `stream`,
// refusing a monitor of the speakers when `refuseMonitor`. Blocking. A failure throws and leaves the
// stream for the caller to close on its own thread.
void openStream(PulseAudioRecorder::Stream& stream, const QByteArray& device, const RecordConfig& config,
                bool refuseMonitor) {
  stream.loop = pa_threaded_mainloop_new();
  if (stream.loop != nullptr && pa_threaded_mainloop_start(stream.loop) < 0) {
    pa_threaded_mainloop_free(stream.loop);
    stream.loop = nullptr;
  }
  if (stream.loop == nullptr) throw std::runtime_error("The sound server cannot be reached (no main loop)");
  pa_threaded_mainloop_lock(stream.loop);
  auto fail = [&stream](const QString& text) {
    pa_threaded_mainloop_unlock(stream.loop);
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

  // Which source the server gave the stream; what it delivers meanwhile waits in `held`.
  pa_operation* asked =
      pa_context_get_source_info_by_index(context, pa_stream_get_device_index(record), onOpenedSourceInfo, &stream);
  if (asked == nullptr) fail(noMicrophone + serverError(context));
  const bool answered = waitFor(stream, [&stream] { return stream.sourceAnswered; });
  if (!answered) pa_operation_cancel(asked);
  pa_operation_unref(asked);
  if (!answered) fail(noMicrophone + QStringLiteral("no answer"));
  if (refuseMonitor && stream.onMonitor) {
    fail(noMicrophone + QStringLiteral("the only input left is a monitor of the speakers"));
  }
  stream.keepOffMonitors = refuseMonitor || !stream.onMonitor;
  pa_threaded_mainloop_get_api(stream.loop)->time_free(stream.deadline);
  stream.deadline = nullptr;
  stream.running = true;
  stream.holding = false;
  stream.passOn(std::exchange(stream.held, {}));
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

void PulseAudioRecorder::Stream::received(QByteArray data) {
  if (data.isEmpty() || refused) return;
  if (holding) {
    held.append(data);
    return;
  }
  passOn(std::move(data));
}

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
  const bool refuseMonitor = config.continuesRecording && beganOnMicrophone_;
  // The running stream from before it opens: a fragment the server delivers while this start still
  // waits (audio that was waiting at the connect, a thread that resumes late) is the recording's, and
  // nothing it posts is dropped for coming early.
  stream_ = stream;
  carry_.clear();
  lastDbfs_ = kSilenceDbfs;
  QPointer<PulseAudioRecorder> self(this);
  std::exception_ptr failure;
  try {
    auto open = [opened = stream.get(), device = deviceId_, config, refuseMonitor] {
      openStream(*opened, device, config, refuseMonitor);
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
  if (!config.continuesRecording) beganOnMicrophone_ = !stream->onMonitor;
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
  stopNow();
  co_return;
}

void PulseAudioRecorder::stopNow() {
  if (!stream_) return;
  const std::shared_ptr<Stream> stream = std::move(stream_);
  // No callback runs after the close. A stream still opening is closed by its start once the server
  // has answered (its thread is using the connection now).
  if (!stream->opening) stream->close();
  stream->detach();
  // What the server already delivered still belongs to the recording.
  handOver(*stream);
  carry_.clear();
}

QCoro::Task<double> PulseAudioRecorder::currentAmplitudeDbfs() { co_return lastDbfs_; }

void PulseAudioRecorder::release() { stopNow(); }
