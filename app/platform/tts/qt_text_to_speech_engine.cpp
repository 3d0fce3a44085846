#include "platform/tts/qt_text_to_speech_engine.h"

#include "platform/tts/sound_server_probe.h"

#include <QCoroFuture>
#include <QDeadlineTimer>
#include <QLocale>
#include <QPointer>
#include <QPromise>
#include <QTextToSpeech>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Qt's speech-dispatcher plug-in leaks inside libspeechd each time an engine is made or destroyed: a
// string of spd_open2 and the voice list of spd_list_synthesis_voices, a few hundred bytes. In a
// sanitized build LeakSanitizer disregards what is allocated on this thread while Qt makes or destroys an
// engine (docs/sanitizers.md); the stacks of these leaks pass through glib, which has no frame pointers,
// so a suppression by library name would not match them.
class QtEngineLeaksDisregarded {
 public:
#if defined(__SANITIZE_ADDRESS__)
  QtEngineLeaksDisregarded() { __lsan_disable(); }
  ~QtEngineLeaksDisregarded() { __lsan_enable(); }
#else
  QtEngineLeaksDisregarded() = default;
#endif
  QtEngineLeaksDisregarded(const QtEngineLeaksDisregarded&) = delete;
  QtEngineLeaksDisregarded& operator=(const QtEngineLeaksDisregarded&) = delete;
};

// log2 of value / normal, clamped to -1..1; nothing at or below 0 is slower than the slowest.
double doublingScale(double value, double normal) {
  if (!(value > 0)) return -1.0;
  return std::clamp(std::log2(value / normal), -1.0, 1.0);
}

// The named engine; without a name the first of speech-dispatcher and flite that is installed and does not
// fail at once (speech-dispatcher fails when no daemon can be reached or started), else Qt's default.
std::unique_ptr<QTextToSpeech> makeSpeech(const QString& engine) {
  [[maybe_unused]] const QtEngineLeaksDisregarded disregarded;
  if (!engine.isEmpty()) return std::make_unique<QTextToSpeech>(engine);
  const QStringList installed = QTextToSpeech::availableEngines();
  for (const QString& preferred : {QStringLiteral("speechd"), QStringLiteral("flite")}) {
    if (!installed.contains(preferred)) continue;
    auto speech = std::make_unique<QTextToSpeech>(preferred);
    if (speech->state() != QTextToSpeech::Error) return speech;
  }
  return std::make_unique<QTextToSpeech>();
}

// How long something may stay outstanding before the engine reports that it waits. While the servers
// answer, a call is carried out and speech starts within milliseconds.
constexpr int kWaitingAfterMs = 1500;
// How long one look at the sound server waits for its answer, and the pause between looks while
// something is outstanding.
constexpr std::chrono::milliseconds kProbeBound(1000);
constexpr int kProbeAgainAfterMs = 250;
// How long the queue waits after a stop for the stopped utterance's end to be reported, and how many
// times that wait is repeated while its speech has begun and not ended.
constexpr int kSettleMs = 500;
constexpr int kSettleRounds = 6;

// The threads of engines that have gone, until they are seen to have ended. Never destroyed: a thread the
// program stopped waiting for may outlast the program's static objects.
struct LeavingThreads {
  std::mutex mutex;
  std::vector<QThread*> threads;
};

LeavingThreads& leavingThreads() {
  static auto* const all = new LeavingThreads();
  return *all;
}

// Deletes the threads of the list that have ended; with the list's lock held.
void forgetEnded(std::vector<QThread*>& threads) {
  std::erase_if(threads, [](QThread* thread) {
    if (!thread->isFinished()) return false;
    thread->wait();
    delete thread;
    return true;
  });
}

}  // namespace

// What the caller's side and the engine's thread share.
struct QtTextToSpeechEngine::Link {
  std::mutex mutex;
  QtTextToSpeechEngine* front = nullptr;  // none once the engine has gone
  // The utterance that may still be handed to Qt; 0 after a stop.
  std::atomic<quint64> current = 0;

  // Runs `what` with the engine on the engine's own thread, while the engine is there.
  template <typename What>
  void report(What what) {
    std::lock_guard lock(mutex);
    if (front == nullptr) return;
    QtTextToSpeechEngine* engine = front;
    QMetaObject::invokeMethod(
        engine, [engine, what = std::move(what)] { what(*engine); }, Qt::QueuedConnection);
  }
};

// Qt's engine and the state of its utterance, on the engine's thread.
class QtTextToSpeechEngine::Side final : public QObject {
 public:
  explicit Side(std::shared_ptr<Link> link) : link_(std::move(link)), settleTimer_(new QTimer(this)) {
    settleTimer_->setSingleShot(true);
    settleTimer_->setInterval(kSettleMs);
    QObject::connect(settleTimer_, &QTimer::timeout, this, [this] {
      // A begin seen after the stop: its end is still to come.
      if (speaking_ && ++settleRounds_ < kSettleRounds) {
        settleTimer_->start();
        return;
      }
      settled();
    });
  }
  ~Side() override { release(); }

  Link& link() { return *link_; }

  // Carries out `work` after what was queued before it (and once a stopped utterance has settled).
  void enqueue(std::function<void(Side&)> work) {
    queue_.push_back(std::move(work));
    drain();
  }

  void make(const QString& engine) {
    speech_ = makeSpeech(engine);
    QObject::connect(speech_.get(), &QTextToSpeech::stateChanged, this,
                     [this](QTextToSpeech::State state) { changed(state); });
    QObject::connect(speech_.get(), &QTextToSpeech::errorOccurred, this,
                     [this](QTextToSpeech::ErrorReason, const QString& message) {
                       speaking_ = false;
                       stopping_ = false;
                       uttering_ = false;
                       const quint64 utterance = utterance_;
                       const QString why =
                           message.isEmpty() ? QStringLiteral("The text-to-speech engine failed") : message;
                       link_->report([utterance, why](QtTextToSpeechEngine& engine) { engine.failedWith(utterance, why); });
                       settled();
                     });
  }

  QString engineName() const { return speech_->engine(); }
  void setLocale(const QLocale& locale) { speech_->setLocale(locale); }
  void setRate(double rate) { speech_->setRate(rate); }
  void setPitch(double pitch) { speech_->setPitch(pitch); }

  // 1 when Qt took the text; 0 when it refused it or the utterance was stopped (or a newer one said)
  // before it came here, so that nothing of it is spoken.
  int say(quint64 utterance, const QString& text) {
    if (link_->current != utterance) return 0;
    if (speech_->state() == QTextToSpeech::Error) return 0;
    stopping_ = false;
    utterance_ = utterance;
    speech_->say(text);
    if (speech_->state() == QTextToSpeech::Error) return 0;
    uttering_ = true;
    return 1;
  }

  // Only an utterance of this engine's own reaches the plug-in: speech-dispatcher's stop cancels the
  // speech of every client of the daemon (a screen reader's too).
  // What Qt reports right after a stop may still be the stopped utterance's (speech-dispatcher's begin and
  // cancel of a text it had not begun came up to 30 ms after its stop returned), so the work queued after
  // the stop waits until that utterance's end is reported, or until nothing more came for a while.
  void stop() {
    if (!uttering_) return;
    uttering_ = false;
    stopping_ = true;
    speech_->stop();
    settling_ = true;
    settleRounds_ = 0;
    settleTimer_->start();
  }

  // The engine has gone: what is queued is carried out at once (its says were voided, so that their
  // tasks finish), then Qt's engine goes.
  void finish() {
    settling_ = false;
    settleTimer_->stop();
    drain();
    release();
  }

  void release() {
    if (!speech_) return;
    [[maybe_unused]] const QtEngineLeaksDisregarded disregarded;
    speech_.reset();
  }

 private:
  void drain() {
    while (!settling_ && !queue_.empty()) {
      std::function<void(Side&)> work = std::move(queue_.front());
      queue_.pop_front();
      work(*this);
      link_->report([](QtTextToSpeechEngine& engine) { engine.requestDone(); });
    }
  }

  void settled() {
    if (!settling_) return;
    settling_ = false;
    settleTimer_->stop();
    drain();
  }

  // While a stopped utterance settles no newer one has been said: what Qt reports is the stopped one's.
  void changed(QTextToSpeech::State state) {
    const quint64 utterance = utterance_;
    if (state == QTextToSpeech::Speaking) {
      speaking_ = true;
      if (!settling_) link_->report([utterance](QtTextToSpeechEngine& engine) { engine.started(utterance); });
      return;
    }
    if (state == QTextToSpeech::Error) {
      // The reason comes with errorOccurred, which Qt emits after this state; the Ready that may follow
      // an error is not the utterance's end.
      speaking_ = false;
      uttering_ = false;
      return;
    }
    if (state == QTextToSpeech::Ready && speaking_) {
      speaking_ = false;
      uttering_ = false;
      const bool stopped = std::exchange(stopping_, false);
      link_->report([utterance, stopped](QtTextToSpeechEngine& engine) { engine.ended(utterance, stopped); });
      settled();
    }
  }

  std::shared_ptr<Link> link_;
  std::unique_ptr<QTextToSpeech> speech_;
  std::deque<std::function<void(Side&)>> queue_;
  // A stopped utterance's end is awaited before the queue goes on.
  bool settling_ = false;
  int settleRounds_ = 0;
  QTimer* settleTimer_;
  quint64 utterance_ = 0;
  bool speaking_ = false;
  bool stopping_ = false;
  // An utterance was handed to Qt and has not ended or been stopped.
  bool uttering_ = false;
};

QtTextToSpeechEngine::QtTextToSpeechEngine(const QString& engine, QObject* parent)
    : TextToSpeechEngine(parent), link_(std::make_shared<Link>()) {
  link_->front = this;
  waitingTimer_.setSingleShot(true);
  QObject::connect(&waitingTimer_, &QTimer::timeout, this, [this] { updateWaiting(); });

  thread_ = new QThread();
  thread_->setObjectName(QStringLiteral("Read-aloud"));
  side_ = new Side(link_);
  side_->moveToThread(thread_);
  // Whatever Qt's engine left queued for it is dropped with it when the thread ends.
  QObject::connect(thread_, &QThread::finished, side_, &QObject::deleteLater);
  thread_->start();

  auto promise = std::make_shared<QPromise<QString>>();
  promise->start();
  name_ = promise->future();
  post([engine, promise](Side& side) {
    side.make(engine);
    promise->addResult(side.engineName());
    promise->finish();
    side.link().report([](QtTextToSpeechEngine& self) { self.made(); });
  });
}

QtTextToSpeechEngine::~QtTextToSpeechEngine() {
  {
    std::lock_guard lock(link_->mutex);
    link_->front = nullptr;
  }
  link_->current = 0;
  QThread* thread = thread_;
  {
    LeavingThreads& leaving = leavingThreads();
    std::lock_guard lock(leaving.mutex);
    forgetEnded(leaving.threads);
    leaving.threads.push_back(thread);
  }
  // Qt's engine goes on its thread after what is queued there, and the thread ends.
  Side* side = side_;
  QMetaObject::invokeMethod(
      side,
      [side, thread] {
        side->finish();
        thread->quit();
      },
      Qt::QueuedConnection);
}

bool QtTextToSpeechEngine::waitForThreads(std::chrono::milliseconds bound) {
  LeavingThreads& leaving = leavingThreads();
  std::lock_guard lock(leaving.mutex);
  const QDeadlineTimer deadline(bound.count());
  for (QThread* thread : leaving.threads) thread->wait(deadline);
  forgetEnded(leaving.threads);
  return leaving.threads.empty();
}

template <typename Work>
void QtTextToSpeechEngine::post(Work work) {
  ++pending_;
  updateWaiting();
  Side* side = side_;
  QMetaObject::invokeMethod(
      side, [side, work = std::function<void(Side&)>(std::move(work))]() mutable { side->enqueue(std::move(work)); },
      Qt::QueuedConnection);
}

QCoro::Task<QString> QtTextToSpeechEngine::engineName() {
  QFuture<QString> name = name_;
  const QString made = co_await name;
  co_return made;
}

double QtTextToSpeechEngine::qtRate(double rate) { return doublingScale(rate, kNormalRate); }

double QtTextToSpeechEngine::qtPitch(double pitch) { return doublingScale(pitch, 1.0); }

QCoro::Task<void> QtTextToSpeechEngine::setLanguage(QString tag) {
  const QLocale locale(tag.replace(QLatin1Char('-'), QLatin1Char('_')));
  post([locale](Side& side) { side.setLocale(locale); });
  co_return;
}

QCoro::Task<void> QtTextToSpeechEngine::setSpeechRate(double rate) {
  const double qt = qtRate(rate);
  post([qt](Side& side) { side.setRate(qt); });
  co_return;
}

QCoro::Task<void> QtTextToSpeechEngine::setPitch(double pitch) {
  const double qt = qtPitch(pitch);
  post([qt](Side& side) { side.setPitch(qt); });
  co_return;
}

QCoro::Task<int> QtTextToSpeechEngine::speak(QString text) {
  const quint64 utterance = ++utterance_;
  link_->current = utterance;
  live_ = true;
  started_ = false;
  serverAnswers_ = false;
  auto promise = std::make_shared<QPromise<int>>();
  promise->start();
  QFuture<int> answer = promise->future();
  post([utterance, text, promise](Side& side) {
    promise->addResult(side.say(utterance, text));
    promise->finish();
  });
  const QPointer<QtTextToSpeechEngine> self(this);
  const int accepted = co_await answer;
  // Refused, or voided by a stop: the utterance is over.
  if (accepted != 1 && self && self->utterance_ == utterance && self->live_) {
    self->live_ = false;
    self->updateWaiting();
  }
  co_return accepted;
}

QCoro::Task<void> QtTextToSpeechEngine::stop() {
  if (!live_) co_return;
  live_ = false;
  link_->current = 0;  // a say still queued is not carried out
  updateWaiting();
  post([](Side& side) { side.stop(); });
  co_return;
}

bool QtTextToSpeechEngine::outstanding() const {
  return pending_ > 0 || (live_ && !(started_ && serverAnswers_));
}

void QtTextToSpeechEngine::updateWaiting() {
  if (!outstanding()) {
    waitingTimer_.stop();
    outstandingFor_.invalidate();
    setWaiting(false);
    return;
  }
  if (!outstandingFor_.isValid()) outstandingFor_.start();
  if (!probing_) probeSoundServer();
  const qint64 left = kWaitingAfterMs - outstandingFor_.elapsed();
  if (left > 0) {
    if (!waitingTimer_.isActive()) waitingTimer_.start(static_cast<int>(left));
    return;
  }
  // While Qt's engine is being made only a sound server that does not answer counts: speech-dispatcher
  // lists every voice of every module first, which takes a while on a machine whose servers answer.
  setWaiting(made_ || serverSilent_);
}

void QtTextToSpeechEngine::probeSoundServer() {
  probing_ = true;
  std::shared_ptr<Link> link = link_;
  QFuture<void> probe = QtConcurrent::run([link] {
    const bool answers = sound_server::answers(kProbeBound);
    link->report([answers](QtTextToSpeechEngine& self) { self.probed(answers); });
  });
  Q_UNUSED(probe);
}

void QtTextToSpeechEngine::probed(bool answers) {
  serverAnswers_ = answers;
  serverSilent_ = !answers;
  if (outstanding()) {
    // Looks again after a pause while something is outstanding, so that the answer of a server that
    // comes back is seen.
    QTimer::singleShot(kProbeAgainAfterMs, this, [this] {
      probing_ = false;
      updateWaiting();
    });
  } else {
    probing_ = false;
  }
  updateWaiting();
}

void QtTextToSpeechEngine::setWaiting(bool waiting) {
  if (waiting_ == waiting) return;
  waiting_ = waiting;
  emit waitingChanged(waiting);
}

void QtTextToSpeechEngine::made() {
  made_ = true;
  // What was asked meanwhile counts from now.
  outstandingFor_.invalidate();
  updateWaiting();
}

void QtTextToSpeechEngine::requestDone() {
  --pending_;
  updateWaiting();
}

void QtTextToSpeechEngine::started(quint64 utterance) {
  if (utterance != utterance_ || !live_) return;
  started_ = true;
  updateWaiting();
}

void QtTextToSpeechEngine::ended(quint64 utterance, bool stopped) {
  // An utterance said before the newest one ended: the newest is what the caller follows.
  if (utterance != utterance_) return;
  live_ = false;
  updateWaiting();
  if (stopped) {
    emit cancelled();
  } else {
    emit completed();
  }
}

void QtTextToSpeechEngine::failedWith(quint64 utterance, const QString& message) {
  if (utterance != utterance_) return;
  live_ = false;
  updateWaiting();
  emit failed(message);
}
