/*
 * Keeps live dictation going from one recogniser session to the next, with system audio speech
 * tried first where it is supported and the system recogniser as the fallback. Start, stop, pause,
 * resume and restart are chained by enqueue(), so beginListen() and safeStopListen() change the
 * shared flags for one operation at a time. Errors, status changes and timers do not restart the
 * recogniser directly: they go through scheduleRestart(), which queues restartIfNeeded() after a
 * delay. Results and resets from both sources reach the one stream_, and are dropped while the
 * provider is inactive or paused.
 */
#include "services/speech/live/local_speech_provider.h"

#include "core/language/language_utils.h"
#include "core/log_categories.h"
#include "services/speech/live/system_audio_speech.h"
#include "services/speech/speech_state_error.h"

#include <QLoggingCategory>

#include <exception>
#include <utility>

void LocalSpeechProvider::Step::finish() {
  // Set before the waiters resume, so a later await does not suspend. The list is emptied first,
  // since a resumed operation runs inside this loop until it next suspends.
  done = true;
  for (const auto handle : std::exchange(waiters, {})) handle.resume();
}

std::shared_ptr<LocalSpeechProvider> LocalSpeechProvider::create() { return create(Options()); }

std::shared_ptr<LocalSpeechProvider> LocalSpeechProvider::create(Options options) {
  return std::shared_ptr<LocalSpeechProvider>(new LocalSpeechProvider(std::move(options)));
}

LocalSpeechProvider::LocalSpeechProvider(Options options)
    : options_(std::move(options)), localeId_(LanguageUtils::toSpeechLocale(QStringLiteral("zh-TW"))) {
  if (!options_.recognizer) options_.recognizer = SystemSpeechRecognizer::system();
  if (!options_.sleeper) options_.sleeper = Sleeper::real();
  // The chain begins with a step already done, so the first operation starts without waiting.
  chain_ = std::make_shared<Step>();
  chain_->done = true;
}

LocalSpeechProvider::~LocalSpeechProvider() {
  if (systemAudio_) QObject::disconnect(systemAudio_);
}

// Each operation starts when the previous one has ended, in success or failure; its outcome goes to its
// own caller only.
QCoro::Task<void> LocalSpeechProvider::enqueue(Operation operation) {
  const auto self = shared_from_this();
  // A QCoro task runs at once up to its first suspension, so the place in the queue is taken
  // during the call and operations keep call order. If A and B are enqueued back to back, B finds
  // A's step in chain_ and waits for it.
  const std::shared_ptr<Step> previous = std::exchange(chain_, std::make_shared<Step>());
  const std::shared_ptr<Step> mine = chain_;
  // The awaiter holds a bare pointer; `previous` in this coroutine's frame keeps the step alive
  // during the wait.
  StepAwaiter turn{previous.get()};
  co_await turn;
  std::exception_ptr failure;
  try {
    QCoro::Task<void> running = operation(*this);
    co_await std::move(running);
  } catch (...) {
    failure = std::current_exception();
  }
  // Finished before the rethrow, or a failed operation would block the queue for good. The next
  // operation can already run inside this call, before this caller learns its outcome.
  mine->finish();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> LocalSpeechProvider::initialize(QString language) {
  const auto self = shared_from_this();
  speechCode_ = language;
  localeId_ = LanguageUtils::toSpeechLocale(language);
  // Once initialised, a further call only resolves the locale. Callers that need the recogniser
  // set up again clear initialised_ first.
  if (!initialised_) {
    co_await initializeRecognizer();
    if (!initialised_) throw SpeechStateError(SpeechStateError::Reason::permissionOff);
    systemAudioSupported_ = co_await SystemAudioSpeech::isSupported();
    // The subscription outlives a repeated initialisation, so events are not delivered twice;
    // dispose() ends it.
    if (systemAudioSupported_ && !systemAudio_) {
      const std::weak_ptr<LocalSpeechProvider> weak = weak_from_this();
      systemAudio_ = SystemAudioSpeech::events().subscribe(&systemAudioContext_, [weak](const QVariantMap& event) {
        if (const auto provider = weak.lock()) provider->onSystemAudioEvent(event);
      });
    }
  }
  co_await resolveLocale();
}

QCoro::Task<void> LocalSpeechProvider::initializeRecognizer() {
  const std::weak_ptr<LocalSpeechProvider> weak = weak_from_this();
  auto onError = [weak](const QString& error) {
    qCDebug(lcSpeech) << "[system-stt] recogniser error:" << error;
    if (const auto provider = weak.lock()) provider->scheduleRestart(kRestartDelay);
  };
  auto onStatus = [weak](const QString& status) {
    if (const auto provider = weak.lock()) provider->onStatus(status);
  };
  QCoro::Task<bool> initializing = options_.recognizer->initialize(std::move(onError), std::move(onStatus));
  initialised_ = co_await std::move(initializing);
}

QCoro::Task<void> LocalSpeechProvider::resolveLocale() {
  try {
    const QStringList ids = co_await options_.recognizer->localeIds();
    // Can leave localeId_ without a value; beginListen() then passes an empty locale.
    localeId_ = LanguageUtils::matchSpeechLocale(speechCode_, ids);
  } catch (...) {
    // The locale stays as it was.
  }
}

std::shared_ptr<TranscriptStream> LocalSpeechProvider::startListening() {
  if (active_) throw SpeechStateError(SpeechStateError::Reason::alreadyRunning);
  stream_ = std::make_shared<TranscriptStream>();
  active_ = true;
  paused_ = false;
  heardListening_ = false;
  systemAudioFailed_ = false;
  failures_ = 0;
  // Queued after the flags are reset, because on an idle queue beginListen() starts inside this
  // call and reads them.
  enqueue([](LocalSpeechProvider& p) -> QCoro::Task<void> { co_await p.beginListen(); });  // runs on by itself
  return stream_;
}

QCoro::Task<void> LocalSpeechProvider::stopListening() {
  return enqueue([](LocalSpeechProvider& p) { return p.stopSessionImpl(); });
}

QCoro::Task<void> LocalSpeechProvider::pauseListening() {
  return enqueue([](LocalSpeechProvider& p) { return p.pauseImpl(); });
}

QCoro::Task<void> LocalSpeechProvider::resumeListening() {
  return enqueue([](LocalSpeechProvider& p) { return p.resumeImpl(); });
}

QCoro::Task<void> LocalSpeechProvider::setLanguage(QString language) {
  const auto self = shared_from_this();
  // The language is stored outside the queue. When inactive or paused nothing restarts, and the
  // next beginListen() picks up the new locale.
  speechCode_ = language;
  localeId_ = LanguageUtils::toSpeechLocale(language);
  co_await resolveLocale();
  if (active_ && !paused_) {
    QCoro::Task<void> restarting = enqueue([](LocalSpeechProvider& p) { return p.restartIfNeeded(); });
    co_await std::move(restarting);
  }
}

QCoro::Task<void> LocalSpeechProvider::dispose() {
  const auto self = shared_from_this();
  co_await stopListening();
  if (systemAudio_) QObject::disconnect(systemAudio_);
  systemAudio_ = {};
  // Makes the next initialize() set up the recogniser and the system audio subscription again.
  initialised_ = false;
}

// A failure is caught here and schedules a restart; the result tells the restart step about it.
QCoro::Task<bool> LocalSpeechProvider::beginListen() {
  const auto self = shared_from_this();
  if (starting_) co_return true;
  // Ends a session still running on either source before a new one starts.
  if (options_.recognizer->isListening() || onSystemAudio_) co_await safeStopListen();
  starting_ = true;
  heardListening_ = false;
  bool failed = false;
  try {
    if (systemAudioSupported_ && !systemAudioFailed_) {
      QCoro::Task<bool> starting = SystemAudioSpeech::start(localeId_.value_or(QString()));
      if (co_await std::move(starting)) {
        onSystemAudio_ = true;
        heardListening_ = true;
        starting_ = false;
        co_return true;
      }
      // Refused once, system audio is not tried again until startListening() clears this flag, so
      // restarts go straight to the recogniser.
      systemAudioFailed_ = true;
    }
    onSystemAudio_ = false;
    bool available = options_.recognizer->isAvailable();
    if (!available) {
      initialised_ = false;
      // Called directly within the running operation. If permission is off it throws, and the
      // catch below schedules a restart.
      QCoro::Task<void> initializing = initialize(speechCode_);
      co_await std::move(initializing);
      available = options_.recognizer->isAvailable();
    }
    if (available) {
      SystemListenOptions listen;
      listen.localeId = localeId_.value_or(QString());
      const std::weak_ptr<LocalSpeechProvider> weak = weak_from_this();
      listen.onResult = [weak](const SystemSpeechResult& result) {
        if (const auto provider = weak.lock()) provider->onResult(result);
      };
      QCoro::Task<void> listening = options_.recognizer->listen(std::move(listen));
      co_await std::move(listening);
      armCycleTimer();
    }
  } catch (...) {
    failed = true;
    // Reads the flags again, as no restart is wanted for a session that is inactive or paused.
    if (active_ && !paused_) scheduleRestart(kRestartDelay);
  }
  starting_ = false;
  co_return !failed;
}

QCoro::Task<void> LocalSpeechProvider::restartIfNeeded() {
  const auto self = shared_from_this();
  if (!active_ || paused_ || starting_) co_return;
  co_await safeStopListen();
  if (!active_ || paused_) co_return;
  if (co_await beginListen()) {
    failures_ = 0;
    co_return;
  }
  // From the second failure in a row on, the recogniser is initialised again before the next try.
  if (++failures_ >= 2) {
    initialised_ = false;
    try {
      QCoro::Task<void> initializing = initialize(speechCode_);
      co_await std::move(initializing);
    } catch (...) {
    }
    // The count starts over, so the second, fourth and sixth failures in a row initialise again,
    // while the first, third and fifth only wait.
    failures_ = 0;
  }
  // The failed beginListen() has already scheduled a restart after 350 ms. This call moves the
  // generation on, so that wait lapses if still pending and the next try comes after 800 ms.
  if (active_ && !paused_) scheduleRestart(kRetryDelay);
}

QCoro::Task<void> LocalSpeechProvider::safeStopListen() {
  const auto self = shared_from_this();
  cancelCycleTimer();
  if (onSystemAudio_) {
    co_await SystemAudioSpeech::stop();
    onSystemAudio_ = false;
    co_return;
  }
  if (!options_.recognizer->isListening()) co_return;
  try {
    co_await options_.recognizer->stop();
  } catch (...) {
  }
  // Waits 150 ms after a stop, even one that threw, before the caller goes on. A recogniser that
  // was not listening returned earlier without this wait.
  co_await options_.sleeper->sleep(kStopSettle);
}

void LocalSpeechProvider::scheduleRestart(std::chrono::milliseconds delay) {
  if (!active_ || paused_) return;
  // The latest call wins. If an error takes generation 5 and a status change then takes 6, the
  // first wait wakes with 5, finds 6 and does nothing, so one restart is queued.
  const quint64 generation = ++restartTimer_;
  const std::weak_ptr<LocalSpeechProvider> weak = weak_from_this();
  const std::shared_ptr<Sleeper> sleeper = options_.sleeper;
  // Everything is passed as a parameter, not captured: parameters are copied into the coroutine's
  // frame, whereas captures would die with this temporary lambda at the first suspension.
  [](std::weak_ptr<LocalSpeechProvider> weak, std::shared_ptr<Sleeper> sleeper, std::chrono::milliseconds delay,
     quint64 generation) -> QCoro::Task<void> {
    co_await sleeper->sleep(delay);
    const auto provider = weak.lock();
    if (!provider || provider->restartTimer_ != generation) co_return;
    if (provider->active_ && !provider->paused_) {
      provider->enqueue([](LocalSpeechProvider& p) { return p.restartIfNeeded(); });
    }
  }(weak, sleeper, delay, generation);
}

void LocalSpeechProvider::armCycleTimer() {
  // Each successful listen() arms a new cycle and voids the one before. The restart follows 350 ms
  // after the 45 s, and system audio sessions have no such limit.
  const quint64 generation = ++cycleTimer_;
  const std::weak_ptr<LocalSpeechProvider> weak = weak_from_this();
  const std::shared_ptr<Sleeper> sleeper = options_.sleeper;
  [](std::weak_ptr<LocalSpeechProvider> weak, std::shared_ptr<Sleeper> sleeper, quint64 generation) -> QCoro::Task<void> {
    co_await sleeper->sleep(kCycle);
    const auto provider = weak.lock();
    if (!provider || provider->cycleTimer_ != generation) co_return;
    if (provider->active_ && !provider->paused_ && !provider->onSystemAudio_) provider->scheduleRestart(kRestartDelay);
  }(weak, sleeper, generation);
}

void LocalSpeechProvider::onStatus(const QString& status) {
  if (!active_ || paused_ || onSystemAudio_) return;
  if (status == QLatin1String("listening")) {
    heardListening_ = true;
  } else if ((status == QLatin1String("done") || status == QLatin1String("notListening")) && heardListening_) {
    heardListening_ = false;
    emitReset();
    scheduleRestart(kRestartDelay);
  }
}

void LocalSpeechProvider::emitReset() {
  if (active_ && !paused_ && stream_) stream_->add(TranscriptEvent::cycleResetEvent());
}

void LocalSpeechProvider::onResult(const SystemSpeechResult& result) {
  if (!active_ || paused_ || !stream_) return;
  // Only the first alternative is used. An empty list gives empty text and returns below, so
  // front() is valid further down.
  const QString text = result.alternatives.empty() ? QString() : result.alternatives.front().words.trimmed();
  if (text.isEmpty()) return;
  TranscriptEvent event;
  event.text = text;
  event.isFinal = result.isFinal;
  event.confidence = result.alternatives.front().confidence;
  stream_->add(event);
}

void LocalSpeechProvider::onSystemAudioEvent(const QVariantMap& event) {
  const QString type = event.value(QStringLiteral("type")).toString();
  if (type == QLatin1String("result")) {
    const QString text = event.value(QStringLiteral("text")).toString().trimmed();
    if (text.isEmpty() || !active_ || paused_ || !stream_) return;
    TranscriptEvent out;
    out.text = text;
    out.isFinal = event.value(QStringLiteral("isFinal")).toBool();
    // Without the key, the event keeps its default confidence instead of a 0 from the missing
    // value.
    if (event.contains(QStringLiteral("confidence"))) out.confidence = event.value(QStringLiteral("confidence")).toDouble();
    stream_->add(out);
  } else if (type == QLatin1String("reset")) {
    emitReset();
  } else if (type == QLatin1String("error")) {
    if (!onSystemAudio_ || !active_ || paused_) return;
    // Cleared so that the restart does not try to stop system audio; with the failure flag set, it
    // continues on the recogniser.
    onSystemAudio_ = false;
    systemAudioFailed_ = true;
    scheduleRestart(kRestartDelay);
  }
}

QCoro::Task<void> LocalSpeechProvider::pauseImpl() {
  if (!active_ || paused_) co_return;
  cancelRestartTimer();
  // Set before the stop, so a status the recogniser reports while ending causes neither a reset
  // nor a restart.
  paused_ = true;
  heardListening_ = false;
  cancelCycleTimer();
  co_await safeStopListen();
}

QCoro::Task<void> LocalSpeechProvider::resumeImpl() {
  if (!active_ || !paused_) co_return;
  // Cleared before listening begins, since results are dropped and failed starts are not retried
  // while paused.
  paused_ = false;
  co_await beginListen();  // a failure schedules a restart
}

QCoro::Task<void> LocalSpeechProvider::stopSessionImpl() {
  cancelRestartTimer();
  cancelCycleTimer();
  // Cleared before the stop, so late results and status changes are ignored and no restart can be
  // scheduled. The stream closes only after the source has stopped.
  active_ = false;
  paused_ = false;
  heardListening_ = false;
  co_await safeStopListen();
  if (stream_) stream_->close();
  stream_.reset();
}
