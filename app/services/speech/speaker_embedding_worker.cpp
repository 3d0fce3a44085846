/*
 * Runs speaker-embedding extraction in a child process and gives callers awaitable results.
 * spawn() starts the program, sends it the model and waits until the worker reports that it is
 * ready or has failed. embed() then sends samples under a fresh id, and the answer carrying that
 * id completes the waiting future. The process, the frame reader, the unanswered requests and the
 * start, closing and ended flags all live in the Link, so the handle can go away at once while the
 * Link sees the process to its end.
 */
#include "services/speech/speaker_embedding_worker.h"

#include "core/assets/app_assets.h"
#include "live_stt/live_stt_protocol.h"
#include "live_stt/speaker_embedding_protocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFuture>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QTimer>

#include <QCoroFuture>

#include <map>

using namespace speaker_embedding_protocol;

namespace {

using Answer = std::optional<std::vector<float>>;

// The exit code means nothing after a crash, so it is reported only for a normal exit, as in "exit
// code 3".
QString describeEnd(int exitCode, QProcess::ExitStatus status) {
  return status == QProcess::CrashExit ? QStringLiteral("crashed") : QStringLiteral("exit code %1").arg(exitCode);
}

}  // namespace

// The connection to one worker process. It outlives the handle after close() until the process has
// ended (or was killed), then deletes itself.
class SpeakerEmbeddingWorker::Link : public QObject {
 public:
  explicit Link(const SpeakerEmbeddingWorkerOptions& options) : killDelay_(options.killDelay) {
    // Standard output carries the protocol frames; the worker's error text goes straight to the
    // application's standard error and cannot mix with them.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (options.environment) process_.setProcessEnvironment(*options.environment);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, this, [this] { onOutput(); });
    QObject::connect(&process_, &QProcess::finished, this,
                     [this](int code, QProcess::ExitStatus status) { onEnded(describeEnd(code, status)); });
    // QProcess emits no finished() for a program that never started, so this case must be turned
    // into an end here. A crash does emit finished() and needs nothing more.
    QObject::connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
      if (error == QProcess::FailedToStart) onEnded(QStringLiteral("could not start: ") + process_.errorString());
    });
    started_.start();
  }

  ~Link() override {
    // Without this, the kill and wait below would deliver finished() to an object being torn down.
    // The wait can block the calling thread for up to one second.
    QObject::disconnect(&process_, nullptr, this, nullptr);
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(1000);
    }
    answerAllPending();
    if (!startDone_) finishStart(QStringLiteral("the worker handle was destroyed"));
  }

  void start(const QString& program) {
    process_.start(program, {QString::fromLatin1(kWorkerArgument)}, QIODevice::ReadWrite | QIODevice::Unbuffered);
  }

  QFuture<void> startedFuture() { return started_.future(); }
  const std::optional<QString>& startFailure() const { return startFailure_; }
  bool running() const { return !ended_ && !closing_ && process_.state() != QProcess::NotRunning; }
  qint64 processId() const { return running() ? process_.processId() : 0; }

  void send(const ToWorker& message) {
    if (ended_ || closing_ || process_.state() == QProcess::NotRunning) return;
    process_.write(encodeFrame(message));
  }

  // A request whose answer completes the future; at once with none when the worker no longer runs.
  QFuture<Answer> request(qint64 id, std::vector<float> samples) {
    QPromise<Answer>& promise = pending_[id];
    promise.start();
    // The future is taken before anything can answer: answer() moves the promise out and erases
    // its entry, after which the reference above is no longer valid.
    QFuture<Answer> future = promise.future();
    if (!running()) {
      answer(id, std::nullopt);
    } else {
      send(Embed{id, std::move(samples)});
    }
    return future;
  }

  void close() {
    // Waiting callers get none now; whatever the worker still sends is read and dropped by
    // onOutput().
    answerAllPending();
    if (ended_ || process_.state() == QProcess::NotRunning) {
      closing_ = true;
      deleteLater();
      return;
    }
    process_.write(encodeFrame(ToWorker{Close{}}));
    closing_ = true;
    // Parented to the application so a worker still running at the application's end is killed then.
    setParent(QCoreApplication::instance());
    // Deletion is left to onEnded(), whether the worker obeys Close or is killed here. The timer
    // is bound to this object, so it lapses if the Link goes first.
    QTimer::singleShot(killDelay_, this, [this] {
      if (process_.state() != QProcess::NotRunning) process_.kill();
    });
  }

  void killNow() {
    closing_ = true;
    if (process_.state() != QProcess::NotRunning) process_.kill();
    deleteLater();
  }

 private:
  void onOutput() {
    const QByteArray bytes = process_.readAllStandardOutput();
    if (closing_) return;
    reader_.append(bytes);
    // One read may bring several frames or only part of one, and the reader keeps the remainder.
    // An empty result means either "more bytes needed" or "stream unusable", which broken() tells
    // apart.
    while (!closing_) {
      const std::optional<QByteArray> payload = reader_.next();
      if (!payload) {
        if (reader_.broken()) brokenStream();
        return;
      }
      const std::optional<FromWorker> message = decodeFromWorker(*payload);
      if (!message) {
        brokenStream();
        return;
      }
      handle(*message);
    }
  }

  void handle(const FromWorker& message) {
    if (const Ready* ready = std::get_if<Ready>(&message)) {
      (void)ready;
      if (!startDone_) finishStart(std::nullopt);
    } else if (const Failed* failed = std::get_if<Failed>(&message)) {
      if (!startDone_) finishStart(failed->message);
    } else if (const Embedding* embedding = std::get_if<Embedding>(&message)) {
      answer(embedding->id, embedding->values);
    }
  }

  // The worker wrote something that is not a frame of this protocol: it cannot be trusted any further.
  void brokenStream() {
    if (!startDone_) finishStart(QStringLiteral("the speaker-embedding worker sent a malformed message"));
    answerAllPending();
    // Set before the process is really gone, so running() turns false and new requests are
    // answered with none at once. The finished() that follows then finds nothing left to settle.
    ended_ = true;
    process_.kill();
  }

  void onEnded(const QString& how) {
    // Everything was already settled by brokenStream() or an earlier end; only a closing Link
    // still has to be deleted.
    if (ended_ && startDone_) {
      if (closing_) deleteLater();
      return;
    }
    ended_ = true;
    if (!startDone_) finishStart(QStringLiteral("the speaker-embedding worker ended before it was ready (%1)").arg(how));
    answerAllPending();  // nobody waits for answers from a worker that is gone
    if (closing_) deleteLater();
  }

  void answer(qint64 id, Answer value) {
    const auto it = pending_.find(id);
    if (it == pending_.end()) return;
    // The promise leaves the map before it completes, so each id is answered at most once and a
    // repeated or unknown id is ignored.
    QPromise<Answer> promise = std::move(it->second);
    pending_.erase(it);
    promise.addResult(std::move(value));
    promise.finish();
  }

  void answerAllPending() {
    // The map is emptied first, so nothing that reacts to a completed promise can change the map
    // being walked.
    std::map<qint64, QPromise<Answer>> pending = std::move(pending_);
    pending_.clear();
    for (auto& [id, promise] : pending) {
      promise.addResult(Answer());
      promise.finish();
    }
  }

  void finishStart(std::optional<QString> failure) {
    startDone_ = true;
    // Stored before the future completes, because spawn() reads it as soon as it resumes.
    startFailure_ = std::move(failure);
    started_.finish();
  }

  QProcess process_{this};
  live_stt_protocol::FrameReader reader_;
  std::map<qint64, QPromise<Answer>> pending_;
  std::chrono::milliseconds killDelay_;
  QPromise<void> started_;
  std::optional<QString> startFailure_;
  bool startDone_ = false;
  bool closing_ = false;
  bool ended_ = false;
};

QString SpeakerEmbeddingWorker::defaultProgram() {
#if defined(Q_OS_WIN)
  const QString name = QStringLiteral("live-stt-worker.exe");
#else
  const QString name = QStringLiteral("live-stt-worker");
#endif
  return QDir(AppAssets::libraryDir()).filePath(name);
}

QCoro::Task<std::unique_ptr<SpeakerEmbeddingWorker>> SpeakerEmbeddingWorker::spawn(
    QString model, SpeakerEmbeddingWorkerOptions options) {
  // A guarded pointer, since the Link may be destroyed while the coroutine is suspended below.
  QPointer<Link> link = new Link(options);
  link->start(options.program.isEmpty() ? defaultProgram() : options.program);
  link->send(Start{std::move(model)});
  QFuture<void> started = link->startedFuture();
  co_await started;
  if (link.isNull()) throw SpeakerEmbeddingWorkerError("the speaker-embedding worker went away while starting");
  if (link->startFailure()) {
    // Copied out, because killNow() schedules the Link and its text for deletion.
    const QString failure = *link->startFailure();
    link->killNow();
    throw SpeakerEmbeddingWorkerError(failure.toStdString());
  }
  co_return std::unique_ptr<SpeakerEmbeddingWorker>(new SpeakerEmbeddingWorker(link.data()));
}

SpeakerEmbeddingWorker::SpeakerEmbeddingWorker(Link* link) : link_(link) {}

SpeakerEmbeddingWorker::~SpeakerEmbeddingWorker() { close(); }

QCoro::Task<std::optional<std::vector<float>>> SpeakerEmbeddingWorker::embed(std::vector<float> samples) {
  if (closed_) co_return std::nullopt;
  QFuture<Answer> answer = link_->request(nextId_++, std::move(samples));
  co_return co_await answer;
}

bool SpeakerEmbeddingWorker::running() const { return !closed_ && link_->running(); }

qint64 SpeakerEmbeddingWorker::processId() const { return closed_ ? 0 : link_->processId(); }

void SpeakerEmbeddingWorker::close() {
  if (closed_) return;
  closed_ = true;
  Link* link = link_;
  link_ = nullptr;
  link->close();
}
