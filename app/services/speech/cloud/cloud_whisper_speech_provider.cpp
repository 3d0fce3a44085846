/*
 * Runs live transcription as a chain: attached windows reach onWindow(), wait in queue_, and are
 * taken one by one by a single drain() coroutine, which sends each to the server. The stabilizer
 * splits each answer into committed and partial text for the stream, and committed text also feeds
 * the prompts of later windows. listening_ and paused_ gate the intake, while draining_ and
 * drainDone_ let stopListening() wait for running work before it closes the stream.
 */
#include "services/speech/cloud/cloud_whisper_speech_provider.h"

#include "core/background_call.h"
#include "core/log_categories.h"
#include "platform/preference_store.h"
#include "services/ai/lecture_vocab.h"
#include "services/speech/speech_state_error.h"
#include "services/speech/transcription_settings.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QPromise>

#include <QCoroFuture>

#include <algorithm>

namespace {

// Deletes a window file without waiting; a failure is ignored.
void deleteFileLater(const QString& path) {
  // The path is copied into the task, which may run after the caller's string is gone.
  auto remove = [path] { QFile::remove(path); };
  background::run(std::move(remove));
}

// Handlers are tried in order, so an AppError gives its own message() before the general what()
// handler can take it.
QString failureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const AppError& error) {
    return error.message();
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

// Gives stopListening() a finished future to await when no window has started a drain yet.
QFuture<void> completedFuture() {
  QPromise<void> done;
  done.start();
  done.finish();
  return done.future();
}

}  // namespace

// The object must be owned by a shared_ptr from the start, because kick() and the coroutines call
// shared_from_this().
std::shared_ptr<CloudWhisperSpeechProvider> CloudWhisperSpeechProvider::create(Options options) {
  return std::shared_ptr<CloudWhisperSpeechProvider>(new CloudWhisperSpeechProvider(std::move(options)));
}

CloudWhisperSpeechProvider::CloudWhisperSpeechProvider(Options options) : options_(std::move(options)) {
  if (!options_.createClient) {
    options_.createClient = [] { return std::make_unique<HttpWhisperClient>(HttpWhisperClient::_createClient()); };
  }
  if (!options_.clock) options_.clock = Clock::system();
  client_ = options_.createClient();
  drainDone_ = completedFuture();
}

// A running drain holds a shared_ptr to the provider, so none is active here. The subscription's
// lambda holds a bare `this` and must be cut.
CloudWhisperSpeechProvider::~CloudWhisperSpeechProvider() {
  QObject::disconnect(subscription_);
  if (stream_) stream_->close();
}

QString CloudWhisperSpeechProvider::liveLanguage(const QString& speechCode) {
  const QString whisper = TranscriptionSettings::toWhisperLanguage(speechCode);
  if (whisper == QLatin1String("auto") || whisper.startsWith(QLatin1String("zh"))) return QStringLiteral("zh");
  return whisper;
}

// The language is stored before the check, so it stays set even when the server cannot be reached.
QCoro::Task<void> CloudWhisperSpeechProvider::initialize(QString language) {
  const auto keep = shared_from_this();
  language_ = std::move(language);
  const QString base = TranscriptionSettings::loadWhisperHttpBaseUrl(*options_.store);
  QCoro::Task<void> reachable = client_->ensureReachable(base);
  co_await std::move(reachable);
}

// Start and attachChunks() may come in either order: subscribe() does nothing until both have
// happened. The stream exists before subscribing, so the first window already has somewhere to
// report.
std::shared_ptr<TranscriptStream> CloudWhisperSpeechProvider::startListening() {
  if (listening_) throw SpeechStateError(SpeechStateError::Reason::alreadyRunning);
  stream_ = std::make_shared<TranscriptStream>();
  listening_ = true;
  paused_ = false;
  stabilizer_.reset();
  recentFinals_.clear();
  subscribe();
  return stream_;
}

void CloudWhisperSpeechProvider::attachChunks(const SignalStream<SttAudioWindow>& windows) {
  windows_ = windows;
  if (listening_ && !paused_) subscribe();
}

void CloudWhisperSpeechProvider::setLecturePrompt(QString courseName, QStringList terms) {
  courseName_ = courseName.isEmpty() ? std::nullopt : std::optional<QString>(std::move(courseName));
  terms_ = std::move(terms);
}

// Drops the old connection first; otherwise a second call would deliver each window twice.
void CloudWhisperSpeechProvider::subscribe() {
  QObject::disconnect(subscription_);
  if (!windows_ || !listening_ || paused_) return;
  subscription_ = windows_->subscribe(&context_, [this](const SttAudioWindow& window) { onWindow(window); });
}

void CloudWhisperSpeechProvider::onWindow(const SttAudioWindow& window) {
  if (!listening_ || paused_) return;
  // Files the queue gives back will not be transcribed, so they are deleted here; a transcribed
  // file is deleted by transcribe().
  for (const QString& dropped : queue_.offer(window)) deleteFileLater(dropped);
  kick();
}

// The flag is set before drain() starts, since the coroutine runs at once up to its first
// suspension, and a window arriving later must find it set.
void CloudWhisperSpeechProvider::kick() {
  if (draining_) return;
  draining_ = true;
  drain(shared_from_this());
}

QCoro::Task<void> CloudWhisperSpeechProvider::drain(std::shared_ptr<CloudWhisperSpeechProvider> self) {
  QPromise<void> done;
  done.start();
  self->drainDone_ = done.future();
  for (;;) {
    // The loop does not look at paused_: a pause stops the intake, but a window already queued is
    // still transcribed.
    const auto next = self->queue_.take();
    if (!next) break;
    const std::optional<SttAudioWindow> window = next->first;
    const bool isFinal = next->second;
    if (window && window->path) {
      QCoro::Task<void> transcribed = self->transcribe(*window, isFinal);
      co_await std::move(transcribed);
    } else if (isFinal) {
      // A final mark without a file has nothing to send; it only turns the pending partial text
      // into final text.
      self->commitPartial();
    }
  }
  // Cleared before the future finishes, so a waiter that wakes up sees that this drain is over.
  self->draining_ = false;
  done.finish();
  if (!self->queue_.isEmpty() && self->listening_ && !self->paused_) self->kick();
}

// Takes the window by value because it must outlive the request. Failures are caught here, so
// drain() goes on to the next window.
QCoro::Task<void> CloudWhisperSpeechProvider::transcribe(SttAudioWindow window, bool isFinal) {
  const QString path = *window.path;
  try {
    const QString base = TranscriptionSettings::loadWhisperHttpBaseUrl(*options_.store);
    const QString prompt = LectureVocab::buildPrompt(courseName_, language_, recentContext(window.startMs), terms_);
    QCoro::Task<HttpWhisperResult> request =
        client_->transcribe(base, path, liveLanguage(language_),
                            prompt.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(prompt));
    const HttpWhisperResult result = co_await std::move(request);
    const LiveStabilizeResult r =
        stabilizer_.apply(isFinal, result.text, result.segments, window.durationMs, window.startMs);
    // Advances even when nothing was committed, giving commitPartial() an end time: a window at
    // 12000 ms lasting 8000 ms moves it to at least 20000.
    latestMs_ = std::max(latestMs_, window.startMs + window.durationMs);
    if (!r.committed.isEmpty()) {
      rememberFinal(r.committedUntilMs, r.committed);
      emitText(r.committed, true);
    }
    if (!r.partial.isEmpty()) emitText(r.partial, false);
  } catch (...) {
    const QString message = failureText(std::current_exception());
    qCWarning(lcSpeech).noquote() << "[speech] a live window failed on the Whisper server";
    if (stream_ && !stream_->isClosed()) stream_->addError(message);
  }
  deleteFileLater(path);
}

void CloudWhisperSpeechProvider::commitPartial() {
  const QString committed = stabilizer_.commitPartial();
  if (committed.isEmpty()) return;
  rememberFinal(latestMs_, committed);
  emitText(committed, true);
}

void CloudWhisperSpeechProvider::rememberFinal(qint64 endMs, const QString& text) {
  const qint64 end = std::max<qint64>(0, endMs);
  recentFinals_.append({end, text});
  latestMs_ = std::max(latestMs_, end);
}

// Keeps finals that ended at or before the window's start and at most 30 s earlier, then the last
// three of them. For a window at 60000 ms, ends from 30000 to 60000 qualify; 29999 is too old and
// 60001 lies inside the window.
QString CloudWhisperSpeechProvider::recentContext(qint64 beforeMs) const {
  QStringList texts;
  for (const auto& [end, text] : recentFinals_) {
    if (end <= beforeMs && beforeMs - end <= kContextMs) texts.append(text);
  }
  if (texts.size() > kContextFinals) texts = texts.mid(texts.size() - kContextFinals);
  return texts.join(QLatin1Char('\n'));
}

void CloudWhisperSpeechProvider::emitText(const QString& text, bool isFinal) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty() || !stream_ || stream_->isClosed()) return;
  TranscriptEvent event;
  event.text = trimmed;
  event.isFinal = isFinal;
  event.receivedAtMs = options_.clock->epochMs();
  stream_->add(event);
}

QCoro::Task<void> CloudWhisperSpeechProvider::stopListening() {
  const auto keep = shared_from_this();
  // Set first: it blocks new windows and keeps a finishing drain from starting another through
  // kick().
  paused_ = true;
  QObject::disconnect(subscription_);
  QFuture<void> running = drainDone_;
  co_await running;
  if (draining_) {
    QFuture<void> again = drainDone_;
    co_await again;
  }
  // Whatever still waits is transcribed now.
  if (!draining_ && !queue_.isEmpty()) {
    draining_ = true;
    QCoro::Task<void> last = drain(keep);
    co_await std::move(last);
  }
  // Must come after the last drain, which may still change the partial text, and before the stream
  // closes, since emitText() drops text for a closed stream.
  commitPartial();
  listening_ = false;
  if (stream_) stream_->close();
  stream_.reset();
}

QCoro::Task<void> CloudWhisperSpeechProvider::pauseListening() {
  paused_ = true;
  QObject::disconnect(subscription_);
  co_return;
}

// After a stop listening_ is false, so resuming has no effect until startListening() is called.
QCoro::Task<void> CloudWhisperSpeechProvider::resumeListening() {
  if (listening_) {
    paused_ = false;
    subscribe();
  }
  co_return;
}

QCoro::Task<void> CloudWhisperSpeechProvider::setLanguage(QString language) {
  language_ = std::move(language);
  co_return;
}

// The client is closed last because stopListening() may still send a waiting window through it.
QCoro::Task<void> CloudWhisperSpeechProvider::dispose() {
  const auto keep = shared_from_this();
  QCoro::Task<void> stopped = stopListening();
  co_await std::move(stopped);
  client_->close();
}
