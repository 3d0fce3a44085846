#include "platform/recorder/pulse_audio_recorder.h"

#include "core/background_call.h"
#include "platform/recorder/qt_audio_recorder.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>

#include <stdexcept>
#include <utility>

#if defined(TALLOWIN_HAVE_LIBPULSE)
#include <QDeadlineTimer>
#include <QThread>

#include <pulse/pulseaudio.h>
#endif

// One connection to the sound server with its record stream. The server's callbacks run on the main
// loop's own thread: they collect the PCM in `pending` and post its delivery to the recorder's thread.
struct PulseAudioRecorder::Stream {
#if defined(TALLOWIN_HAVE_LIBPULSE)
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
#endif
  PulseAudioRecorder* owner = nullptr;  // outlives the main loop: its stop ends the loop first
  std::weak_ptr<Stream> self;
  QMutex mutex;
  QByteArray pending;            // guarded by mutex
  bool deliveryPosted = false;   // guarded by mutex
  bool failurePosted = false;    // guarded by mutex

  ~Stream() { close(); }

  // Ends the stream and the connection and stops the main loop; nothing is called back after it.
  void close();
  void postDelivery();
  void postFailure(const QString& message);
};

#if defined(TALLOWIN_HAVE_LIBPULSE)

namespace {

constexpr auto kConnectTimeout = std::chrono::seconds(5);

QString serverError(pa_context* context) {
  return QString::fromUtf8(pa_strerror(pa_context_errno(context)));
}

void onRead(pa_stream* stream, size_t, void* data) {
  auto* owner = static_cast<PulseAudioRecorder::Stream*>(data);
  bool received = false;
  while (pa_stream_readable_size(stream) > 0) {
    const void* bytes = nullptr;
    size_t length = 0;
    if (pa_stream_peek(stream, &bytes, &length) < 0 || length == 0) break;
    if (bytes != nullptr) {
      QMutexLocker lock(&owner->mutex);
      owner->pending.append(static_cast<const char*>(bytes), qsizetype(length));
      received = true;
    }
    // No bytes with a length is a hole in the server's buffer: nothing was recorded there.
    pa_stream_drop(stream);
  }
  if (received) owner->postDelivery();
}

void onStreamState(pa_stream* stream, void* data) {
  auto* owner = static_cast<PulseAudioRecorder::Stream*>(data);
  if (pa_stream_get_state(stream) == PA_STREAM_FAILED) {
    owner->postFailure(QStringLiteral("audio stream failed: ") + serverError(pa_stream_get_context(stream)));
  }
}

void onContextState(pa_context* context, void* data) {
  auto* owner = static_cast<PulseAudioRecorder::Stream*>(data);
  const pa_context_state_t state = pa_context_get_state(context);
  if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
    owner->postFailure(QStringLiteral("sound server connection lost: ") + serverError(context));
  }
}

// Waits, with the main loop locked, until `done` holds or the time is up; the loop's thread runs meanwhile.
template <typename Done>
bool waitLocked(pa_threaded_mainloop* loop, const QDeadlineTimer& deadline, Done done) {
  while (!done()) {
    if (deadline.hasExpired()) return false;
    pa_threaded_mainloop_unlock(loop);
    QThread::msleep(5);
    pa_threaded_mainloop_lock(loop);
  }
  return true;
}

// Connects to the server and starts recording `device` (the default source when empty). Blocking.
std::shared_ptr<PulseAudioRecorder::Stream> openStream(PulseAudioRecorder* owner, const QByteArray& device,
                                                       const RecordConfig& config) {
  auto stream = std::make_shared<PulseAudioRecorder::Stream>();
  stream->owner = owner;
  stream->self = stream;
  stream->loop = pa_threaded_mainloop_new();
  if (stream->loop != nullptr && pa_threaded_mainloop_start(stream->loop) < 0) {
    pa_threaded_mainloop_free(stream->loop);
    stream->loop = nullptr;
  }
  if (stream->loop == nullptr) throw std::runtime_error("The sound server cannot be reached (no main loop)");
  // A failed start closes the stream here, on this thread: a callback that still holds it must not be
  // left to stop the main loop from its own thread.
  auto fail = [&stream](const QString& text) {
    pa_threaded_mainloop_unlock(stream->loop);
    stream->close();
    throw std::runtime_error(text.toStdString());
  };
  const QDeadlineTimer deadline(kConnectTimeout);
  pa_threaded_mainloop_lock(stream->loop);
  QString failure;
  stream->context = pa_context_new(pa_threaded_mainloop_get_api(stream->loop), "Tallowin");
  if (stream->context == nullptr) {
    failure = QStringLiteral("no connection could be made");
  } else if (pa_context_connect(stream->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    failure = serverError(stream->context);
  } else {
    pa_context* context = stream->context;
    const bool settled = waitLocked(stream->loop, deadline, [context] {
      const pa_context_state_t state = pa_context_get_state(context);
      return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!settled) {
      failure = QStringLiteral("no answer");
    } else if (pa_context_get_state(context) != PA_CONTEXT_READY) {
      failure = serverError(context);
    }
  }
  if (!failure.isEmpty()) fail(QStringLiteral("The sound server cannot be reached: ") + failure);
  pa_context_set_state_callback(stream->context, onContextState, stream.get());

  pa_sample_spec spec;
  spec.format = PA_SAMPLE_S16LE;
  spec.rate = uint32_t(config.sampleRate);
  spec.channels = uint8_t(config.numChannels);
  stream->stream = pa_stream_new(stream->context, "Lecture recording", &spec, nullptr);
  if (stream->stream == nullptr) fail(QStringLiteral("No microphone could be opened: ") + serverError(stream->context));
  pa_stream_set_read_callback(stream->stream, onRead, stream.get());
  pa_stream_set_state_callback(stream->stream, onStreamState, stream.get());
  pa_buffer_attr buffer;
  buffer.maxlength = uint32_t(-1);
  buffer.tlength = uint32_t(-1);
  buffer.prebuf = uint32_t(-1);
  buffer.minreq = uint32_t(-1);
  // About 100 ms a chunk, so the level follows speech closely.
  buffer.fragsize = uint32_t(config.sampleRate * config.numChannels * 2 / 10);
  pa_stream* record = stream->stream;
  if (pa_stream_connect_record(record, device.isEmpty() ? nullptr : device.constData(), &buffer,
                               PA_STREAM_ADJUST_LATENCY) < 0) {
    failure = serverError(stream->context);
  } else {
    const bool settled = waitLocked(stream->loop, deadline, [record] {
      const pa_stream_state_t state = pa_stream_get_state(record);
      return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (!settled) {
      failure = QStringLiteral("no answer");
    } else if (pa_stream_get_state(record) != PA_STREAM_READY) {
      failure = serverError(stream->context);
    }
  }
  if (!failure.isEmpty()) fail(QStringLiteral("No microphone could be opened: ") + failure);
  pa_threaded_mainloop_unlock(stream->loop);
  return stream;
}

}  // namespace

void PulseAudioRecorder::Stream::close() {
  if (loop == nullptr) return;
  pa_threaded_mainloop_lock(loop);
  if (stream != nullptr) {
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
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

bool PulseAudioRecorder::available() { return true; }

#else

void PulseAudioRecorder::Stream::close() {}

bool PulseAudioRecorder::available() { return false; }

#endif

// The posted calls hold the stream they speak of: the recorder compares it with its running one. (The
// recorder closes a stream before it lets go of it, so the last holder never has a loop to stop.)
void PulseAudioRecorder::Stream::postDelivery() {
  {
    QMutexLocker lock(&mutex);
    if (deliveryPosted) return;
    deliveryPosted = true;
  }
  std::shared_ptr<Stream> stream = self.lock();
  if (!stream) return;
  PulseAudioRecorder* recorder = owner;
  QMetaObject::invokeMethod(
      recorder, [recorder, stream] { recorder->deliver(stream); }, Qt::QueuedConnection);
}

void PulseAudioRecorder::Stream::postFailure(const QString& message) {
  {
    QMutexLocker lock(&mutex);
    if (failurePosted) return;
    failurePosted = true;
  }
  std::shared_ptr<Stream> stream = self.lock();
  if (!stream) return;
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
  QPointer<PulseAudioRecorder> self(this);
  auto open = [owner = this, device = deviceId_, config] { return openStream(owner, device, config); };
  std::shared_ptr<Stream> stream = co_await background::run(std::move(open));
  if (!self) co_return;  // the stream closes with its last holder
  stopNow();  // a start that overlapped this one gives way
  stream_ = std::move(stream);
  carry_.clear();
  lastDbfs_ = kSilenceDbfs;
#else
  Q_UNUSED(config);
  throw std::runtime_error("This build cannot record through the sound server");
#endif
  co_return;
}

void PulseAudioRecorder::deliver(const std::shared_ptr<Stream>& stream) {
  if (stream != stream_) return;  // a stream that was stopped or replaced since
  QByteArray data;
  {
    QMutexLocker lock(&stream->mutex);
    data.swap(stream->pending);
    stream->deliveryPosted = false;
  }
  data = wholeSamples(std::move(data), carry_);
  if (data.isEmpty()) return;
  lastDbfs_ = peakDbfs(data);
  emit pcm(data);
}

void PulseAudioRecorder::failed(const std::shared_ptr<Stream>& stream, const QString& message) {
  if (stream != stream_) return;  // the error of a stream that was stopped or replaced since
  deliver(stream);                 // what arrived before the failure still belongs to the recording
  emit streamError(message);
}

QCoro::Task<void> PulseAudioRecorder::pause() {
#if defined(TALLOWIN_HAVE_LIBPULSE)
  if (stream_ && stream_->stream != nullptr) {
    pa_threaded_mainloop_lock(stream_->loop);
    if (pa_operation* corked = pa_stream_cork(stream_->stream, 1, nullptr, nullptr)) pa_operation_unref(corked);
    pa_threaded_mainloop_unlock(stream_->loop);
  }
#endif
  co_return;
}

QCoro::Task<void> PulseAudioRecorder::resume() {
#if defined(TALLOWIN_HAVE_LIBPULSE)
  if (stream_ && stream_->stream != nullptr) {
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
  stream->close();  // no callback runs after this
  // What the server already delivered still belongs to the recording.
  stream_ = stream;
  deliver(stream);
  stream_.reset();
  carry_.clear();
}

QCoro::Task<double> PulseAudioRecorder::currentAmplitudeDbfs() { co_return lastDbfs_; }

void PulseAudioRecorder::release() { stopNow(); }
