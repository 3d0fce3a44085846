#include "platform/tts/qt_text_to_speech_engine.h"

#include "platform/tts/sound_server_probe.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QDeadlineTimer>
#include <QLocale>
#include <QMediaDevices>
#include <QPointer>
#include <QPromise>
#include <QSemaphore>
#include <QTextToSpeech>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#if defined(Q_OS_LINUX)
#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>

#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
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

const QString kFlite = QStringLiteral("flite");

// How long a say to flite waits for a sound output that cannot be opened (Qt connects to a sound server
// that started anew within 3 s of the old one's end), and the pause between tries.
constexpr int kSoundOutputWaitMs = 10000;
constexpr int kSoundOutputRetryMs = 200;

// Qt 6.4's flite plug-in dereferences its sound output after it failed to open one (a null pointer: the
// program ends), which happens while Qt Multimedia's connection to the sound server is down. Whether a
// sound output for flite's samples (16 kHz mono, as every voice of flite's) can be opened now; without a
// sound device, or one that cannot play them, the plug-in fails by itself and says why.
bool soundOutputOpens() {
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  QAudioFormat format;
  format.setSampleRate(16000);
  format.setChannelCount(1);
  format.setChannelConfig(QAudioFormat::ChannelConfigMono);
  format.setSampleFormat(QAudioFormat::Int16);
  if (device.isNull() || !device.isFormatSupported(format)) return true;
  QAudioSink sink(device, format);
  const bool opened = sink.start() != nullptr;
  sink.stop();
  return opened;
}

// Qt Multimedia (6.4) keeps one connection to the sound server (PulseAudio) for the program's sound
// devices and one for all of its sound outputs, each made on the thread that first needs it. When the
// server goes (a crash, a restart) Qt drops a connection and makes it anew from that thread's event loop,
// 3 s later and every 3 s while no server answers; made on the thread of Qt's flite engine, or on an
// engine's thread, which end when their engine goes, it would never be made anew and no sound output
// could be opened for the rest of the program. And a sound output opened on another thread while Qt
// drops the connection can end the program (libpulse aborts on a lock still held). So both are first
// needed, and every sound output of this file's is opened, on a thread of its own that runs until the
// application object goes (unless the program needed them before, elsewhere).
struct SoundOutputs {
  QThread* thread = nullptr;
  QObject* context = nullptr;  // lives on `thread`
  std::atomic<bool> ended = false;
};

SoundOutputs& soundOutputs() {
  static SoundOutputs* const outputs = [] {
    auto* made = new SoundOutputs();  // never destroyed, nor is its thread: see below
    made->thread = new QThread();
    made->thread->setObjectName(QStringLiteral("Sound outputs"));
    made->context = new QObject();
    made->context->moveToThread(made->thread);
    QObject::connect(made->thread, &QThread::finished, made->context, &QObject::deleteLater);
    made->thread->start();
    // Ends before Qt's static objects go, so that no connection is being made anew meanwhile; one held
    // by a server that does not answer is left behind.
    qAddPostRoutine([] {
      SoundOutputs& outputs = soundOutputs();
      outputs.ended = true;
      outputs.thread->quit();
      outputs.thread->wait(QDeadlineTimer(1000));
    });
    return made;
  }();
  return *outputs;
}

// `soundOutputOpens` on the thread of the sound outputs, waited for while `goOn` holds (a sound server
// that hangs holds it): nothing when `goOn` stopped holding first, or the thread has ended.
std::optional<bool> soundOutputOpensThere(const std::function<bool()>& goOn) {
  struct Answer {
    QSemaphore ready;
    std::atomic<bool> opened = false;
  };
  SoundOutputs& outputs = soundOutputs();
  if (outputs.ended) return std::nullopt;
  auto answer = std::make_shared<Answer>();
  QMetaObject::invokeMethod(
      outputs.context,
      [answer] {
        answer->opened = soundOutputOpens();
        answer->ready.release();
      },
      Qt::QueuedConnection);
  constexpr int kSliceMs = 100;
  while (!answer->ready.tryAcquire(1, kSliceMs)) {
    if (!goOn() || outputs.ended) return std::nullopt;
  }
  return answer->opened.load();
}

// Before Qt's flite engine is made (it asks for the sound devices at once): see `SoundOutputs`.
void prepareSoundOutputs() {
  const QDeadlineTimer deadline(kSoundOutputWaitMs);
  soundOutputOpensThere([&deadline] { return !deadline.hasExpired(); });
}

// The named engine; without a name the first of speech-dispatcher and flite that is installed and does not
// fail at once (speech-dispatcher fails when no daemon can be reached or started), else Qt's default.
std::unique_ptr<QTextToSpeech> makeSpeech(const QString& engine) {
  [[maybe_unused]] const QtEngineLeaksDisregarded disregarded;
  if (engine == kFlite) prepareSoundOutputs();
  if (!engine.isEmpty()) return std::make_unique<QTextToSpeech>(engine);
  const QStringList installed = QTextToSpeech::availableEngines();
  for (const QString& preferred : {QStringLiteral("speechd"), kFlite}) {
    if (!installed.contains(preferred)) continue;
    if (preferred == kFlite) prepareSoundOutputs();
    auto speech = std::make_unique<QTextToSpeech>(preferred);
    if (speech->state() != QTextToSpeech::Error) return speech;
  }
  return std::make_unique<QTextToSpeech>();
}

// How long something may stay outstanding before the engine reports that it waits. While the servers
// answer, a call is carried out and speech starts within milliseconds.
constexpr int kWaitingAfterMs = 1500;
// How long a look at the sound server waits before it counts the server silent (it goes on waiting for
// the answer on the same connection), and the pause between looks while something is outstanding.
constexpr std::chrono::milliseconds kProbeBound(1000);
constexpr int kProbeAgainAfterMs = 250;
// How long the queue waits after a stop for the stopped utterance's end to be reported, and how many
// times that wait is repeated while its speech has begun and not ended.
constexpr int kSettleMs = 500;
constexpr int kSettleRounds = 6;

// Set once the program has begun to end: an engine's thread that goes on after that no longer destroys
// Qt's engine (it is left to the program's end), so that no thread of ours runs Qt's speech teardown
// (its plug-in's statics, libspeechd's connection) while the program's own exit tears Qt down. A look
// at the sound server ends then too: the program's end waits for the thread pool it runs on.
std::atomic<bool> programEnding = false;

}  // namespace

// Outside the unnamed namespace: the engine's thread keeps one.
namespace qt_tts {

// Qt's speech-dispatcher plug-in keeps one libspeechd connection for its engine's life and never notices
// that the daemon went away (killed, crashed, restarted): libspeechd's reader thread ends, and from then
// on every call that reads an answer (the getters QTextToSpeech::setRate and setPitch call first, the
// voice listing) takes a NULL answer and dereferences it. So the daemon's socket is looked at before each such call: a connection that nobody accepts means the daemon
// has gone, and a socket file other than the one there when the engine was made means a daemon started
// anew (it binds a new file), whose predecessor took the engine's connection with it.
struct DaemonLook {
  enum class State {
    Unknown,  // not looked at: the address is not a local socket, or the look itself failed
    Gone,     // nobody accepts at the address
    Answers,  // a daemon accepted
  };
  State state = State::Unknown;
  // The socket file while a daemon answers: device, inode and the time it was made (an inode number
  // alone may be taken again by the next file).
  quint64 device = 0;
  quint64 inode = 0;
  qint64 madeNs = -1;

  bool sameDaemon(const DaemonLook& other) const {
    return state == State::Answers && other.state == State::Answers && madeNs >= 0 && device == other.device &&
           inode == other.inode && madeNs == other.madeNs;
  }
};

}  // namespace qt_tts

namespace {

using qt_tts::DaemonLook;

#if defined(Q_OS_LINUX)
// Where libspeechd connects: SPEECHD_ADDRESS ("unix_socket:<path>"), else the socket under the user's
// runtime folder (its cache folder without one). Empty for an address over the network ("inet_socket:…").
QByteArray daemonSocketPath() {
  const QString configured = qEnvironmentVariable("SPEECHD_ADDRESS");
  if (!configured.isEmpty()) {
    const qsizetype colon = configured.indexOf(QLatin1Char(':'));
    if (configured.startsWith(QLatin1String("unix_socket:")) && colon + 1 < configured.size()) {
      return QFile::encodeName(configured.mid(colon + 1));
    }
    if (configured.startsWith(QLatin1String("inet_socket"))) return {};
  }
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (runtime.isEmpty()) runtime = qEnvironmentVariable("XDG_CACHE_HOME", QDir::homePath() + QStringLiteral("/.cache"));
  return QFile::encodeName(runtime + QStringLiteral("/speech-dispatcher/speechd.sock"));
}

bool socketFile(const QByteArray& path, DaemonLook& look) {
  struct stat status {};
  if (::stat(path.constData(), &status) != 0 || !S_ISSOCK(status.st_mode)) return false;
  look.device = status.st_dev;
  look.inode = status.st_ino;
  look.madeNs = qint64(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec;
  return true;
}

// Connects to the daemon's socket without waiting (a local connect is accepted or refused at once; a
// full backlog means a busy daemon) and hangs up again.
DaemonLook lookAtDaemon() {
  const QByteArray path = daemonSocketPath();
  sockaddr_un address{};
  if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path)) return {};
  address.sun_family = AF_UNIX;
  std::copy(path.begin(), path.end(), address.sun_path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  DaemonLook before;
  const bool hadFile = socketFile(path, before);
  const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  const int error = errno;
  ::close(fd);
  if (connected != 0 && error != EAGAIN && error != EINPROGRESS) {
    if (error == ECONNREFUSED || error == ENOENT || error == ENOTDIR) return {.state = DaemonLook::State::Gone};
    return {};
  }
  DaemonLook look{.state = DaemonLook::State::Answers};
  // A file replaced while this looked: which daemon answered is not known, so it counts as a new one.
  if (!hadFile || !socketFile(path, look) || look.device != before.device || look.inode != before.inode ||
      look.madeNs != before.madeNs) {
    look.madeNs = -1;
  }
  return look;
}

// libspeechd writes into its socket without looking whether the daemon has gone; a write into a socket
// whose other end has closed raises SIGPIPE, which would end the program. The engine's thread blocks it
// (libspeechd's reader thread, started from this thread, inherits that): the write fails instead.
void blockBrokenPipe() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}
#else
DaemonLook lookAtDaemon() { return {}; }
void blockBrokenPipe() {}
#endif

// How often speech-dispatcher is looked at while an utterance is under way, so that an utterance whose
// daemon went away ends (failed) instead of speaking for ever.
constexpr int kWatchMs = 500;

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

// Qt's engine and the state of its utterance, on the engine's thread. Before each call that may read an
// answer from speech-dispatcher the daemon is looked at (`usable`): an engine whose daemon went away or
// was started anew is dropped, and the next say makes a new one (or fails while no daemon answers). The
// language, rate and pitch asked for are kept and given to each engine made.
class QtTextToSpeechEngine::Side final : public QObject {
 public:
  explicit Side(std::shared_ptr<Link> link)
      : link_(std::move(link)), settleTimer_(new QTimer(this)), watchTimer_(new QTimer(this)) {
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
    watchTimer_->setInterval(kWatchMs);
    QObject::connect(watchTimer_, &QTimer::timeout, this, [this] { watch(); });
  }
  ~Side() override { release(); }

  Link& link() { return *link_; }

  // Carries out `work` after what was queued before it (and once a stopped utterance has settled).
  void enqueue(std::function<void(Side&)> work) {
    queue_.push_back(std::move(work));
    drain();
  }

  void make(const QString& engine) {
    blockBrokenPipe();
    engine_ = engine;
    remake();
  }

  QString engineName() const { return speech_ ? speech_->engine() : engine_; }

  void setLocale(const QLocale& locale) {
    locale_ = locale;
    if (usable()) speech_->setLocale(locale);
  }
  // Qt asks the plug-in for the present rate (pitch) before it sets one, so these are passed on only
  // when they change.
  void setRate(double rate) {
    rate_ = rate;
    if (appliedRate_ != rate && usable()) {
      speech_->setRate(rate);
      appliedRate_ = rate;
    }
  }
  void setPitch(double pitch) {
    pitch_ = pitch;
    if (appliedPitch_ != pitch && usable()) {
      speech_->setPitch(pitch);
      appliedPitch_ = pitch;
    }
  }

  // 1 when Qt took the text; 0 when it refused it or the utterance was stopped (or a newer one said)
  // before it came here, so that nothing of it is spoken.
  int say(quint64 utterance, const QString& text) {
    if (link_->current != utterance) return 0;
    if (!usable() || speech_->state() == QTextToSpeech::Error) remake();
    if (!speech_ || speech_->state() == QTextToSpeech::Error) return 0;
    if (speech_->engine() == kFlite && !soundOutputOpensFor(utterance)) return 0;
    stopping_ = false;
    utterance_ = utterance;
    speech_->say(text);
    if (!speech_ || speech_->state() == QTextToSpeech::Error) return 0;
    uttering_ = true;
    watchTimer_->start();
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
    watchTimer_->stop();
    // A daemon that went away took its speech with it.
    if (!usable()) return;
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
    watchTimer_->stop();
    drain();
    release();
  }

  // Once the program has begun to end, Qt's engine is left to the end of the program instead: see
  // `programEnding`.
  void release() {
    daemon_ = {};
    if (!speech_) return;
    [[maybe_unused]] const QtEngineLeaksDisregarded disregarded;
    if (programEnding) {
      [[maybe_unused]] QTextToSpeech* left = speech_.release();
#if defined(__SANITIZE_ADDRESS__)
      __lsan_ignore_object(left);
#endif
      return;
    }
    speech_.reset();
  }

 private:
  // Whether Qt's engine may be called now: there is one, and it is not speech-dispatcher's or its daemon
  // is the one it connected to. An engine whose daemon went away or was started anew is dropped.
  bool usable() {
    if (!speech_) return false;
    if (!speechd_) return true;
    const DaemonLook look = lookAtDaemon();
    if (look.state == DaemonLook::State::Unknown || look.sameDaemon(daemon_)) return true;
    release();
    return false;
  }

  // Drops Qt's engine and makes a new one (a new connection; libspeechd starts speech-dispatcher when
  // none listens), with the language, rate and pitch asked for so far. The engine is dropped again when
  // no daemon answers after it was made, or a daemon other than the one before took its place meanwhile.
  void remake() {
    speaking_ = false;
    appliedRate_.reset();
    appliedPitch_.reset();
    release();
    const DaemonLook before = lookAtDaemon();
    speech_ = makeSpeech(engine_);
    speechd_ = speech_->engine() == QLatin1String("speechd");
    if (speechd_) {
      const DaemonLook after = lookAtDaemon();
      const bool started = before.state != DaemonLook::State::Answers;
      if (after.state == DaemonLook::State::Gone || (!started && !after.sameDaemon(before))) {
        release();
        return;
      }
      daemon_ = after;
    }
    QObject::connect(speech_.get(), &QTextToSpeech::stateChanged, this,
                     [this](QTextToSpeech::State state) { changed(state); });
    QObject::connect(speech_.get(), &QTextToSpeech::errorOccurred, this,
                     [this](QTextToSpeech::ErrorReason, const QString& message) {
                       fail(message.isEmpty() ? QStringLiteral("The text-to-speech engine failed") : message);
                     });
    if (speech_->state() == QTextToSpeech::Error) return;
    // Just looked at: given without looking again.
    if (locale_) speech_->setLocale(*locale_);
    if (rate_) {
      speech_->setRate(*rate_);
      appliedRate_ = rate_;
    }
    if (pitch_) {
      speech_->setPitch(*pitch_);
      appliedPitch_ = pitch_;
    }
  }

  // Whether a sound output can be opened for flite (see `soundOutputOpens`), waited for while the sound
  // server does not answer and tried again for a while when it cannot be opened: false once the
  // utterance was stopped or a newer one said, or when the tries ran out.
  bool soundOutputOpensFor(quint64 utterance) {
    const QDeadlineTimer deadline(kSoundOutputWaitMs);
    const auto current = [this, utterance] { return link_->current == utterance; };
    for (;;) {
      const std::optional<bool> opens = soundOutputOpensThere(current);
      if (!opens || !current()) return false;
      if (*opens) return true;
      if (deadline.hasExpired()) return false;
      QThread::msleep(kSoundOutputRetryMs);
    }
  }

  void fail(const QString& why) {
    speaking_ = false;
    stopping_ = false;
    uttering_ = false;
    watchTimer_->stop();
    const quint64 utterance = utterance_;
    link_->report([utterance, why](QtTextToSpeechEngine& engine) { engine.failedWith(utterance, why); });
    settled();
  }

  // An utterance under way whose daemon went away never reports its end: it fails now, and the next say
  // makes a new engine.
  void watch() {
    if (!uttering_) {
      watchTimer_->stop();
      return;
    }
    // Dropped by the look: failing carries out what waited, and a say among it makes the new engine.
    if (usable()) return;
    fail(QStringLiteral("speech-dispatcher went away"));
  }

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
  QString engine_;
  std::unique_ptr<QTextToSpeech> speech_;
  // Whether Qt's engine is speech-dispatcher's, and the daemon it connected to.
  bool speechd_ = false;
  DaemonLook daemon_;
  // What was asked for, and what this Qt engine was given.
  std::optional<QLocale> locale_;
  std::optional<double> rate_;
  std::optional<double> pitch_;
  std::optional<double> appliedRate_;
  std::optional<double> appliedPitch_;
  std::deque<std::function<void(Side&)>> queue_;
  // A stopped utterance's end is awaited before the queue goes on.
  bool settling_ = false;
  int settleRounds_ = 0;
  QTimer* settleTimer_;
  QTimer* watchTimer_;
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
  if (probeWanted_) *probeWanted_ = false;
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

void QtTextToSpeechEngine::programEnds() { programEnding = true; }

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
    if (probeWanted_) *probeWanted_ = false;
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
  setWaitingForSound(waiting_ && serverSilent_);
}

void QtTextToSpeechEngine::probeSoundServer() {
  probing_ = true;
  std::shared_ptr<Link> link = link_;
  probeWanted_ = std::make_shared<std::atomic<bool>>(true);
  QFuture<void> probe = QtConcurrent::run([link, wanted = probeWanted_] {
    sound_server::watch(
        kProbeBound, [&wanted] { return wanted->load() && !programEnding; },
        [&link](bool answers) { link->report([answers](QtTextToSpeechEngine& self) { self.probed(answers); }); });
    link->report([](QtTextToSpeechEngine& self) { self.probeEnded(); });
  });
  Q_UNUSED(probe);
}

void QtTextToSpeechEngine::probed(bool answers) {
  serverAnswers_ = answers;
  serverSilent_ = !answers;
  updateWaiting();
}

void QtTextToSpeechEngine::probeEnded() {
  if (outstanding()) {
    // Looks again after a pause while something is outstanding, so that a server that hangs later is
    // seen.
    QTimer::singleShot(kProbeAgainAfterMs, this, [this] {
      probing_ = false;
      updateWaiting();
    });
  } else {
    probing_ = false;
  }
}

void QtTextToSpeechEngine::setWaiting(bool waiting) {
  if (!waiting) setWaitingForSound(false);
  if (waiting_ == waiting) return;
  waiting_ = waiting;
  emit waitingChanged(waiting);
}

void QtTextToSpeechEngine::setWaitingForSound(bool forSound) {
  if (waitingForSound_ == forSound) return;
  waitingForSound_ = forSound;
  emit waitingForChanged();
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
