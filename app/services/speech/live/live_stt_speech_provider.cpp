#include "services/speech/live/live_stt_speech_provider.h"

#include "core/log_categories.h"
#include "services/speech/live/stt_notice.h"
#include "services/speech/live/worker_backend_factory.h"
#include "services/speech/models/live_stt_model.h"
#include "services/speech/s2tw_converter.h"
#include "services/speech/speech_state_error.h"

#include <QLoggingCategory>
#include <QTimer>

#include <coroutine>
#include <optional>
#include <exception>
#include <utility>

namespace {

// The outcome of a wait that ends with whichever comes first: the flush or its limit.
struct BoundedWait {
  bool finished = false;
  std::exception_ptr error;
  std::coroutine_handle<> waiter;

  void finish(std::exception_ptr failure) {
    if (finished) return;
    finished = true;
    error = std::move(failure);
    if (const auto handle = std::exchange(waiter, {})) handle.resume();
  }
};

struct BoundedWaitAwaiter {
  std::shared_ptr<BoundedWait> wait;
  bool await_ready() const noexcept { return wait->finished; }
  void await_suspend(std::coroutine_handle<> handle) { wait->waiter = handle; }
  void await_resume() const {
    if (wait->error) std::rethrow_exception(wait->error);
  }
};

QCoro::Task<void> runFlush(std::shared_ptr<LiveSttBackend> backend, std::shared_ptr<BoundedWait> wait) {
  std::exception_ptr error;
  try {
    co_await backend->flush();
  } catch (...) {
    error = std::current_exception();
  }
  wait->finish(error);
}

QCoro::Task<void> runLimit(std::shared_ptr<Sleeper> sleeper, std::chrono::milliseconds limit,
                           std::shared_ptr<BoundedWait> wait) {
  co_await sleeper->sleep(limit);
  wait->finish(nullptr);
}

QString describe(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral("unknown failure");
}

// A backend must not be destroyed inside its own callback: it goes on the next turn of the event loop.
void releaseLater(std::shared_ptr<LiveSttBackend> backend) {
  if (!backend) return;
  QTimer::singleShot(0, [backend] {});
}

}  // namespace

std::shared_ptr<LiveSttSpeechProvider> LiveSttSpeechProvider::create() { return create(Options()); }

std::shared_ptr<LiveSttSpeechProvider> LiveSttSpeechProvider::create(Options options) {
  return std::shared_ptr<LiveSttSpeechProvider>(new LiveSttSpeechProvider(std::move(options)));
}

LiveSttSpeechProvider::LiveSttSpeechProvider(Options options) : options_(std::move(options)) {
  if (!options_.backends) options_.backends = std::make_shared<WorkerBackendFactory>();
  if (!options_.sleeper) options_.sleeper = Sleeper::real();
  if (!options_.loadTraditional) {
    options_.loadTraditional = []() -> QCoro::Task<TextConverter> {
      const std::shared_ptr<const S2twConverter> converter = co_await S2twConverter::load();
      co_return [converter](const QString& text) { return converter->convert(text); };
    };
  }
}

LiveSttSpeechProvider::~LiveSttSpeechProvider() {
  cancelPcm();
  if (backend_) backend_->close();
}

QCoro::Task<void> LiveSttSpeechProvider::initialize(QString language) {
  target_ = LiveSttTarget::forLanguage(language);
  co_return;
}

void LiveSttSpeechProvider::attachPcm(const PcmSignal& pcm, qint64 startByteOffset) {
  cancelPcm();
  nextByteOffset_ = startByteOffset;
  pcm_ = pcm.subscribe(&pcmContext_, [this](const QByteArray& chunk) { onPcm(chunk); });
}

void LiveSttSpeechProvider::cancelPcm() {
  if (pcm_) QObject::disconnect(pcm_);
  pcm_ = {};
}

std::shared_ptr<TranscriptStream> LiveSttSpeechProvider::startListening() {
  if (listening_) throw SpeechStateError(SpeechStateError::Reason::alreadyRunning);
  stream_ = std::make_shared<TranscriptStream>();
  listening_ = true;
  paused_ = false;
  backlog_ = 0;
  schedulePrepare();  // audio before the backend exists is dropped
  return stream_;
}

// The preparation starts on the next turn of the event loop, so that whoever takes the stream from
// startListening() is connected before the first notice. Its generation is taken at once: a later
// preparation makes this one discard its backend.
void LiveSttSpeechProvider::schedulePrepare() {
  const int generation = ++generation_;
  const std::weak_ptr<LiveSttSpeechProvider> weak = weak_from_this();
  QTimer::singleShot(0, &pcmContext_, [weak, generation] {
    if (const auto self = weak.lock()) self->prepare(generation);  // runs on by itself
  });
}

QCoro::Task<void> LiveSttSpeechProvider::prepare(int generation) {
  const auto self = shared_from_this();
  if (generation_ != generation || !listening_) co_return;
  const LiveSttTarget target = target_;
  // A set on disk that the recogniser refuses is damaged: the user is told to download it again, not
  // that the download failed. A recogniser that did not start for another reason is told as such.
  bool setOnDisk = false;
  try {
    if (target.needsTraditional) co_await loadTraditional();
    QCoro::Task<LiveSttPaths> ensuring = ensureModel(target, generation);
    const LiveSttPaths paths = co_await std::move(ensuring);
    setOnDisk = true;
    QCoro::Task<std::shared_ptr<LiveSttBackend>> starting = options_.backends->start(target.language, paths);
    std::shared_ptr<LiveSttBackend> backend = co_await std::move(starting);
    if (!listening_ || generation_ != generation) {
      // Stopped, or a later preparation took over: this backend is not needed.
      backend->close();
      co_return;
    }
    install(backend);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    const QString reason = describe(failure);
    qCWarning(lcSpeech) << "[live-stt] preparation failed:" << reason;
    if (generation_ == generation) {
      bool refused = false;
      bool otherVersion = false;
      std::optional<SttNotice> notTrusted;
      try {
        std::rethrow_exception(failure);
      } catch (const LiveSttSetRefused&) {
        refused = true;
      } catch (const LiveSttDownloadError& error) {
        otherVersion = error.cause() == LiveSttDownloadError::Cause::otherVersion;
        // In a model root other accounts can write, at the download or at the start's check: the words
        // say why nothing is loaded and who can mend it.
        if (error.cause() == LiveSttDownloadError::Cause::untrustedFolder ||
            error.cause() == LiveSttDownloadError::Cause::cannotCheck) {
          notTrusted = SttNotice::modelFolderNotTrusted(
              error.file(), error.cause() == LiveSttDownloadError::Cause::untrustedFolder, error.standing());
        }
      } catch (...) {
      }
      if (notTrusted) {
        notify(*notTrusted);
      } else if (!setOnDisk) {
        // Files from an address set by hand that the recogniser refused were downloaded (now or before):
        // not a failed download.
        notify(otherVersion ? SttNotice::modelOtherVersion() : SttNotice::modelFailed());
      } else {
        notify(refused ? SttNotice::modelDamaged() : SttNotice::recogniserNotStarted());
      }
    }
  }
}

QCoro::Task<LiveSttPaths> LiveSttSpeechProvider::ensureModel(LiveSttTarget target, int generation) {
  const std::shared_ptr<LiveSttBackendFactory> backends = options_.backends;
  if (!co_await backends->isModelReady(target.engine)) {
    // A download held back is not made, and not announced.
    QCoro::Task<std::optional<LiveSttDownloadError>> checking = backends->heldBackDownload(target.engine);
    if (const std::optional<LiveSttDownloadError> held = co_await std::move(checking)) throw *held;
  }
  // Announced once bytes arrive, not before: a download that fails at once (no server, a refused
  // connection) is told only by its failure, without a word of a download that never ran.
  auto announce = [weak = weak_from_this(), generation, engine = target.engine] {
    const auto self = weak.lock();
    if (self && self->listening_ && self->generation_ == generation) self->notify(SttNotice::modelDownloading(engine));
  };
  QCoro::Task<LiveSttPaths> ensuring = backends->ensureModel(target.engine, std::move(announce));
  co_return co_await std::move(ensuring);
}

QCoro::Task<void> LiveSttSpeechProvider::loadTraditional() {
  const auto self = shared_from_this();
  if (traditional_) co_return;
  try {
    QCoro::Task<TextConverter> loading = options_.loadTraditional();
    TextConverter converter = co_await std::move(loading);
    if (!traditional_) traditional_ = std::move(converter);
  } catch (...) {
    // Results stay Simplified.
    qCWarning(lcSpeech) << "[live-stt] Traditional conversion unavailable:" << describe(std::current_exception());
  }
}

void LiveSttSpeechProvider::install(const std::shared_ptr<LiveSttBackend>& backend) {
  const std::weak_ptr<LiveSttSpeechProvider> weak = weak_from_this();
  LiveSttBackend* const raw = backend.get();
  backend->onResult = [weak, raw](const LiveSttResult& result) {
    const auto self = weak.lock();
    if (self && self->backend_.get() == raw) self->onResult(result);
  };
  backend->onProcessed = [weak, raw](qint64 byteCount) {
    const auto self = weak.lock();
    if (self && self->backend_.get() == raw) self->backlog_ -= byteCount;
  };
  // A segment that could not be decoded costs only its own text.
  backend->onError = [](std::exception_ptr error) {
    qCDebug(lcSpeech) << "[live-stt] segment failed:" << describe(error);
  };
  backend->onFailed = [weak, raw](std::exception_ptr error) {
    qCWarning(lcSpeech) << "[live-stt] recogniser lost:" << describe(error);
    const auto self = weak.lock();
    if (self) self->onBackendFailed(raw);
  };
  backend_ = backend;
}

void LiveSttSpeechProvider::onBackendFailed(LiveSttBackend* backend) {
  if (backend_.get() != backend) return;
  // Without this the live text would stop for good without a word: tell the user once that it stopped
  // (the model was downloaded and ran; nothing is said of it), drop the recogniser and let the recording
  // go on.
  dropBackend();
  notify(SttNotice::recogniserLost());
}

void LiveSttSpeechProvider::dropBackend() {
  std::shared_ptr<LiveSttBackend> backend = std::exchange(backend_, nullptr);
  backlog_ = 0;
  if (!backend) return;
  // Its callbacks stay: they may be running right now, and they ignore a backend that is not current.
  backend->close();
  releaseLater(std::move(backend));
}

void LiveSttSpeechProvider::onPcm(const QByteArray& pcm) {
  const qint64 offset = nextByteOffset_;
  nextByteOffset_ += pcm.size();
  if (!backend_ || !listening_ || paused_) return;
  if (backlog_ + pcm.size() > maxBacklogBytes) return;
  backlog_ += pcm.size();
  backend_->feed(pcm, offset);
}

void LiveSttSpeechProvider::onResult(const LiveSttResult& result) {
  if (!stream_) return;
  const QString text = target_.needsTraditional && traditional_ ? traditional_(result.text) : result.text;
  TranscriptEvent event;
  event.text = text;
  event.isFinal = true;
  event.startMs = result.startMs;
  stream_->add(event);
}

void LiveSttSpeechProvider::notify(const SttNotice& notice) {
  if (stream_) stream_->addError(notice.message, notice.kind);
}

QCoro::Task<void> LiveSttSpeechProvider::flush(std::chrono::milliseconds limit) {
  if (!backend_) co_return;
  const auto self = shared_from_this();
  auto wait = std::make_shared<BoundedWait>();
  runFlush(backend_, wait);
  if (!wait->finished) runLimit(options_.sleeper, limit, wait);
  BoundedWaitAwaiter awaiter{wait};
  co_await awaiter;
}

QCoro::Task<void> LiveSttSpeechProvider::pauseListening() {
  if (!listening_ || paused_) co_return;
  paused_ = true;
  co_await flush(options_.shortFlushLimit);
}

QCoro::Task<void> LiveSttSpeechProvider::resumeListening() {
  if (listening_) paused_ = false;
  co_return;
}

QCoro::Task<void> LiveSttSpeechProvider::stopListening() {
  const auto self = shared_from_this();
  cancelPcm();
  if (!listening_) co_return;
  co_await flush(options_.stopFlushLimit);
  listening_ = false;
  dropBackend();
  if (stream_) stream_->close();
  stream_.reset();
}

QCoro::Task<void> LiveSttSpeechProvider::dispose() { return stopListening(); }

QCoro::Task<void> LiveSttSpeechProvider::setLanguage(QString language) {
  const auto self = shared_from_this();
  const LiveSttTarget previous = target_;
  target_ = LiveSttTarget::forLanguage(language);
  if (!listening_) co_return;
  if (target_.needsTraditional) loadTraditional();  // runs on by itself
  if (target_.engine == previous.engine) {
    if (target_.language != previous.language && backend_) backend_->setLanguage(target_.language);
    co_return;
  }
  co_await flush(options_.shortFlushLimit);
  dropBackend();
  schedulePrepare();  // the PCM subscription and its offsets carry on
}
